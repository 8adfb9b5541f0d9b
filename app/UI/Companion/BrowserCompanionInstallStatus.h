#pragma once

#include "Browser/ChromeNativeHostBrowser.h"

#include <QString>

#include <vector>

// Where the install sheet stands: nothing tried, a pass running, the last pass
// done (with what it wrote and skipped), or the last press failed.
struct BrowserCompanionInstallStatus
{
    enum class Kind { idle, working, ok, failed };

    Kind kind = Kind::idle;
    std::vector<ChromeNativeHostBrowser> written;
    std::vector<ChromeNativeHostBrowser> skipped;
    QString message;

    static BrowserCompanionInstallStatus idle() { return {}; }
    static BrowserCompanionInstallStatus working() { return { Kind::working, {}, {}, {} }; }
    static BrowserCompanionInstallStatus ok(
        std::vector<ChromeNativeHostBrowser> written, std::vector<ChromeNativeHostBrowser> skipped)
    {
        return { Kind::ok, std::move(written), std::move(skipped), {} };
    }
    static BrowserCompanionInstallStatus failed(QString message)
    {
        return { Kind::failed, {}, {}, std::move(message) };
    }

    bool operator==(const BrowserCompanionInstallStatus &) const = default;
};
