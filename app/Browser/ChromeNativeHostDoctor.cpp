#include "Browser/ChromeNativeHostDoctor.h"

#include "Browser/ChromeNativeHostBrowser.h"
#include "Browser/ChromeNativeHostInstaller.h"
#include "Browser/ChromeNativeHostManifest.h"
#include "Browser/NativeHostCopy.h"
#include "Core/RecordFile.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

#include <sys/statvfs.h>

namespace ChromeNativeHostDoctor {
namespace {

using Severity = ChromeNativeHostDiagnostic::Severity;

bool onNoexecMount(const QString &path)
{
    struct statvfs info {};
    if (::statvfs(QFile::encodeName(path).constData(), &info) != 0)
        return false;
    return (info.f_flag & ST_NOEXEC) != 0;
}

std::optional<ChromeNativeHostManifest> readManifest(const QString &path)
{
    const auto bytes = RecordFile::read(path);
    if (!bytes)
        return std::nullopt;
    const QJsonDocument document = QJsonDocument::fromJson(*bytes);
    if (!document.isObject())
        return std::nullopt;
    return ChromeNativeHostManifest::fromJson(document.object());
}

} // namespace

std::vector<ChromeNativeHostDiagnostic> run(const QString &extensionID, const QString &bundlePath,
                                            const QString &homeDirectory, const QString &executablePath)
{
    std::vector<ChromeNativeHostDiagnostic> rows;
    const auto bundledHost = ChromeNativeHostInstaller::bundledHostPath(executablePath);
    // From an AppImage the registration names the host's stable copy; only a
    // missing or stale copy leaves the registration tied to the mount.
    const bool transient = NativeHostCopy::isInsideTransientMount(bundledHost ? *bundledHost : bundlePath);
    const bool translocated
        = transient && !(bundledHost && NativeHostCopy::isCurrent(*bundledHost, homeDirectory));
    if (translocated) {
        rows.push_back({ QStringLiteral("translocation"), Severity::error,
                         QStringLiteral("Tandrel is running from a temporary security location"),
                         QString::fromUtf8(ChromeNativeHostDoctor::translocationAdvice) });
    } else {
        rows.push_back({ QStringLiteral("translocation"), Severity::ok, QStringLiteral("App location is stable"),
                         std::nullopt });
    }

    if (!bundledHost) {
        rows.push_back({ QStringLiteral("host-binary"), Severity::error, QStringLiteral("Helper binary missing"),
                         QStringLiteral("tandrel-native-host was not found next to the Tandrel executable. "
                                        "Rebuild or reinstall Tandrel.") });
        return rows;
    }
    const QString hostPath
        = transient && !translocated ? NativeHostCopy::stablePath(homeDirectory) : *bundledHost;
    const QFileInfo host(hostPath);
    if (!host.isFile() || !host.isExecutable()) {
        rows.push_back({ QStringLiteral("host-binary"), Severity::error,
                         QStringLiteral("Helper binary is not executable"),
                         QStringLiteral("Run: chmod +x \"%1\"").arg(hostPath) });
    } else {
        rows.push_back({ QStringLiteral("host-binary"), Severity::ok, QStringLiteral("Helper binary present"),
                         std::nullopt });
    }

    // A noexec mount stops the browser from starting the helper whatever its mode bits say.
    if (onNoexecMount(hostPath)) {
        rows.push_back({ QStringLiteral("quarantine"), Severity::warning,
                         QStringLiteral("Helper is on a file system mounted noexec"),
                         QStringLiteral("Chrome cannot start programs from \"%1\". Move Tandrel to a folder on a "
                                        "file system that allows execution, then restart Chrome.")
                             .arg(host.absolutePath()) });
    } else {
        rows.push_back({ QStringLiteral("quarantine"), Severity::ok,
                         QStringLiteral("Helper's file system allows execution"), std::nullopt });
    }

    const QString configHome = ChromeNativeHostBrowsers::configHomeFor(homeDirectory);
    const QString expectedOrigin = QStringLiteral("chrome-extension://%1/").arg(extensionID);
    bool anyInstalled = false;
    for (const ChromeNativeHostBrowser browser : ChromeNativeHostBrowsers::all) {
        const QString hostsFolder = ChromeNativeHostBrowsers::nativeMessagingHostsDirectory(browser, configHome);
        if (!QFileInfo(QFileInfo(hostsFolder).absolutePath()).isDir())
            continue;
        anyInstalled = true;
        const QString id = QStringLiteral("manifest-") + ChromeNativeHostBrowsers::rawValue(browser);
        const QString name = ChromeNativeHostBrowsers::displayName(browser);
        const auto manifest = readManifest(hostsFolder + QLatin1Char('/') + ChromeNativeHostManifest::fileName());
        if (!manifest) {
            rows.push_back({ id, Severity::warning, name + QStringLiteral(": helper not registered"),
                             QStringLiteral("Relaunch Tandrel to register it automatically, or use Install Chrome "
                                            "Helper.") });
        } else if (manifest->path != hostPath) {
            rows.push_back({ id, Severity::error, name + QStringLiteral(": registration points at an old location"),
                             QStringLiteral("Registered: %1. Relaunch Tandrel to repair it.").arg(manifest->path) });
        } else if (!manifest->allowedOrigins.contains(expectedOrigin)) {
            rows.push_back({ id, Severity::error, name + QStringLiteral(": registered for a different extension ID"),
                             QStringLiteral("Registered: %1. Expected ID: %2. Reinstall via Install Chrome Helper.")
                                 .arg(manifest->allowedOrigins.join(QStringLiteral(", ")), extensionID) });
        } else {
            rows.push_back({ id, Severity::ok, name + QStringLiteral(": helper registered"), std::nullopt });
        }
    }
    if (!anyInstalled) {
        rows.push_back({ QStringLiteral("manifest-none"), Severity::warning,
                         QStringLiteral("No Chromium browser detected"),
                         QStringLiteral("Install Chrome (or another Chromium browser) and relaunch Tandrel.") });
    }
    return rows;
}

} // namespace ChromeNativeHostDoctor
