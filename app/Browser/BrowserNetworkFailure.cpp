#include "Browser/BrowserNetworkFailure.h"

#include "Browser/BrowserRecordFields.h"

using BrowserRecordJson::putOptional;

QJsonObject BrowserNetworkFailure::toJson() const
{
    QJsonObject object { { QStringLiteral("timestamp"), timestamp }, { QStringLiteral("method"), method } };
    putOptional(object, QStringLiteral("url"), url);
    putOptional(object, QStringLiteral("status"), status);
    putOptional(object, QStringLiteral("resourceType"), resourceType);
    putOptional(object, QStringLiteral("durationMS"), durationMS);
    putOptional(object, QStringLiteral("failureReason"), failureReason);
    return object;
}

std::optional<BrowserNetworkFailure> BrowserNetworkFailure::fromJson(const QJsonObject &object)
{
    BrowserRecordFields fields(object);
    BrowserNetworkFailure failure;
    failure.timestamp = fields.requiredDouble(QStringLiteral("timestamp"));
    failure.method = fields.requiredString(QStringLiteral("method"));
    failure.url = fields.optionalString(QStringLiteral("url"));
    failure.status = fields.optionalInt(QStringLiteral("status"));
    failure.resourceType = fields.optionalString(QStringLiteral("resourceType"));
    failure.durationMS = fields.optionalDouble(QStringLiteral("durationMS"));
    failure.failureReason = fields.optionalString(QStringLiteral("failureReason"));
    if (!fields.ok())
        return std::nullopt;
    return failure;
}
