#include "Documents/NarrationSegment.h"

#include "Core/RecordFields.h"
#include "Core/TandrelJson.h"
#include "Documents/DocumentDecodingError.h"

QJsonObject NarrationSegment::toJson() const
{
    QJsonObject object;
    object.insert(QStringLiteral("index"), index);
    object.insert(QStringLiteral("clickTimestamp"), clickTimestamp);
    object.insert(QStringLiteral("relativeTime"), relativeTime);
    object.insert(QStringLiteral("text"), text);
    if (utterances) {
        QJsonArray array;
        for (const NarrationUtterance &utterance : *utterances)
            array.append(utterance.toJson());
        object.insert(QStringLiteral("utterances"), array);
    }
    return object;
}

NarrationSegment NarrationSegment::decode(const QJsonObject &object)
{
    using namespace RecordFields;
    NarrationSegment segment;
    std::optional<QList<QJsonObject>> utterances;
    RecordFieldFailure failure;
    if (!readInteger(object, QStringLiteral("index"), segment.index, &failure)
        || !readDouble(object, QStringLiteral("clickTimestamp"), segment.clickTimestamp, &failure)
        || !readDouble(object, QStringLiteral("relativeTime"), segment.relativeTime, &failure)
        || !readString(object, QStringLiteral("text"), segment.text, &failure)
        || !readOptionalObjectList(object, QStringLiteral("utterances"), utterances, &failure))
        throw DocumentDecodingError(failure);
    if (utterances) {
        QList<NarrationUtterance> list;
        for (const QJsonObject &utterance : *utterances)
            list.append(NarrationUtterance::decode(utterance));
        segment.utterances = list;
    }
    return segment;
}

std::optional<NarrationSegment> NarrationSegment::fromJson(const QJsonObject &object)
{
    try {
        return decode(object);
    } catch (const DocumentDecodingError &) {
        return std::nullopt;
    }
}

QJsonArray NarrationSegment::toJsonArray(const QList<NarrationSegment> &segments)
{
    QJsonArray array;
    for (const NarrationSegment &segment : segments)
        array.append(segment.toJson());
    return array;
}

std::optional<QList<NarrationSegment>> NarrationSegment::listFromJson(const QByteArray &bytes)
{
    const auto array = TandrelJson::decodeArray(bytes);
    if (!array)
        return std::nullopt;
    QList<QJsonObject> objects;
    if (!RecordFields::readObjectElements(*array, QStringLiteral("segments"), objects))
        return std::nullopt;
    QList<NarrationSegment> segments;
    try {
        for (const QJsonObject &object : objects)
            segments.append(decode(object));
    } catch (const DocumentDecodingError &) {
        return std::nullopt;
    }
    return segments;
}
