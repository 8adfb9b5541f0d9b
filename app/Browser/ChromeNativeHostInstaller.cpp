#include "Browser/ChromeNativeHostInstaller.h"

#include "Browser/NativeHostCopy.h"
#include "Core/PrivateFolder.h"
#include "Core/RecordFile.h"
#include "Core/TandrelError.h"
#include "Core/TandrelJson.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <pwd.h>
#include <unistd.h>

namespace ChromeNativeHostInstaller {

QString userHomeDirectory()
{
    const QByteArray home = qgetenv("HOME");
    if (!home.isEmpty())
        return QFile::decodeName(home);
    if (const passwd *entry = ::getpwuid(::getuid()); entry && entry->pw_dir)
        return QFile::decodeName(entry->pw_dir);
    return QDir::homePath();
}

std::optional<QString> bundledHostPath(const QString &executablePath)
{
    const QDir folder = QFileInfo(executablePath).absoluteDir();
    for (const char *name : { "tandrel-native-host", "Tandrel-NativeHost" }) {
        const QString candidate = folder.filePath(QLatin1String(name));
        if (QFileInfo::exists(candidate))
            return candidate;
    }
    return std::nullopt;
}

std::optional<QString> bundledHostPath()
{
    return bundledHostPath(QCoreApplication::applicationFilePath());
}

ChromeNativeHostManifest manifest(const QString &hostPath, const QString &extensionID)
{
    ChromeNativeHostManifest result;
    result.name = QString::fromLatin1(ChromeNativeHostManifest::kHostName);
    result.description = QStringLiteral("Tandrel Browser Companion native messaging host");
    result.path = hostPath;
    result.type = QStringLiteral("stdio");
    result.allowedOrigins << QStringLiteral("chrome-extension://%1/").arg(extensionID);
    const QString defaultOrigin = QStringLiteral("chrome-extension://%1/").arg(QLatin1String(defaultExtensionID));
    if (!result.allowedOrigins.contains(defaultOrigin))
        result.allowedOrigins << defaultOrigin;
    return result;
}

bool isValidExtensionID(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.size() != 32)
        return false;
    return std::all_of(trimmed.begin(), trimmed.end(),
                       [](QChar c) { return c >= QLatin1Char('a') && c <= QLatin1Char('p'); });
}

std::optional<QString> savedExtensionID(const QSettings &settings)
{
    const QVariant value = settings.value(QLatin1String(extensionIDKey));
    if (!value.isValid() || value.typeId() != QMetaType::QString)
        return std::nullopt;
    const QString trimmed = value.toString().trimmed();
    if (!isValidExtensionID(trimmed))
        return std::nullopt;
    return trimmed;
}

bool isTranslocated(const QString &hostPath, const QString &homeDirectory)
{
    return NativeHostCopy::isInsideTransientMount(hostPath) && !NativeHostCopy::isCurrent(hostPath, homeDirectory);
}

std::optional<QString> registrableHostPath(const QString &hostPath, const QString &homeDirectory)
{
    return NativeHostCopy::registrablePath(hostPath, homeDirectory);
}

ChromeNativeHostInstallResult writeManifests(const QString &hostPath, const QString &extensionID,
                                             const QString &homeDirectory)
{
    const QByteArray bytes = TandrelJson::encodePretty(manifest(hostPath, extensionID).toJson());
    const QString configHome = ChromeNativeHostBrowsers::configHomeFor(homeDirectory);
    ChromeNativeHostInstallResult result;
    for (const ChromeNativeHostBrowser browser : ChromeNativeHostBrowsers::all) {
        const QString hostsFolder = ChromeNativeHostBrowsers::nativeMessagingHostsDirectory(browser, configHome);
        const QFileInfo profile(QFileInfo(hostsFolder).absolutePath());
        if (!profile.isDir()) {
            result.skipped.push_back(browser);
            continue;
        }
        if (!PrivateFolder::makePath(hostsFolder))
            throw FileError(hostsFolder, QStringLiteral("could not create the folder"));
        // It names the program the browser starts: readable by all, writable by its owner only.
        RecordFile::writeAtomically(
            QDir(hostsFolder).filePath(ChromeNativeHostManifest::fileName()), bytes, 0644);
        result.written.push_back(browser);
    }
    return result;
}

std::optional<ChromeNativeHostInstallResult> refreshManifestsAtLaunch(const QSettings &settings)
{
    const auto hostPath = bundledHostPath();
    if (!hostPath)
        return std::nullopt;
    const QString home = userHomeDirectory();
    const auto registrable = registrableHostPath(*hostPath, home);
    if (!registrable)
        return std::nullopt;
    const QString extensionID = savedExtensionID(settings).value_or(QLatin1String(defaultExtensionID));
    try {
        return writeManifests(*registrable, extensionID, home);
    } catch (const TandrelError &) {
        return std::nullopt;
    }
}

} // namespace ChromeNativeHostInstaller
