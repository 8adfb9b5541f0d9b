#include "Install/AppInstallation.h"

#include "Core/PrivateFolder.h"
#include "Core/TandrelLog.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QUrl>

namespace AppInstallation {

std::optional<QString> bundlePath()
{
    const QString appImage = qEnvironmentVariable("APPIMAGE");
    if (appImage.isEmpty())
        return std::nullopt;
    return appImage;
}

QStringList installFolders(const QString &home)
{
    return { home + QStringLiteral("/Applications"), QStringLiteral("/opt") };
}

bool needsInstallation(const std::optional<QString> &bundle, const QString &home)
{
    if (!bundle)
        return false;
    // Only an AppImage file is a relocatable bundle; anything else was placed
    // by a package manager or a build and stays where it is.
    if (QFileInfo(*bundle).suffix() != QStringLiteral("AppImage"))
        return false;

    QString path = QFileInfo(*bundle).canonicalFilePath();
    if (path.isEmpty())
        path = QDir::cleanPath(QFileInfo(*bundle).absoluteFilePath());

    // A home folder reached through a symbolic link is accepted under both
    // spellings, since the bundle path has its links resolved.
    QStringList folders = installFolders(home);
    const QString canonicalHome = QFileInfo(home).canonicalFilePath();
    if (!canonicalHome.isEmpty() && canonicalHome != home)
        folders += installFolders(canonicalHome);
    for (const QString &folder : folders) {
        if (path.startsWith(folder + QLatin1Char('/')))
            return false;
    }
    return true;
}

bool needsInstallation()
{
    return needsInstallation(bundlePath(), QDir::homePath());
}

void revealInFiles()
{
    const std::optional<QString> bundle = bundlePath();
    const QString target = bundle ? *bundle : QCoreApplication::applicationFilePath();
    QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.FileManager1"),
        QStringLiteral("/org/freedesktop/FileManager1"), QStringLiteral("org.freedesktop.FileManager1"),
        QStringLiteral("ShowItems"));
    call << QStringList { QUrl::fromLocalFile(target).toString() } << QString();
    const QDBusMessage reply = QDBusConnection::sessionBus().call(call, QDBus::Block, 2000);
    if (reply.type() == QDBusMessage::ErrorMessage) {
        TandrelLog::line(
            QStringLiteral("file manager could not reveal %1: %2").arg(target, reply.errorMessage()));
        QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(target).absolutePath()));
    }

    const QString applications = installFolders(QDir::homePath()).first();
    PrivateFolder::makePath(applications);
    QDesktopServices::openUrl(QUrl::fromLocalFile(applications));
}

} // namespace AppInstallation
