#pragma once

#include <QString>
#include <QStringList>

#include <array>
#include <optional>

// The Chromium-family browsers whose native-messaging folders we register in,
// in the order every pass and diagnosis visits them.
enum class ChromeNativeHostBrowser { chrome, chromeBeta, chromeCanary, chromium, edge, brave, vivaldi };

namespace ChromeNativeHostBrowsers {
constexpr std::array<ChromeNativeHostBrowser, 7> all {
    ChromeNativeHostBrowser::chrome, ChromeNativeHostBrowser::chromeBeta, ChromeNativeHostBrowser::chromeCanary,
    ChromeNativeHostBrowser::chromium, ChromeNativeHostBrowser::edge, ChromeNativeHostBrowser::brave,
    ChromeNativeHostBrowser::vivaldi,
};
QString rawValue(ChromeNativeHostBrowser browser);
QString displayName(ChromeNativeHostBrowser browser);
// Path of the profile folder below the configuration home (~/.config).
QString profileFolder(ChromeNativeHostBrowser browser);
// <config home>/<profile folder>/NativeMessagingHosts
QString nativeMessagingHostsDirectory(ChromeNativeHostBrowser browser, const QString &configHome);
// $XDG_CONFIG_HOME when set and absolute, else <home>/.config.
QString configHomeFor(const QString &homeDirectory);
} // namespace ChromeNativeHostBrowsers
