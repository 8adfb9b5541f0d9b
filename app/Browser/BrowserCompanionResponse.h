#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>

#include <optional>

// The answer to one request; absent members are left out of the JSON.
struct BrowserCompanionResponse
{
    bool accepted = false;
    std::optional<QString> sessionID;
    std::optional<QString> message;
    std::optional<bool> recordingActive;

    QJsonObject toJson() const;
    static std::optional<BrowserCompanionResponse> fromJson(const QJsonObject &object);

    bool operator==(const BrowserCompanionResponse &) const = default;
};
