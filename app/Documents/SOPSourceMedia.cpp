#include "Documents/SOPSourceMedia.h"

#include "Documents/StrictJson.h"

QJsonObject SOPSourceMedia::toJson() const
{
    QJsonObject object;
    if (videoPath)
        object.insert(QStringLiteral("videoPath"), *videoPath);
    if (narrationAudioPath)
        object.insert(QStringLiteral("narrationAudioPath"), *narrationAudioPath);
    if (transcriptPath)
        object.insert(QStringLiteral("transcriptPath"), *transcriptPath);
    return object;
}

SOPSourceMedia SOPSourceMedia::decode(const QJsonObject &object)
{
    SOPSourceMedia media;
    media.videoPath = StrictJson::optionalString(object, QStringLiteral("videoPath"));
    media.narrationAudioPath = StrictJson::optionalString(object, QStringLiteral("narrationAudioPath"));
    media.transcriptPath = StrictJson::optionalString(object, QStringLiteral("transcriptPath"));
    return media;
}

std::optional<SOPSourceMedia> SOPSourceMedia::fromJson(const QJsonObject &object)
{
    try {
        return decode(object);
    } catch (const DocumentDecodingError &) {
        return std::nullopt;
    }
}
