#pragma once

#include "Browser/ChromeNativeHostBrowser.h"
#include "Browser/ChromeNativeHostManifest.h"

#include <QSettings>
#include <QString>

#include <optional>
#include <vector>

struct ChromeNativeHostInstallResult
{
    std::vector<ChromeNativeHostBrowser> written;
    std::vector<ChromeNativeHostBrowser> skipped;
};

// Writes the host manifest into every installed browser's NativeMessagingHosts folder.
namespace ChromeNativeHostInstaller {

// The id of the companion extension loaded unpacked; always allowed.
inline constexpr const char *defaultExtensionID = "hkpmgcfaolbdcjmnnjhjnkpfobokcnbh";
inline constexpr const char *extensionIDKey = "tandrel.browserCompanion.extensionID";

// The host next to the given executable ("tandrel-native-host", else "Tandrel-NativeHost").
std::optional<QString> bundledHostPath(const QString &executablePath);
// The host next to this running executable.
std::optional<QString> bundledHostPath();
ChromeNativeHostManifest manifest(const QString &hostPath, const QString &extensionID);
bool isValidExtensionID(const QString &text);
std::optional<QString> savedExtensionID(const QSettings &settings);
// The host lies inside a temporary AppImage mount and no stable copy of it
// exists: a manifest naming it would break on the next launch. Reads only.
bool isTranslocated(const QString &hostPath, const QString &homeDirectory);
// The path a manifest names for this host: the host itself, or its stable copy
// (made now) when it runs from a temporary mount; nothing when that copy failed.
std::optional<QString> registrableHostPath(const QString &hostPath, const QString &homeDirectory);
// One manifest write pass over every browser; raises FileError/JsonEncodingError.
ChromeNativeHostInstallResult writeManifests(const QString &hostPath, const QString &extensionID,
                                             const QString &homeDirectory);
// At each showing of the main window; nothing when it did not run or failed.
std::optional<ChromeNativeHostInstallResult> refreshManifestsAtLaunch(const QSettings &settings);
// $HOME, else the passwd entry: the same home the host program uses.
QString userHomeDirectory();

} // namespace ChromeNativeHostInstaller
