#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <optional>

// A prompt's entry in the prompt library's library.json, and its prompt.json.
struct PromptMetadata
{
    QString slug;
    QString name;
    QString description;
    std::optional<QString> collection;
    QStringList tags;
    bool isFavourite = false;
    std::optional<QString> originSkillSlug;
    std::optional<QString> originRelativePath;
    // Hash of the body, set on every save.
    QString contentHash;
    QDateTime createdAt;
    QDateTime updatedAt;

    bool operator==(const PromptMetadata &other) const = default;

    QJsonObject toJson() const;
    // Only slug is required; absent or null keys default (name = slug, both
    // dates = the time of reading); a present value of the wrong type fails.
    static std::optional<PromptMetadata> fromJson(const QJsonObject &object);
};
