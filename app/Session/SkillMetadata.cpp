#include "Session/SkillMetadata.h"

#include "Session/RecordFields.h"
#include "Session/TandrelJson.h"

#include <QJsonArray>

QJsonObject SkillMetadata::toJson() const
{
    QJsonObject object{
        {QStringLiteral("slug"), slug},
        {QStringLiteral("name"), name},
        {QStringLiteral("description"), description},
        {QStringLiteral("tags"), QJsonArray::fromStringList(tags)},
        {QStringLiteral("isFavourite"), isFavourite},
        {QStringLiteral("contentHash"), contentHash},
        {QStringLiteral("packageHash"), packageHash},
        {QStringLiteral("isPackageRoot"), isPackageRoot},
        {QStringLiteral("createdAt"), TandrelJson::formatDate(createdAt)},
        {QStringLiteral("updatedAt"), TandrelJson::formatDate(updatedAt)},
    };
    const auto putText = [&](const char *key, const std::optional<QString> &value) {
        if (value)
            object.insert(QLatin1String(key), *value);
    };
    putText("collection", collection);
    putText("originSessionId", originSessionId);
    putText("originProjectId", originProjectId);
    putText("shortcut", shortcut);
    putText("sourceLabel", sourceLabel);
    putText("sourcePath", sourcePath);
    putText("sourceRelativePath", sourceRelativePath);
    putText("bundle", bundle);
    putText("bundleSubSlug", bundleSubSlug);
    if (githubPublication)
        object.insert(QStringLiteral("githubPublication"), githubPublication->toJson());
    return object;
}

std::optional<SkillMetadata> SkillMetadata::fromJson(const QJsonObject &object)
{
    using namespace RecordFields;
    const QDateTime now = QDateTime::currentDateTimeUtc();
    SkillMetadata meta;
    std::optional<QString> name, description, contentHash, packageHash;
    std::optional<QStringList> tags;
    std::optional<bool> isFavourite, isPackageRoot;
    std::optional<QDateTime> createdAt, updatedAt;
    if (!readString(object, QStringLiteral("slug"), meta.slug)
        || !readOptionalString(object, QStringLiteral("name"), name)
        || !readOptionalString(object, QStringLiteral("description"), description)
        || !readOptionalString(object, QStringLiteral("collection"), meta.collection)
        || !readOptionalStringList(object, QStringLiteral("tags"), tags)
        || !readOptionalBool(object, QStringLiteral("isFavourite"), isFavourite)
        || !readOptionalString(object, QStringLiteral("originSessionId"), meta.originSessionId)
        || !readOptionalString(object, QStringLiteral("originProjectId"), meta.originProjectId)
        || !readOptionalString(object, QStringLiteral("shortcut"), meta.shortcut)
        || !readOptionalString(object, QStringLiteral("contentHash"), contentHash)
        || !readOptionalString(object, QStringLiteral("packageHash"), packageHash)
        || !readOptionalString(object, QStringLiteral("sourceLabel"), meta.sourceLabel)
        || !readOptionalString(object, QStringLiteral("sourcePath"), meta.sourcePath)
        || !readOptionalString(object, QStringLiteral("sourceRelativePath"), meta.sourceRelativePath)
        || !readOptionalBool(object, QStringLiteral("isPackageRoot"), isPackageRoot)
        || !readOptionalDate(object, QStringLiteral("createdAt"), createdAt)
        || !readOptionalDate(object, QStringLiteral("updatedAt"), updatedAt)
        || !readOptionalString(object, QStringLiteral("bundle"), meta.bundle)
        || !readOptionalString(object, QStringLiteral("bundleSubSlug"), meta.bundleSubSlug))
        return std::nullopt;
    const QJsonValue publication = object.value(QStringLiteral("githubPublication"));
    if (publication.isObject()) {
        meta.githubPublication = GitHubPublication::fromJson(publication.toObject());
        if (!meta.githubPublication)
            return std::nullopt;
    } else if (!publication.isUndefined() && !publication.isNull()) {
        return std::nullopt;
    }
    meta.name = name.value_or(meta.slug);
    meta.description = description.value_or(QString());
    meta.tags = tags.value_or(QStringList{});
    meta.isFavourite = isFavourite.value_or(false);
    meta.contentHash = contentHash.value_or(QString());
    meta.packageHash = packageHash.value_or(meta.contentHash);
    meta.isPackageRoot = isPackageRoot.value_or(false);
    meta.createdAt = createdAt.value_or(now);
    meta.updatedAt = updatedAt.value_or(now);
    return meta;
}
