#pragma once

#include "UI/Shell/AppAppearance.h"

#include <QDBusVariant>
#include <QObject>
#include <QPalette>
#include <QVariant>

#include <optional>

// Applies the appearance choice to every window: the Fusion style with a light
// or a dark palette. "System" follows the desktop portal's colour-scheme
// setting (org.freedesktop.appearance color-scheme: 1 dark, else light) and
// its changes.
class AppearanceController : public QObject
{
    Q_OBJECT

public:
    enum class Scheme { light, dark };

    explicit AppearanceController(QObject *parent = nullptr);

    // Reads the stored choice and re-themes the application.
    void apply();
    Scheme appliedScheme() const { return m_applied; }

    // The scheme a choice gives, with the desktop's preference for system.
    static Scheme schemeFor(AppAppearance appearance, std::optional<Scheme> desktop);
    static QPalette palette(Scheme scheme);
    // The portal's answer; none when there is no portal or no preference.
    static std::optional<Scheme> desktopScheme();

signals:
    void applied(AppearanceController::Scheme scheme);

private slots:
    void portalSettingChanged(const QString &group, const QString &key, const QDBusVariant &value);

private:
    Scheme m_applied = Scheme::light;
    std::optional<Scheme> m_desktop;
};
