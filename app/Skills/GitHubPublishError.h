#pragma once

#include "Session/TandrelError.h"

// A publication the publisher refused or could not start.
class GitHubPublishError : public TandrelError
{
public:
    enum class Kind {
        missingPackageFiles,
        missingGitHubCLI,
        missingGitCLI,
        notPublished,
        invalidRepoName,
        invalidBranch
    };

    static GitHubPublishError missingPackageFiles()
    {
        return { Kind::missingPackageFiles, QStringLiteral("This skill package has no publishable files.") };
    }
    static GitHubPublishError missingGitHubCLI()
    {
        return { Kind::missingGitHubCLI,
            QStringLiteral("GitHub CLI (`gh`) is not available. Install and authenticate `gh` first.") };
    }
    static GitHubPublishError missingGitCLI()
    {
        return { Kind::missingGitCLI, QStringLiteral("Git is not available.") };
    }
    static GitHubPublishError notPublished()
    {
        return { Kind::notPublished,
            QStringLiteral("Publish this skill to GitHub before publishing updates.") };
    }
    // gh would read a name like "--help" as an option, and succeed.
    static GitHubPublishError invalidRepoName()
    {
        return { Kind::invalidRepoName,
            QStringLiteral(
                "Enter a repository name (or OWNER/NAME) of letters, digits, \".\", \"-\" and \"_\", "
                "not starting with \"-\" or \".\".") };
    }
    static GitHubPublishError invalidBranch(const QString &branch)
    {
        return { Kind::invalidBranch,
            QStringLiteral("The recorded branch \"%1\" is not a branch name Tandrel can push.").arg(branch) };
    }

    Kind kind() const { return m_kind; }
    bool operator==(const GitHubPublishError &other) const { return m_kind == other.m_kind; }

private:
    GitHubPublishError(Kind kind, const QString &description)
        : TandrelError(description)
        , m_kind(kind)
    {
    }

    Kind m_kind;
};
