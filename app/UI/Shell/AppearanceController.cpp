#include "UI/Shell/AppearanceController.h"

#include "UI/Shell/TandrelStyle.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QStyle>
#include <QStyleFactory>

namespace {

const auto portalService = QStringLiteral("org.freedesktop.portal.Desktop");
const auto portalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const auto portalSettings = QStringLiteral("org.freedesktop.portal.Settings");
const auto appearanceGroup = QStringLiteral("org.freedesktop.appearance");
const auto colorSchemeKey = QStringLiteral("color-scheme");

std::optional<AppearanceController::Scheme> schemeFromPortalValue(QVariant value)
{
    // Read wraps the value in one more variant than the signal does.
    while (value.canConvert<QDBusVariant>() && value.userType() == qMetaTypeId<QDBusVariant>())
        value = qvariant_cast<QDBusVariant>(value).variant();
    bool ok = false;
    const uint scheme = value.toUInt(&ok);
    if (!ok)
        return std::nullopt;
    if (scheme == 1)
        return AppearanceController::Scheme::dark;
    if (scheme == 2)
        return AppearanceController::Scheme::light;
    return std::nullopt;
}

} // namespace

AppearanceController::AppearanceController(QObject *parent)
    : QObject(parent)
{
    m_desktop = desktopScheme();
    QDBusConnection::sessionBus().connect(portalService, portalPath, portalSettings,
        QStringLiteral("SettingChanged"), this, SLOT(portalSettingChanged(QString, QString, QDBusVariant)));
}

std::optional<AppearanceController::Scheme> AppearanceController::desktopScheme()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return std::nullopt;
    QDBusMessage call
        = QDBusMessage::createMethodCall(portalService, portalPath, portalSettings, QStringLiteral("Read"));
    call << appearanceGroup << colorSchemeKey;
    const QDBusMessage reply = bus.call(call, QDBus::Block, 500);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return std::nullopt;
    return schemeFromPortalValue(reply.arguments().first());
}

void AppearanceController::portalSettingChanged(
    const QString &group, const QString &key, const QDBusVariant &value)
{
    if (group != appearanceGroup || key != colorSchemeKey)
        return;
    m_desktop = schemeFromPortalValue(value.variant());
    apply();
}

AppearanceController::Scheme AppearanceController::schemeFor(
    AppAppearance appearance, std::optional<Scheme> desktop)
{
    switch (appearance) {
    case AppAppearance::light:
        return Scheme::light;
    case AppAppearance::dark:
        return Scheme::dark;
    case AppAppearance::system:
        break;
    }
    return desktop.value_or(Scheme::light);
}

QPalette AppearanceController::palette(Scheme scheme)
{
    QStyle *fusion = QStyleFactory::create(QStringLiteral("Fusion"));
    QPalette light = fusion ? fusion->standardPalette() : QPalette();
    delete fusion;
    if (scheme == Scheme::light)
        return light;
    QPalette dark;
    const QColor window(0x2b, 0x2b, 0x2e);
    const QColor base(0x1e, 0x1e, 0x21);
    const QColor text(0xec, 0xec, 0xee);
    const QColor disabled(0x80, 0x80, 0x86);
    dark.setColor(QPalette::Window, window);
    dark.setColor(QPalette::WindowText, text);
    dark.setColor(QPalette::Base, base);
    dark.setColor(QPalette::AlternateBase, window);
    dark.setColor(QPalette::ToolTipBase, base);
    dark.setColor(QPalette::ToolTipText, text);
    dark.setColor(QPalette::PlaceholderText, disabled);
    dark.setColor(QPalette::Text, text);
    dark.setColor(QPalette::Button, QColor(0x3a, 0x3a, 0x3e));
    dark.setColor(QPalette::ButtonText, text);
    dark.setColor(QPalette::BrightText, Qt::red);
    dark.setColor(QPalette::Link, QColor(0x5a, 0xa9, 0xff));
    dark.setColor(QPalette::Highlight, QColor(0x2f, 0x7d, 0xe1));
    dark.setColor(QPalette::HighlightedText, Qt::white);
    dark.setColor(QPalette::Light, QColor(0x4a, 0x4a, 0x50));
    dark.setColor(QPalette::Midlight, QColor(0x3e, 0x3e, 0x44));
    dark.setColor(QPalette::Mid, QColor(0x30, 0x30, 0x34));
    dark.setColor(QPalette::Dark, QColor(0x18, 0x18, 0x1a));
    dark.setColor(QPalette::Shadow, Qt::black);
    for (QPalette::ColorRole role : { QPalette::WindowText, QPalette::Text, QPalette::ButtonText })
        dark.setColor(QPalette::Disabled, role, disabled);
    return dark;
}

void AppearanceController::apply()
{
    if (!qobject_cast<TandrelStyle *>(QApplication::style()))
        QApplication::setStyle(new TandrelStyle);
    m_applied = schemeFor(AppAppearances::stored(), m_desktop);
    QApplication::setPalette(palette(m_applied));
    emit applied(m_applied);
}
