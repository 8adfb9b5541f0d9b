#include "Documents/SOPStepSourceMetadata.h"

#include "Documents/StrictJson.h"

QJsonObject SOPStepSourceMetadata::toJson() const
{
    QJsonObject object;
    object.insert(QStringLiteral("kind"), rawValue(kind));
    if (eventIndex)
        object.insert(QStringLiteral("eventIndex"), *eventIndex);
    if (browserPinIndex)
        object.insert(QStringLiteral("browserPinIndex"), *browserPinIndex);
    return object;
}

SOPStepSourceMetadata SOPStepSourceMetadata::decode(const QJsonObject &object)
{
    SOPStepSourceMetadata source;
    const QString raw = StrictJson::requiredString(object, QStringLiteral("kind"));
    const auto kind = sopStepSourceKindFromRaw(raw);
    if (!kind)
        StrictJson::fail(
            QStringLiteral("The data couldn't be read because \"%1\" is not a step source kind.").arg(raw));
    source.kind = *kind;
    source.eventIndex = StrictJson::optionalInteger(object, QStringLiteral("eventIndex"));
    source.browserPinIndex = StrictJson::optionalInteger(object, QStringLiteral("browserPinIndex"));
    return source;
}

std::optional<SOPStepSourceMetadata> SOPStepSourceMetadata::fromJson(const QJsonObject &object)
{
    try {
        return decode(object);
    } catch (const DocumentDecodingError &) {
        return std::nullopt;
    }
}
