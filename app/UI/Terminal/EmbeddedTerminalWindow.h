#pragma once

#include <QString>
#include <QWidget>

#include <memory>
#include <optional>

class EmbeddedTerminalController;
class QLabel;

// The application's own terminal window: a header with the title, subtitle and
// a status badge above the terminal running one launch script.
class EmbeddedTerminalWindow : public QWidget
{
    Q_OBJECT

public:
    // Builds, registers and shows one window and starts its script.
    static EmbeddedTerminalWindow *present(const QString &scriptPath, const QString &title,
                                           const std::optional<QString> &subtitle);
    // Windows shown and not yet released (each stays listed until 3 s after it closed).
    static const std::vector<EmbeddedTerminalWindow *> &active();

    EmbeddedTerminalController *controller() const { return m_controller; }
    QString badgeText() const;
    QString subtitleText() const;
    // Parts, for tests.
    QLabel *titleLabel() const { return m_title; }
    QLabel *subtitleLabel() const { return m_subtitle; }

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    EmbeddedTerminalWindow(const QString &scriptPath, const QString &title, const std::optional<QString> &subtitle);
    void updateBadge();

    EmbeddedTerminalController *m_controller;
    QLabel *m_title = nullptr;
    QLabel *m_subtitle = nullptr;
    QString m_subtitleText;
    QLabel *m_badgeIcon = nullptr;
    QLabel *m_badgeText = nullptr;
};
