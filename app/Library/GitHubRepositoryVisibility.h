#pragma once

#include <QList>
#include <QString>

#include <optional>

// Visibility chosen when a skill's repository was created; stored as "public" / "private".
enum class GitHubRepositoryVisibility { publicRepo, privateRepo };

QString rawValue(GitHubRepositoryVisibility visibility);
std::optional<GitHubRepositoryVisibility> gitHubRepositoryVisibilityFromRawValue(const QString &raw);
QList<GitHubRepositoryVisibility> allGitHubRepositoryVisibilities();
