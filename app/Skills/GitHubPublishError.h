#pragma once

#include "Core/TandrelError.h"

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
        invalidBranch,
        alreadyLinked,
        unconfirmedRepository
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

    // The folder's origin names another repository than the one chosen: pushing
    // there and recording the chosen name would record what did not happen.
    static GitHubPublishError alreadyLinked(const QString &linked, const QString &chosen)
    {
        return { Kind::alreadyLinked,
            QStringLiteral("This skill is already linked to \"%1\", not \"%2\". Publish it under that "
                           "name, or remove the folder's \"origin\" remote first.")
                .arg(linked, chosen) };
    }
    // After the push, gh could not say what the repository is: nothing is recorded.
    static GitHubPublishError unconfirmedRepository(const QString &name, const QString &reason)
    {
        const QString why = reason.trimmed();
        return { Kind::unconfirmedRepository,
            QStringLiteral("The skill was pushed, but GitHub did not confirm the repository \"%1\"%2. "
                           "Nothing was recorded; publish again to record it.")
                .arg(name, why.isEmpty() ? QString() : QStringLiteral(": ") + why) };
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
