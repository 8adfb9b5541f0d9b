#include "Documents/NarrationUtterance.h"

#include "Core/RecordFields.h"
#include "Documents/DocumentDecodingError.h"

QJsonObject NarrationUtterance::toJson() const
{
    QJsonObject object;
    object.insert(QStringLiteral("timestamp"), timestamp);
    object.insert(QStringLiteral("relativeTime"), relativeTime);
    object.insert(QStringLiteral("text"), text);
    return object;
}

NarrationUtterance NarrationUtterance::decode(const QJsonObject &object)
{
    using namespace RecordFields;
    NarrationUtterance utterance;
    RecordFieldFailure failure;
    if (!readDouble(object, QStringLiteral("timestamp"), utterance.timestamp, &failure)
        || !readDouble(object, QStringLiteral("relativeTime"), utterance.relativeTime, &failure)
        || !readString(object, QStringLiteral("text"), utterance.text, &failure))
        throw DocumentDecodingError(failure);
    return utterance;
}

std::optional<NarrationUtterance> NarrationUtterance::fromJson(const QJsonObject &object)
{
    try {
        return decode(object);
    } catch (const DocumentDecodingError &) {
        return std::nullopt;
    }
}
