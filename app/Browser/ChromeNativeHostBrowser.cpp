#include "Browser/ChromeNativeHostBrowser.h"

#include <QDir>

namespace ChromeNativeHostBrowsers {

QString rawValue(ChromeNativeHostBrowser browser)
{
    switch (browser) {
    case ChromeNativeHostBrowser::chrome: return QStringLiteral("chrome");
    case ChromeNativeHostBrowser::chromeBeta: return QStringLiteral("chromeBeta");
    case ChromeNativeHostBrowser::chromeCanary: return QStringLiteral("chromeCanary");
    case ChromeNativeHostBrowser::chromium: return QStringLiteral("chromium");
    case ChromeNativeHostBrowser::edge: return QStringLiteral("edge");
    case ChromeNativeHostBrowser::brave: return QStringLiteral("brave");
    case ChromeNativeHostBrowser::vivaldi: return QStringLiteral("vivaldi");
    }
    return {};
}

QString displayName(ChromeNativeHostBrowser browser)
{
    switch (browser) {
    case ChromeNativeHostBrowser::chrome: return QStringLiteral("Google Chrome");
    case ChromeNativeHostBrowser::chromeBeta: return QStringLiteral("Google Chrome Beta");
    case ChromeNativeHostBrowser::chromeCanary: return QStringLiteral("Google Chrome Canary");
    case ChromeNativeHostBrowser::chromium: return QStringLiteral("Chromium");
    case ChromeNativeHostBrowser::edge: return QStringLiteral("Microsoft Edge");
    case ChromeNativeHostBrowser::brave: return QStringLiteral("Brave");
    case ChromeNativeHostBrowser::vivaldi: return QStringLiteral("Vivaldi");
    }
    return {};
}

QString profileFolder(ChromeNativeHostBrowser browser)
{
    switch (browser) {
    case ChromeNativeHostBrowser::chrome: return QStringLiteral("google-chrome");
    case ChromeNativeHostBrowser::chromeBeta: return QStringLiteral("google-chrome-beta");
    // Chrome's Linux "unstable" channel is the counterpart of Canary.
    case ChromeNativeHostBrowser::chromeCanary: return QStringLiteral("google-chrome-unstable");
    case ChromeNativeHostBrowser::chromium: return QStringLiteral("chromium");
    case ChromeNativeHostBrowser::edge: return QStringLiteral("microsoft-edge");
    case ChromeNativeHostBrowser::brave: return QStringLiteral("BraveSoftware/Brave-Browser");
    case ChromeNativeHostBrowser::vivaldi: return QStringLiteral("vivaldi");
    }
    return {};
}

QString nativeMessagingHostsDirectory(ChromeNativeHostBrowser browser, const QString &configHome)
{
    return QDir(configHome).filePath(profileFolder(browser) + QStringLiteral("/NativeMessagingHosts"));
}

QString configHomeFor(const QString &homeDirectory)
{
    const QString xdg = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (!xdg.isEmpty() && QDir::isAbsolutePath(xdg))
        return xdg;
    return QDir(homeDirectory).filePath(QStringLiteral(".config"));
}

} // namespace ChromeNativeHostBrowsers
