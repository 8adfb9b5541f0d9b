#pragma once

#include <QJsonObject>
#include <QString>

#include <optional>

// One spoken piece, placed at the step during which it was said.
struct NarrationUtterance
{
    // Seconds since 1970: narration start + relativeTime.
    double timestamp = 0;
    // Seconds from the narration start, never negative.
    double relativeTime = 0;
    // Trimmed, never empty.
    QString text;

    QJsonObject toJson() const;
    static std::optional<NarrationUtterance> fromJson(const QJsonObject &object);
    static NarrationUtterance decode(const QJsonObject &object);

    bool operator==(const NarrationUtterance &) const = default;
};
