#include "Library/PromptDraftRecovery.h"

#include "Core/TandrelJson.h"

#include <QJsonValue>

QJsonObject PromptDraftRecovery::toJson() const
{
    return QJsonObject { { QStringLiteral("schema"), static_cast<double>(schema) },
        { QStringLiteral("recoveredAt"), TandrelJson::formatDate(recoveredAt) },
        { QStringLiteral("metadata"), prompt.metadata.toJson() }, { QStringLiteral("body"), prompt.body } };
}

std::optional<PromptDraftRecovery> PromptDraftRecovery::fromJson(const QJsonObject &object)
{
    if (object.value(QStringLiteral("schema")).toDouble() != 1.0)
        return std::nullopt;
    const std::optional<QDateTime> recoveredAt
        = TandrelJson::dateField(object, QStringLiteral("recoveredAt"));
    const std::optional<PromptMetadata> metadata
        = PromptMetadata::fromJson(object.value(QStringLiteral("metadata")).toObject());
    const QJsonValue body = object.value(QStringLiteral("body"));
    if (!recoveredAt || !metadata || !body.isString())
        return std::nullopt;
    PromptDraftRecovery recovery;
    recovery.recoveredAt = *recoveredAt;
    recovery.prompt = { *metadata, body.toString() };
    return recovery;
}
