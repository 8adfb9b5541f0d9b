#pragma once

#include <QJsonObject>
#include <QString>

#include <optional>

// The reviewed page's setting: viewport "W×H", colour scheme, "mobile"/"desktop".
struct BriefEnvironment
{
    std::optional<QString> viewport;
    std::optional<QString> theme;
    std::optional<QString> device;

    bool operator==(const BriefEnvironment &) const = default;
    QJsonObject toJson() const;
    // Raises DocumentDecodingError.
    static BriefEnvironment decode(const QJsonObject &object);
};
