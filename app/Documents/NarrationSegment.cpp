#include "Documents/NarrationSegment.h"

#include "Documents/StrictJson.h"
#include "Session/TandrelJson.h"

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
    using namespace StrictJson;
    NarrationSegment segment;
    segment.index = requiredInteger(object, QStringLiteral("index"));
    segment.clickTimestamp = requiredDouble(object, QStringLiteral("clickTimestamp"));
    segment.relativeTime = requiredDouble(object, QStringLiteral("relativeTime"));
    segment.text = requiredString(object, QStringLiteral("text"));
    if (const auto array = optionalArray(object, QStringLiteral("utterances"))) {
        QList<NarrationUtterance> list;
        for (const QJsonValue &element : *array)
            list.append(NarrationUtterance::decode(objectElement(element, QStringLiteral("utterances"))));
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
    QList<NarrationSegment> segments;
    try {
        for (const QJsonValue &element : *array)
            segments.append(decode(StrictJson::objectElement(element, QStringLiteral("segments"))));
    } catch (const DocumentDecodingError &) {
        return std::nullopt;
    }
    return segments;
}
