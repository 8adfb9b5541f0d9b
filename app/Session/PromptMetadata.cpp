#include "Session/PromptMetadata.h"

#include "Session/RecordFields.h"
#include "Session/TandrelJson.h"

#include <QJsonArray>

QJsonObject PromptMetadata::toJson() const
{
    QJsonObject object{
        {QStringLiteral("slug"), slug},
        {QStringLiteral("name"), name},
        {QStringLiteral("description"), description},
        {QStringLiteral("tags"), QJsonArray::fromStringList(tags)},
        {QStringLiteral("isFavourite"), isFavourite},
        {QStringLiteral("contentHash"), contentHash},
        {QStringLiteral("createdAt"), TandrelJson::formatDate(createdAt)},
        {QStringLiteral("updatedAt"), TandrelJson::formatDate(updatedAt)},
    };
    if (collection)
        object.insert(QStringLiteral("collection"), *collection);
    if (originSkillSlug)
        object.insert(QStringLiteral("originSkillSlug"), *originSkillSlug);
    if (originRelativePath)
        object.insert(QStringLiteral("originRelativePath"), *originRelativePath);
    return object;
}

std::optional<PromptMetadata> PromptMetadata::fromJson(const QJsonObject &object)
{
    using namespace RecordFields;
    const QDateTime now = QDateTime::currentDateTimeUtc();
    PromptMetadata meta;
    std::optional<QString> name, description, contentHash;
    std::optional<QStringList> tags;
    std::optional<bool> isFavourite;
    std::optional<QDateTime> createdAt, updatedAt;
    if (!readString(object, QStringLiteral("slug"), meta.slug)
        || !readOptionalString(object, QStringLiteral("name"), name)
        || !readOptionalString(object, QStringLiteral("description"), description)
        || !readOptionalString(object, QStringLiteral("collection"), meta.collection)
        || !readOptionalStringList(object, QStringLiteral("tags"), tags)
        || !readOptionalBool(object, QStringLiteral("isFavourite"), isFavourite)
        || !readOptionalString(object, QStringLiteral("originSkillSlug"), meta.originSkillSlug)
        || !readOptionalString(object, QStringLiteral("originRelativePath"), meta.originRelativePath)
        || !readOptionalString(object, QStringLiteral("contentHash"), contentHash)
        || !readOptionalDate(object, QStringLiteral("createdAt"), createdAt)
        || !readOptionalDate(object, QStringLiteral("updatedAt"), updatedAt))
        return std::nullopt;
    meta.name = name.value_or(meta.slug);
    meta.description = description.value_or(QString());
    meta.tags = tags.value_or(QStringList{});
    meta.isFavourite = isFavourite.value_or(false);
    meta.contentHash = contentHash.value_or(QString());
    meta.createdAt = createdAt.value_or(now);
    meta.updatedAt = updatedAt.value_or(now);
    return meta;
}
