#pragma once

#include <QString>

#include <optional>

// The review focus recorded for a browser-evidence session.
enum class BrowserMode { debug, developer, uxUI, cro };

namespace BrowserModes {
inline QString rawValue(BrowserMode mode)
{
    switch (mode) {
    case BrowserMode::debug:
        return QStringLiteral("debug");
    case BrowserMode::developer:
        return QStringLiteral("developer");
    case BrowserMode::uxUI:
        return QStringLiteral("ux-ui");
    case BrowserMode::cro:
        return QStringLiteral("cro");
    }
    return QStringLiteral("debug");
}
inline std::optional<BrowserMode> fromRawValue(const QString &raw)
{
    for (auto mode : { BrowserMode::debug, BrowserMode::developer, BrowserMode::uxUI, BrowserMode::cro })
        if (rawValue(mode) == raw)
            return mode;
    return std::nullopt;
}
} // namespace BrowserModes
