#pragma once

#include <QString>

#include <optional>

// The socket server's state as the status button shows it.
struct BrowserCompanionConnectionState
{
    enum class Kind { connected, failed, stopped, listening };

    Kind kind = Kind::stopped;
    // connected: the label of the tab that sent the latest accepted message, if any.
    std::optional<QString> extensionLabel;
    // failed: why start() failed.
    QString failureText;

    static BrowserCompanionConnectionState connected(std::optional<QString> label = std::nullopt)
    {
        return { Kind::connected, std::move(label), {} };
    }
    static BrowserCompanionConnectionState failed(QString text) { return { Kind::failed, std::nullopt, std::move(text) }; }
    static BrowserCompanionConnectionState stopped() { return { Kind::stopped, std::nullopt, {} }; }
    static BrowserCompanionConnectionState listening() { return { Kind::listening, std::nullopt, {} }; }

    bool isConnected() const { return kind == Kind::connected; }
    bool operator==(const BrowserCompanionConnectionState &) const = default;
};
