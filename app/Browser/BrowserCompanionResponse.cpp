#include "Browser/BrowserCompanionResponse.h"

QJsonObject BrowserCompanionResponse::toJson() const
{
    QJsonObject object { { QStringLiteral("accepted"), accepted } };
    if (sessionID)
        object.insert(QStringLiteral("sessionID"), *sessionID);
    if (message)
        object.insert(QStringLiteral("message"), *message);
    if (recordingActive)
        object.insert(QStringLiteral("recordingActive"), *recordingActive);
    return object;
}

std::optional<BrowserCompanionResponse> BrowserCompanionResponse::fromJson(const QJsonObject &object)
{
    if (!object.value(QStringLiteral("accepted")).isBool())
        return std::nullopt;
    BrowserCompanionResponse response;
    response.accepted = object.value(QStringLiteral("accepted")).toBool();
    if (object.value(QStringLiteral("sessionID")).isString())
        response.sessionID = object.value(QStringLiteral("sessionID")).toString();
    if (object.value(QStringLiteral("message")).isString())
        response.message = object.value(QStringLiteral("message")).toString();
    if (object.value(QStringLiteral("recordingActive")).isBool())
        response.recordingActive = object.value(QStringLiteral("recordingActive")).toBool();
    return response;
}
