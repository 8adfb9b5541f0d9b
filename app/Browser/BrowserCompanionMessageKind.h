#pragma once

#include <QString>

#include <optional>

enum class BrowserCompanionMessageKind {
    hello,
    sessionState,
    pin,
    browserClick,
    console,
    networkFailure,
    navigation,
    viewportSnapshot,
    error,
};

namespace BrowserCompanionMessageKinds {
QString rawValue(BrowserCompanionMessageKind kind);
std::optional<BrowserCompanionMessageKind> fromRawValue(const QString &text);
} // namespace BrowserCompanionMessageKinds
