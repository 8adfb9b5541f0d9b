#include "Permissions/LinuxPermissionProbe.h"

#include "Platform/MediaModule.h"
#include "Platform/MediaModuleLoader.h"
#include "Platform/PocketSphinxModel.h"
#include "Platform/QtVoiceRecorder.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>

#include <xcb/xcb.h>
#include <xcb/xinput.h>

#include <cstdlib>

namespace {

constexpr int dbusTimeoutMs = 1000;

QDBusMessage a11yStatusCall(const QString &method)
{
    return QDBusMessage::createMethodCall(QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
        QStringLiteral("org.freedesktop.DBus.Properties"), method);
}

// 0: no display, 1: display without XInput 2, 2: display with XInput 2.
int displayLevel()
{
    if (std::getenv("DISPLAY") == nullptr)
        return 0;
    xcb_connection_t *connection = xcb_connect(nullptr, nullptr);
    if (!connection || xcb_connection_has_error(connection)) {
        if (connection)
            xcb_disconnect(connection);
        return 0;
    }
    int level = 1;
    const xcb_query_extension_reply_t *extension = xcb_get_extension_data(connection, &xcb_input_id);
    if (extension && extension->present) {
        xcb_input_xi_query_version_reply_t *version = xcb_input_xi_query_version_reply(
            connection, xcb_input_xi_query_version(connection, 2, 2), nullptr);
        if (version && version->major_version >= 2)
            level = 2;
        std::free(version);
    }
    xcb_disconnect(connection);
    return level;
}

} // namespace

bool LinuxPermissionProbe::screenCaptureAvailable()
{
    return displayLevel() >= 1;
}

bool LinuxPermissionProbe::inputEventsAvailable()
{
    return displayLevel() >= 2;
}

bool LinuxPermissionProbe::accessibilityEnabled()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return false;
    QDBusMessage call = a11yStatusCall(QStringLiteral("Get"));
    call << QStringLiteral("org.a11y.Status") << QStringLiteral("IsEnabled");
    const QDBusMessage reply = bus.call(call, QDBus::Block, dbusTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return false;
    return qvariant_cast<QDBusVariant>(reply.arguments().first()).variant().toBool();
}

bool LinuxPermissionProbe::enableAccessibility()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return false;
    QDBusMessage call = a11yStatusCall(QStringLiteral("Set"));
    call << QStringLiteral("org.a11y.Status") << QStringLiteral("IsEnabled")
         << QVariant::fromValue(QDBusVariant(true));
    const QDBusMessage reply = bus.call(call, QDBus::Block, dbusTimeoutMs);
    return reply.type() == QDBusMessage::ReplyMessage;
}

bool LinuxPermissionProbe::microphonePresent()
{
    return QtVoiceRecorder::hasMicrophone();
}

SoundServerState LinuxPermissionProbe::soundServer()
{
    MediaModule *media = MediaModuleLoader::module();
    // Read afresh: a server that came or went since the watch last heard is seen.
    return media ? media->soundServerNow() : SoundServerState::running;
}

bool LinuxPermissionProbe::speechModelInstalled()
{
    // The same search the transcriber makes, and a model it would accept.
    const std::optional<PocketSphinxModel> model = PocketSphinxModel::locate();
    return model && model->damage().isEmpty();
}
