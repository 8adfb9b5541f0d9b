#include "Library/SkillSyncTarget.h"

#include "Core/RecordFields.h"
#include "Core/TandrelJson.h"

#include <QJsonArray>

#include <algorithm>

QJsonObject SkillSyncTarget::toJson() const
{
    QJsonObject hashes;
    for (auto it = lastPushedHashes.constBegin(); it != lastPushedHashes.constEnd(); ++it)
        hashes.insert(it.key(), it.value());
    QStringList disabled(disabledSkillSlugs.cbegin(), disabledSkillSlugs.cend());
    std::sort(disabled.begin(), disabled.end());
    QJsonObject object{
        {QStringLiteral("id"), id.toString(QUuid::WithoutBraces).toUpper()},
        {QStringLiteral("label"), label},
        {QStringLiteral("path"), path},
        {QStringLiteral("enabled"), enabled},
        {QStringLiteral("lastPushedHashes"), hashes},
        {QStringLiteral("disabledSkillSlugs"), QJsonArray::fromStringList(disabled)},
    };
    if (lastSyncAt)
        object.insert(QStringLiteral("lastSyncAt"), TandrelJson::formatDate(*lastSyncAt));
    return object;
}

std::optional<SkillSyncTarget> SkillSyncTarget::fromJson(const QJsonObject &object)
{
    using namespace RecordFields;
    SkillSyncTarget target;
    QString idText;
    std::optional<bool> enabled;
    std::optional<QMap<QString, QString>> hashes;
    std::optional<QStringList> disabled;
    if (!readString(object, QStringLiteral("id"), idText) || !readString(object, QStringLiteral("label"), target.label)
        || !readString(object, QStringLiteral("path"), target.path)
        || !readOptionalBool(object, QStringLiteral("enabled"), enabled)
        || !readOptionalDate(object, QStringLiteral("lastSyncAt"), target.lastSyncAt)
        || !readOptionalStringMap(object, QStringLiteral("lastPushedHashes"), hashes)
        || !readOptionalStringList(object, QStringLiteral("disabledSkillSlugs"), disabled))
        return std::nullopt;
    target.id = QUuid::fromString(idText);
    if (idText.size() != 36 || target.id.isNull())
        return std::nullopt;
    target.enabled = enabled.value_or(true);
    target.lastPushedHashes = hashes.value_or(QMap<QString, QString>{});
    const QStringList slugs = disabled.value_or(QStringList{});
    target.disabledSkillSlugs = QSet<QString>(slugs.cbegin(), slugs.cend());
    return target;
}
