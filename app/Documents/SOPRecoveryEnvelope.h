#pragma once

#include "Documents/SOPDocument.h"

#include <QDateTime>
#include <QJsonObject>
#include <QString>

#include <optional>

// The record inside a recovery file: a whole SOP document kept because it
// could not be saved into sop.json.
struct SOPRecoveryEnvelope
{
    qint64 schema = 1;
    QString sessionID;
    QDateTime recoveredAt;
    SOPDocument document;

    bool operator==(const SOPRecoveryEnvelope &) const = default;

    QJsonObject toJson() const;
    // All four keys are required. Raises TandrelError naming what is wrong.
    static SOPRecoveryEnvelope decode(const QJsonObject &object);
    static std::optional<SOPRecoveryEnvelope> fromJson(const QJsonObject &object);
};
