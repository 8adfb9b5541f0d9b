#pragma once

#include <QString>

#include <optional>

// The browser tab a message comes from; every field may be missing.
struct BrowserCompanionTab
{
    std::optional<qint64> id;
    std::optional<QString> url;
    std::optional<QString> title;

    bool operator==(const BrowserCompanionTab &) const = default;
};
