#pragma once

#include "Library/GitHubRepositoryVisibility.h"

#include <QDateTime>
#include <QJsonObject>
#include <QString>

#include <optional>

// Where and when a skill was last published as a GitHub repository.
struct GitHubPublication
{
    QString repoURL;
    GitHubRepositoryVisibility visibility = GitHubRepositoryVisibility::privateRepo;
    std::optional<QString> lastPublishedCommit;
    QString lastPublishedPackageHash;
    QDateTime lastPublishedAt;
    QString branch;

    bool operator==(const GitHubPublication &other) const = default;

    QJsonObject toJson() const;
    // Strict: every key but lastPublishedCommit is required.
    static std::optional<GitHubPublication> fromJson(const QJsonObject &object);
};
