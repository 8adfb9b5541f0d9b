#include "Documents/NarrationUtterance.h"

#include "Documents/StrictJson.h"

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
    NarrationUtterance utterance;
    utterance.timestamp = StrictJson::requiredDouble(object, QStringLiteral("timestamp"));
    utterance.relativeTime = StrictJson::requiredDouble(object, QStringLiteral("relativeTime"));
    utterance.text = StrictJson::requiredString(object, QStringLiteral("text"));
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
