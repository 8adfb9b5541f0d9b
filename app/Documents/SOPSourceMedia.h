#pragma once

#include <QJsonObject>
#include <QString>

#include <optional>

// The recording's media files, as session-relative paths.
struct SOPSourceMedia
{
    std::optional<QString> videoPath;
    std::optional<QString> narrationAudioPath;
    std::optional<QString> transcriptPath;

    QJsonObject toJson() const;
    static std::optional<SOPSourceMedia> fromJson(const QJsonObject &object);
    static SOPSourceMedia decode(const QJsonObject &object);

    bool operator==(const SOPSourceMedia &) const = default;
};
