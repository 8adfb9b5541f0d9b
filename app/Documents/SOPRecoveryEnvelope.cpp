#include "Documents/SOPRecoveryEnvelope.h"

#include "Core/TandrelError.h"
#include "Core/TandrelJson.h"

#include <QJsonValue>

QJsonObject SOPRecoveryEnvelope::toJson() const
{
    return QJsonObject { { QStringLiteral("schema"), static_cast<double>(schema) },
        { QStringLiteral("sessionID"), sessionID },
        { QStringLiteral("recoveredAt"), TandrelJson::formatDate(recoveredAt) },
        { QStringLiteral("document"), document.toJson() } };
}

SOPRecoveryEnvelope SOPRecoveryEnvelope::decode(const QJsonObject &object)
{
    const auto missing = [](const char *key) {
        return TandrelError(QStringLiteral("The recovery file has no valid \"%1\".").arg(QLatin1String(key)));
    };
    SOPRecoveryEnvelope envelope;

    const QJsonValue schema = object.value(QStringLiteral("schema"));
    const double schemaNumber = schema.toDouble();
    if (!schema.isDouble() || schemaNumber != static_cast<double>(static_cast<qint64>(schemaNumber)))
        throw missing("schema");
    envelope.schema = static_cast<qint64>(schemaNumber);

    const QJsonValue sessionID = object.value(QStringLiteral("sessionID"));
    if (!sessionID.isString())
        throw missing("sessionID");
    envelope.sessionID = sessionID.toString();

    const std::optional<QDateTime> recoveredAt
        = TandrelJson::dateField(object, QStringLiteral("recoveredAt"));
    if (!recoveredAt)
        throw missing("recoveredAt");
    envelope.recoveredAt = *recoveredAt;

    const QJsonValue document = object.value(QStringLiteral("document"));
    if (!document.isObject())
        throw missing("document");
    envelope.document = SOPDocument::decode(document.toObject());
    return envelope;
}

std::optional<SOPRecoveryEnvelope> SOPRecoveryEnvelope::fromJson(const QJsonObject &object)
{
    try {
        return decode(object);
    } catch (const TandrelError &) {
        return std::nullopt;
    }
}
