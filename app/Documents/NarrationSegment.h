#pragma once

#include "Documents/NarrationUtterance.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

// The narration that belongs to one step (a click or an in-app pin) of a
// session; narration/segments.json holds them keyed by index 1, 2, 3 ...
struct NarrationSegment
{
    qint64 index = 1;
    // The step event's ts, seconds since 1970.
    double clickTimestamp = 0;
    // The step's time from the narration start, never negative.
    double relativeTime = 0;
    QString text;
    // Absent when the narration had no timed pieces.
    std::optional<QList<NarrationUtterance>> utterances;

    QJsonObject toJson() const;
    static std::optional<NarrationSegment> fromJson(const QJsonObject &object);
    static NarrationSegment decode(const QJsonObject &object);

    // The whole file: strict, any bad element fails the list (nullopt).
    static QJsonArray toJsonArray(const QList<NarrationSegment> &segments);
    static std::optional<QList<NarrationSegment>> listFromJson(const QByteArray &bytes);

    bool operator==(const NarrationSegment &) const = default;
};
