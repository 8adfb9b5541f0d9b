#include "Documents/SOPStepSourceMetadata.h"

#include "Core/RecordFields.h"
#include "Documents/DocumentDecodingError.h"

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
    using namespace RecordFields;
    SOPStepSourceMetadata source;
    QString raw;
    RecordFieldFailure failure;
    if (!readString(object, QStringLiteral("kind"), raw, &failure))
        throw DocumentDecodingError(failure);
    const auto kind = sopStepSourceKindFromRaw(raw);
    if (!kind)
        throw DocumentDecodingError(
            QStringLiteral("The data couldn't be read because \"%1\" is not a step source kind.").arg(raw));
    source.kind = *kind;
    if (!readOptionalInteger(object, QStringLiteral("eventIndex"), source.eventIndex, &failure)
        || !readOptionalInteger(object, QStringLiteral("browserPinIndex"), source.browserPinIndex, &failure))
        throw DocumentDecodingError(failure);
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
