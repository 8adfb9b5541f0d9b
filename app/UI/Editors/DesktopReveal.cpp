#include "UI/Editors/DesktopReveal.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDesktopServices>
#include <QFileInfo>
#include <QThreadPool>
#include <QUrl>

namespace DesktopReveal {
namespace {

// Blocking: reaching the session bus and asking who owns the name can each
// take seconds on a slow or missing bus, so this runs off the GUI thread.
bool showInFileManager(const QString &path)
{
    const QString service = QStringLiteral("org.freedesktop.FileManager1");
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface() || !bus.interface()->isServiceRegistered(service))
        return false;
    QDBusMessage call = QDBusMessage::createMethodCall(
        service, QStringLiteral("/org/freedesktop/FileManager1"), service, QStringLiteral("ShowItems"));
    call << QStringList { QUrl::fromLocalFile(path).toString() } << QString();
    bus.call(call, QDBus::NoBlock);
    return true;
}

} // namespace

void reveal(const QString &path)
{
    QThreadPool::globalInstance()->start([path] {
        if (showInFileManager(path))
            return;
        // Opening a URL belongs on the GUI thread.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [path] { QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(path).absolutePath())); },
            Qt::QueuedConnection);
    });
}

void open(const QString &path)
{
    QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

} // namespace DesktopReveal
