#include "Library/GitHubPublication.h"

#include "Core/RecordFields.h"
#include "Core/TandrelJson.h"

QString rawValue(GitHubRepositoryVisibility visibility)
{
    return visibility == GitHubRepositoryVisibility::publicRepo ? QStringLiteral("public")
                                                                : QStringLiteral("private");
}

QList<GitHubRepositoryVisibility> allGitHubRepositoryVisibilities()
{
    return {GitHubRepositoryVisibility::publicRepo, GitHubRepositoryVisibility::privateRepo};
}

std::optional<GitHubRepositoryVisibility> gitHubRepositoryVisibilityFromRawValue(const QString &raw)
{
    for (const auto visibility : allGitHubRepositoryVisibilities()) {
        if (rawValue(visibility) == raw)
            return visibility;
    }
    return std::nullopt;
}

QJsonObject GitHubPublication::toJson() const
{
    QJsonObject object{
        {QStringLiteral("repoURL"), repoURL},
        {QStringLiteral("visibility"), rawValue(visibility)},
        {QStringLiteral("lastPublishedPackageHash"), lastPublishedPackageHash},
        {QStringLiteral("lastPublishedAt"), TandrelJson::formatDate(lastPublishedAt)},
        {QStringLiteral("branch"), branch},
    };
    if (lastPublishedCommit)
        object.insert(QStringLiteral("lastPublishedCommit"), *lastPublishedCommit);
    return object;
}

std::optional<GitHubPublication> GitHubPublication::fromJson(const QJsonObject &object)
{
    using namespace RecordFields;
    GitHubPublication publication;
    QString visibilityText;
    if (!readString(object, QStringLiteral("repoURL"), publication.repoURL)
        || !readString(object, QStringLiteral("visibility"), visibilityText)
        || !readOptionalString(object, QStringLiteral("lastPublishedCommit"), publication.lastPublishedCommit)
        || !readString(object, QStringLiteral("lastPublishedPackageHash"), publication.lastPublishedPackageHash)
        || !readDate(object, QStringLiteral("lastPublishedAt"), publication.lastPublishedAt)
        || !readString(object, QStringLiteral("branch"), publication.branch))
        return std::nullopt;
    const auto visibility = gitHubRepositoryVisibilityFromRawValue(visibilityText);
    if (!visibility)
        return std::nullopt;
    publication.visibility = *visibility;
    return publication;
}
