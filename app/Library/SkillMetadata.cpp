#include "Library/SkillMetadata.h"

#include "Core/RecordFields.h"
#include "Library/LibraryEntryFields.h"

QJsonObject SkillMetadata::toJson() const
{
    QJsonObject object = LibraryEntryFields::toJson(*this);
    object.insert(QStringLiteral("packageHash"), packageHash);
    object.insert(QStringLiteral("isPackageRoot"), isPackageRoot);
    const auto putText = [&](const char *key, const std::optional<QString> &value) {
        RecordFields::insertOptional(object, QLatin1String(key), value);
    };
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
    SkillMetadata meta;
    std::optional<QString> packageHash;
    std::optional<bool> isPackageRoot;
    if (!LibraryEntryFields::read(object, meta)
        || !readOptionalString(object, QStringLiteral("originSessionId"), meta.originSessionId)
        || !readOptionalString(object, QStringLiteral("originProjectId"), meta.originProjectId)
        || !readOptionalString(object, QStringLiteral("shortcut"), meta.shortcut)
        || !readOptionalString(object, QStringLiteral("packageHash"), packageHash)
        || !readOptionalString(object, QStringLiteral("sourceLabel"), meta.sourceLabel)
        || !readOptionalString(object, QStringLiteral("sourcePath"), meta.sourcePath)
        || !readOptionalString(object, QStringLiteral("sourceRelativePath"), meta.sourceRelativePath)
        || !readOptionalBool(object, QStringLiteral("isPackageRoot"), isPackageRoot)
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
    meta.packageHash = packageHash.value_or(meta.contentHash);
    meta.isPackageRoot = isPackageRoot.value_or(false);
    return meta;
}
