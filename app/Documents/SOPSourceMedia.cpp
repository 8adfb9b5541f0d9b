#include "Documents/SOPSourceMedia.h"

#include "Core/RecordFields.h"
#include "Documents/DocumentDecodingError.h"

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
    using namespace RecordFields;
    SOPSourceMedia media;
    RecordFieldFailure failure;
    if (!readOptionalString(object, QStringLiteral("videoPath"), media.videoPath, &failure)
        || !readOptionalString(
            object, QStringLiteral("narrationAudioPath"), media.narrationAudioPath, &failure)
        || !readOptionalString(object, QStringLiteral("transcriptPath"), media.transcriptPath, &failure))
        throw DocumentDecodingError(failure);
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
