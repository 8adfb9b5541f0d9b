#pragma once

#include "Documents/SOPStepSourceKind.h"

#include <QJsonObject>

#include <optional>

struct SOPStepSourceMetadata
{
    SOPStepSourceKind kind = SOPStepSourceKind::manual;
    // Position of the originating record in events.jsonl (undecodable lines not counted).
    std::optional<qint64> eventIndex;
    std::optional<qint64> browserPinIndex;

    QJsonObject toJson() const;
    static std::optional<SOPStepSourceMetadata> fromJson(const QJsonObject &object);
    // Raises DocumentDecodingError naming what is wrong.
    static SOPStepSourceMetadata decode(const QJsonObject &object);

    bool operator==(const SOPStepSourceMetadata &) const = default;
};
