#include "Library/ReviewBriefDraftRecovery.h"

#include "Core/TandrelJson.h"

#include <QJsonValue>

QJsonObject ReviewBriefDraftRecovery::toJson() const
{
    return QJsonObject { { QStringLiteral("schema"), static_cast<double>(schema) },
        { QStringLiteral("recoveredAt"), TandrelJson::formatDate(recoveredAt) },
        { QStringLiteral("sessionID"), sessionID }, { QStringLiteral("text"), text } };
}

std::optional<ReviewBriefDraftRecovery> ReviewBriefDraftRecovery::fromJson(const QJsonObject &object)
{
    if (object.value(QStringLiteral("schema")).toDouble() != 1.0)
        return std::nullopt;
    const std::optional<QDateTime> recoveredAt
        = TandrelJson::dateField(object, QStringLiteral("recoveredAt"));
    const QJsonValue sessionID = object.value(QStringLiteral("sessionID"));
    const QJsonValue text = object.value(QStringLiteral("text"));
    if (!recoveredAt || !sessionID.isString() || !text.isString())
        return std::nullopt;
    ReviewBriefDraftRecovery recovery;
    recovery.recoveredAt = *recoveredAt;
    recovery.sessionID = sessionID.toString();
    recovery.text = text.toString();
    return recovery;
}
