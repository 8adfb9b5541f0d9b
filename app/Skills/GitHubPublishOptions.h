#pragma once

#include "Library/GitHubRepositoryVisibility.h"

#include <QString>

// What the publish sheet collected for a first publication.
struct GitHubPublishOptions
{
    QString repoName;
    QString description;
    GitHubRepositoryVisibility visibility = GitHubRepositoryVisibility::privateRepo;
    // Write README.md into the skill folder first when it has none.
    bool includeReadme = true;

    bool operator==(const GitHubPublishOptions &other) const = default;
};
