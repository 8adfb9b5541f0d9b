#pragma once

#include <QJsonObject>
#include <QString>

#include <optional>

// One recognized piece of a transcript; times in seconds from the start of
// the audio file.
struct VoiceTranscriptionSegment
{
    double timestamp = 0;
    double duration = 0;
    QString text;

    bool operator==(const VoiceTranscriptionSegment &) const = default;

    QJsonObject toJson() const
    {
        return QJsonObject { { QStringLiteral("timestamp"), timestamp },
            { QStringLiteral("duration"), duration }, { QStringLiteral("text"), text } };
    }
    static std::optional<VoiceTranscriptionSegment> fromJson(const QJsonObject &object)
    {
        const auto timestamp = object.value(QStringLiteral("timestamp"));
        const auto duration = object.value(QStringLiteral("duration"));
        const auto text = object.value(QStringLiteral("text"));
        if (!timestamp.isDouble() || !duration.isDouble() || !text.isString())
            return std::nullopt;
        return VoiceTranscriptionSegment { timestamp.toDouble(), duration.toDouble(), text.toString() };
    }
};
