#include "Browser/BrowserCompanionMessageKind.h"

#include <array>
#include <utility>

namespace BrowserCompanionMessageKinds {
namespace {
using Kind = BrowserCompanionMessageKind;
constexpr std::array<std::pair<Kind, const char *>, 9> kRawValues { {
    { Kind::hello, "hello" },
    { Kind::sessionState, "session_state" },
    { Kind::pin, "pin" },
    { Kind::browserClick, "browser_click" },
    { Kind::console, "console" },
    { Kind::networkFailure, "network_failure" },
    { Kind::navigation, "navigation" },
    { Kind::viewportSnapshot, "viewport_snapshot" },
    { Kind::error, "error" },
} };
} // namespace

QString rawValue(BrowserCompanionMessageKind kind)
{
    for (const auto &[candidate, raw] : kRawValues) {
        if (candidate == kind)
            return QString::fromLatin1(raw);
    }
    return {};
}

std::optional<BrowserCompanionMessageKind> fromRawValue(const QString &text)
{
    for (const auto &[candidate, raw] : kRawValues) {
        if (text == QLatin1String(raw))
            return candidate;
    }
    return std::nullopt;
}

} // namespace BrowserCompanionMessageKinds
