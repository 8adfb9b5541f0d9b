#include "Library/SkillDraftRecovery.h"

#include "Core/TandrelJson.h"

#include <QJsonValue>

QJsonObject SkillDraftRecovery::toJson() const
{
    QJsonObject object { { QStringLiteral("schema"), static_cast<double>(schema) },
        { QStringLiteral("recoveredAt"), TandrelJson::formatDate(recoveredAt) },
        { QStringLiteral("metadata"), skill.metadata.toJson() }, { QStringLiteral("body"), skill.body },
        { QStringLiteral("skillEdited"), skillEdited } };
    if (file) {
        object.insert(QStringLiteral("file"),
            QJsonObject { { QStringLiteral("relativePath"), file->relativePath },
                { QStringLiteral("text"), file->text } });
    }
    return object;
}

std::optional<SkillDraftRecovery> SkillDraftRecovery::fromJson(const QJsonObject &object)
{
    SkillDraftRecovery recovery;
    if (object.value(QStringLiteral("schema")).toDouble() != 1.0)
        return std::nullopt;
    const std::optional<QDateTime> recoveredAt
        = TandrelJson::dateField(object, QStringLiteral("recoveredAt"));
    const std::optional<SkillMetadata> metadata
        = SkillMetadata::fromJson(object.value(QStringLiteral("metadata")).toObject());
    const QJsonValue body = object.value(QStringLiteral("body"));
    if (!recoveredAt || !metadata || !body.isString())
        return std::nullopt;
    recovery.recoveredAt = *recoveredAt;
    recovery.skill = { *metadata, body.toString() };
    recovery.skillEdited = object.value(QStringLiteral("skillEdited")).toBool();
    const QJsonValue file = object.value(QStringLiteral("file"));
    if (file.isObject()) {
        const QJsonValue path = file.toObject().value(QStringLiteral("relativePath"));
        const QJsonValue text = file.toObject().value(QStringLiteral("text"));
        if (!path.isString() || !text.isString())
            return std::nullopt;
        recovery.file = FileDraft { path.toString(), text.toString() };
    } else if (!file.isUndefined() && !file.isNull()) {
        return std::nullopt;
    }
    return recovery;
}
