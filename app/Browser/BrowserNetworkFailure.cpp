#include "Browser/BrowserNetworkFailure.h"

#include "Core/RecordFields.h"

using RecordFields::insertOptional;

QJsonObject BrowserNetworkFailure::toJson() const
{
    QJsonObject object { { QStringLiteral("timestamp"), timestamp }, { QStringLiteral("method"), method } };
    insertOptional(object, QStringLiteral("url"), url);
    insertOptional(object, QStringLiteral("status"), status);
    insertOptional(object, QStringLiteral("resourceType"), resourceType);
    insertOptional(object, QStringLiteral("durationMS"), durationMS);
    insertOptional(object, QStringLiteral("failureReason"), failureReason);
    return object;
}

std::optional<BrowserNetworkFailure> BrowserNetworkFailure::fromJson(const QJsonObject &object)
{
    using namespace RecordFields;
    BrowserNetworkFailure failure;
    if (!readDouble(object, QStringLiteral("timestamp"), failure.timestamp)
        || !readString(object, QStringLiteral("method"), failure.method)
        || !readOptionalString(object, QStringLiteral("url"), failure.url)
        || !readOptionalInteger(object, QStringLiteral("status"), failure.status)
        || !readOptionalString(object, QStringLiteral("resourceType"), failure.resourceType)
        || !readOptionalDouble(object, QStringLiteral("durationMS"), failure.durationMS)
        || !readOptionalString(object, QStringLiteral("failureReason"), failure.failureReason))
        return std::nullopt;
    return failure;
}
