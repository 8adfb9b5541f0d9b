#pragma once

#include "Library/GitHubPublication.h"

#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <optional>

// One skill's metadata: the content of its skill.json and its entry in the
// vault's library.json.
struct SkillMetadata
{
    QString slug;
    QString name;
    QString description;
    std::optional<QString> collection;
    QStringList tags;
    bool isFavourite = false;
    std::optional<QString> originSessionId;
    std::optional<QString> originProjectId;
    std::optional<QString> shortcut;
    // "sha256:" + 64 lower-case hex digits; set by the store only.
    QString contentHash;
    QString packageHash;
    std::optional<QString> sourceLabel;
    std::optional<QString> sourcePath;
    std::optional<QString> sourceRelativePath;
    bool isPackageRoot = false;
    QDateTime createdAt;
    QDateTime updatedAt;
    std::optional<QString> bundle;
    std::optional<QString> bundleSubSlug;
    std::optional<GitHubPublication> githubPublication;

    bool operator==(const SkillMetadata &other) const = default;

    QJsonObject toJson() const;
    // Only slug is required; every other key defaults when absent or null
    // (name = slug, packageHash = contentHash, both dates = the time of reading),
    // but a present value of the wrong type fails the record.
    static std::optional<SkillMetadata> fromJson(const QJsonObject &object);
};
