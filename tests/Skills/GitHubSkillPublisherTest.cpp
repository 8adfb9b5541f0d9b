#include "Skills/GitHubSkillPublisher.h"
#include "Core/TandrelError.h"
#include "Library/SkillStore.h"
#include "Library/SkillStoreError.h"
#include "Skills/GitHubPublishError.h"
#include "Support/FakeGitHubCli.h"
#include "Support/TempLibrary.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <thread>

using tandrel::test::FakeGitHubCli;

namespace {

void writeBytes(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

Skill saveSkill(
    const QString &slug, const QString &name = "PDF Tools", const QString &description = "Fill PDF forms")
{
    Skill skill;
    skill.metadata.slug = slug;
    skill.metadata.name = name;
    skill.metadata.description = description;
    skill.metadata.createdAt = QDateTime::currentDateTimeUtc();
    skill.metadata.updatedAt = skill.metadata.createdAt;
    skill.body = "---\nname: " + name + "\n---\nFill the form.\n";
    return SkillStore::save(skill);
}

GitHubPublishOptions options(const QString &repoName, bool includeReadme = true)
{
    return { repoName, QString(), GitHubRepositoryVisibility::privateRepo, includeReadme };
}

QStringList treeOf(const QString &bare)
{
    return FakeGitHubCli::git(bare, { "ls-tree", "-r", "--name-only", "main" })
        .split('\n', Qt::SkipEmptyParts);
}

std::optional<GitHubPublishError::Kind> publishErrorOf(const std::function<void()> &call)
{
    try {
        call();
    } catch (const GitHubPublishError &error) {
        return error.kind();
    }
    return std::nullopt;
}

class GitHubSkillPublisherTest : public ::testing::Test
{
protected:
    tandrel::test::TempLibrary library;
    FakeGitHubCli gh;
};

} // namespace

TEST_F(GitHubSkillPublisherTest, FirstPublicationCreatesTheRepositoryAndRecordsIt)
{
    const Skill skill = saveSkill("pdf-tools");
    const QString folder = SkillStore::skillFolder("pdf-tools");
    writeBytes(folder + "/docs/guide.md", "guide");
    writeBytes(folder + "/.env", "TOKEN=secret");
    writeBytes(folder + "/docs/skill.json", "{}");

    const GitHubPublishOptions chosen { "pdf-tools-skill", "  Fill forms ",
        GitHubRepositoryVisibility::publicRepo, true };
    const GitHubPublication result = GitHubSkillPublisher::publish(skill, chosen);

    const QString bare = gh.bareRepository("pdf-tools-skill");
    EXPECT_EQ(treeOf(bare), QStringList({ "README.md", "SKILL.md", "docs/guide.md" }));
    EXPECT_EQ(readAll(folder + "/README.md"),
        "# PDF Tools\n\nFill PDF forms\n\nSee `SKILL.md` for the skill instructions.");
    EXPECT_EQ(FakeGitHubCli::git(bare, { "log", "-1", "--format=%s", "main" }).trimmed(),
        "Publish PDF Tools via Tandrel");
    EXPECT_TRUE(gh.calls().contains("[repo][create][pdf-tools-skill][--public][--description][  Fill forms ]"
                                    "[--source][.][--remote][origin][--push]"))
        << gh.calls().join('\n').toStdString();
    EXPECT_EQ(result.repoURL, "https://github.com/tester/pdf-tools-skill");
    EXPECT_EQ(result.visibility, GitHubRepositoryVisibility::publicRepo);
    EXPECT_EQ(result.branch, "main");
    EXPECT_EQ(result.lastPublishedCommit, FakeGitHubCli::git(bare, { "rev-parse", "main" }).trimmed());
    EXPECT_EQ(result.lastPublishedPackageHash, SkillStore::packageHash(folder));
    EXPECT_EQ(SkillStore::loadSkill("pdf-tools")->metadata.githubPublication, result);
    // The README joined the stored hashes before the commit.
    EXPECT_EQ(SkillStore::loadSkill("pdf-tools")->metadata.packageHash, result.lastPublishedPackageHash);
}

TEST_F(GitHubSkillPublisherTest, TheSkillsGitFolderIsOwnerOnlyWhateverTheUmask)
{
    // The usual umask, under which git alone would leave .git readable by everyone.
    struct UsualUmask
    {
        mode_t previous = ::umask(022);
        ~UsualUmask() { ::umask(previous); }
    } umask;
    const Skill skill = saveSkill("pdf-tools");
    const QString folder = SkillStore::skillFolder("pdf-tools");
    GitHubSkillPublisher::publish(skill, options("pdf-tools-skill"));

    QStringList open;
    QDirIterator walk(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
        QDirIterator::Subdirectories);
    int gitEntries = 0;
    while (walk.hasNext()) {
        const QString path = walk.next();
        gitEntries += path.contains("/.git/");
        struct stat status
        {
        };
        if (::lstat(QFile::encodeName(path).constData(), &status) != 0 || (status.st_mode & 077) != 0)
            open << QString::asprintf("%s %o", qPrintable(path), status.st_mode & 07777);
    }
    EXPECT_GT(gitEntries, 10);
    EXPECT_EQ(open, QStringList());
}

TEST_F(GitHubSkillPublisherTest, ReadmeTextAndDescriptionFlag)
{
    const struct
    {
        QString slug, name, description, existingReadme;
        bool includeReadme;
        QString optionsDescription;
        std::optional<QByteArray> readme;
        bool passesDescription;
    } cases[] = {
        { "blank", "", "", "", true, " \n\t",
            QByteArray("# blank\n\nTandrel skill package.\n\nSee `SKILL.md` for the skill instructions."),
            false },
        { "spaces", "   ", "Does things", "", true, "Repo text",
            QByteArray("#    \n\nDoes things\n\nSee `SKILL.md` for the skill instructions."), true },
        { "kept", "Kept", "", "mine\n", true, "", QByteArray("mine\n"), false },
        { "none", "None", "", "", false, "", std::nullopt, false },
    };
    for (const auto &c : cases) {
        const Skill skill = saveSkill(c.slug, c.name, c.description);
        const QString folder = SkillStore::skillFolder(c.slug);
        if (!c.existingReadme.isEmpty())
            writeBytes(folder + "/README.md", c.existingReadme.toUtf8());
        GitHubPublishOptions chosen = options(c.slug + "-skill", c.includeReadme);
        chosen.description = c.optionsDescription;
        GitHubSkillPublisher::publish(skill, chosen);
        if (c.readme)
            EXPECT_EQ(readAll(folder + "/README.md"), *c.readme) << c.slug.toStdString();
        else
            EXPECT_FALSE(QFileInfo::exists(folder + "/README.md")) << c.slug.toStdString();
        const QString create = gh.calls().filter("[repo][create][" + c.slug + "-skill]").value(0);
        EXPECT_EQ(create.contains("[--description]"), c.passesDescription) << create.toStdString();
        const QString subject = FakeGitHubCli::git(
            gh.bareRepository(c.slug + "-skill"), { "log", "-1", "--format=%s", "main" });
        EXPECT_EQ(subject.chopped(1), "Publish " + (c.name.isEmpty() ? c.slug : c.name) + " via Tandrel");
    }
}

TEST_F(GitHubSkillPublisherTest, RepositoryNamesAreCheckedBeforeAnyCommand)
{
    const struct
    {
        QString name;
        bool valid;
    } cases[] = {
        { "pdf-tools-skill", true },
        { "octo/pdf_tools.v2", true },
        { "_private", true },
        { "", false },
        { "   ", false },
        { " pdf", false },
        { "--help", false },
        { "-x", false },
        { ".github", false },
        { "octo/-x", false },
        { "a/b/c", false },
        { "pdf tools", false },
        { "name;rm", false },
        { "naïve", false },
    };
    const Skill skill = saveSkill("named");
    for (const auto &c : cases) {
        EXPECT_EQ(GitHubSkillPublisher::isValidRepoName(c.name), c.valid) << c.name.toStdString();
        if (!c.valid) {
            EXPECT_EQ(publishErrorOf([&] { GitHubSkillPublisher::publish(skill, options(c.name)); }),
                GitHubPublishError::Kind::invalidRepoName)
                << c.name.toStdString();
        }
    }
    EXPECT_TRUE(gh.calls().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(SkillStore::skillFolder("named") + "/.git"));
    EXPECT_FALSE(QFileInfo::exists(SkillStore::skillFolder("named") + "/README.md"));
}

TEST_F(GitHubSkillPublisherTest, MissingToolsAreNamedBeforeTheFolderChanges)
{
    const Skill skill = saveSkill("tools");
    gh.hideGitHubCli();
    EXPECT_EQ(publishErrorOf([&] { GitHubSkillPublisher::publish(skill, options("tools-skill")); }),
        GitHubPublishError::Kind::missingGitHubCLI);
    gh.hideGit();
    EXPECT_EQ(publishErrorOf([&] { GitHubSkillPublisher::publish(skill, options("tools-skill")); }),
        GitHubPublishError::Kind::missingGitCLI);
    Skill published = skill;
    published.metadata.githubPublication = GitHubPublication { "x", GitHubRepositoryVisibility::privateRepo,
        {}, "h", QDateTime::currentDateTimeUtc(), "main" };
    EXPECT_EQ(publishErrorOf([&] { GitHubSkillPublisher::publishUpdate(published); }),
        GitHubPublishError::Kind::missingGitCLI);
    EXPECT_FALSE(QFileInfo::exists(SkillStore::skillFolder("tools") + "/.git"));
    EXPECT_FALSE(QFileInfo::exists(SkillStore::skillFolder("tools") + "/README.md"));
    EXPECT_EQ(GitHubPublishError::missingGitHubCLI().description(),
        "GitHub CLI (`gh`) is not available. Install and authenticate `gh` first.");
}

TEST_F(GitHubSkillPublisherTest, NothingPublishableAndNoRecordAreRefused)
{
    const Skill skill = saveSkill("empty");
    const QString folder = SkillStore::skillFolder("empty");
    QFile::remove(folder + "/SKILL.md");
    writeBytes(folder + "/.hidden/notes.md", "x");
    writeBytes(folder + "/sub/skill.json", "{}");
    EXPECT_EQ(publishErrorOf([&] { GitHubSkillPublisher::publish(skill, options("empty-skill", false)); }),
        GitHubPublishError::Kind::missingPackageFiles);
    EXPECT_FALSE(QFileInfo::exists(folder + "/.git"));

    EXPECT_EQ(publishErrorOf([&] { GitHubSkillPublisher::publishUpdate(skill); }),
        GitHubPublishError::Kind::notPublished);
    Skill dashed = skill;
    dashed.metadata.githubPublication = GitHubPublication { "x", GitHubRepositoryVisibility::privateRepo, {},
        "h", QDateTime::currentDateTimeUtc(), "--force" };
    EXPECT_EQ(publishErrorOf([&] { GitHubSkillPublisher::publishUpdate(dashed); }),
        GitHubPublishError::Kind::invalidBranch);
    EXPECT_TRUE(gh.calls().filter("[repo]").isEmpty());
}

TEST_F(GitHubSkillPublisherTest, ARepositoryGitHubCannotConfirmIsNeverRecorded)
{
    // The push happened, but without gh's word on the repository no typed name is stored.
    const struct
    {
        const char *slug;
        void (FakeGitHubCli::*fault)(bool);
    } cases[] = {
        { "unviewable", &FakeGitHubCli::setViewFails },
        { "quiet", &FakeGitHubCli::setViewPrintsNothing },
    };
    for (const auto &c : cases) {
        const QString slug = QString::fromLatin1(c.slug);
        const Skill skill = saveSkill(slug);
        (gh.*c.fault)(true);
        std::optional<GitHubPublishError::Kind> kind
            = publishErrorOf([&] { GitHubSkillPublisher::publish(skill, options(slug + "-skill")); });
        EXPECT_EQ(kind, GitHubPublishError::Kind::unconfirmedRepository) << c.slug;
        EXPECT_FALSE(SkillStore::loadSkill(slug)->metadata.githubPublication) << c.slug;
        EXPECT_FALSE(
            FakeGitHubCli::git(gh.bareRepository(slug + "-skill"), { "rev-parse", "main" }).isEmpty());

        // Once gh answers, publishing again records what it reports.
        (gh.*c.fault)(false);
        const GitHubPublication result = GitHubSkillPublisher::publish(skill, options(slug + "-skill"));
        EXPECT_EQ(result.repoURL, "https://github.com/tester/" + slug + "-skill");
        EXPECT_EQ(SkillStore::loadSkill(slug)->metadata.githubPublication, result);
    }
    try {
        gh.setViewFails(true);
        GitHubSkillPublisher::publish(saveSkill("told"), options("told-skill"));
        FAIL() << "an unconfirmed repository should be reported";
    } catch (const GitHubPublishError &error) {
        EXPECT_EQ(error.description(),
            "The skill was pushed, but GitHub did not confirm the repository \"told-skill\": HTTP 502: Bad "
            "Gateway (https://api.github.com/graphql). Nothing was recorded; publish again to record it.");
    }
}

TEST_F(GitHubSkillPublisherTest, ALinkedFolderIsNeverPublishedUnderAnotherName)
{
    // The first attempt made the private beta-skill and linked the folder, then failed.
    const Skill skill = saveSkill("linked");
    gh.setFailAfterCreate(true);
    const GitHubPublishOptions beta { "beta-skill", QString(), GitHubRepositoryVisibility::privateRepo,
        true };
    EXPECT_THROW(GitHubSkillPublisher::publish(skill, beta), DomainError);
    gh.setFailAfterCreate(false);
    const QString pushed = FakeGitHubCli::git(gh.bareRepository("beta-skill"), { "rev-parse", "main" });

    try {
        GitHubSkillPublisher::publish(
            skill, { "delta-skill", QString(), GitHubRepositoryVisibility::publicRepo, true });
        FAIL() << "another name should be refused";
    } catch (const GitHubPublishError &error) {
        EXPECT_EQ(error.kind(), GitHubPublishError::Kind::alreadyLinked);
        EXPECT_TRUE(error.description().startsWith("This skill is already linked to \"remotes/beta-skill\", "
                                                   "not \"delta-skill\"."))
            << error.description().toStdString();
    }
    EXPECT_FALSE(SkillStore::loadSkill("linked")->metadata.githubPublication);
    EXPECT_FALSE(QFileInfo::exists(gh.bareRepository("delta-skill")));
    EXPECT_EQ(FakeGitHubCli::git(gh.bareRepository("beta-skill"), { "rev-parse", "main" }), pushed);

    // The same repository again, typed as Public: the record says what GitHub has.
    const GitHubPublication result = GitHubSkillPublisher::publish(
        skill, { "beta-skill", QString(), GitHubRepositoryVisibility::publicRepo, true });
    EXPECT_EQ(result.repoURL, "https://github.com/tester/beta-skill");
    EXPECT_EQ(result.visibility, GitHubRepositoryVisibility::privateRepo);
    EXPECT_EQ(gh.calls().filter("[repo][create]").size(), 1);
    EXPECT_EQ(SkillStore::loadSkill("linked")->metadata.githubPublication, result);
}

TEST_F(GitHubSkillPublisherTest, ARepositoryMadeButNeverLinkedIsLinkedAndPushed)
{
    const Skill skill = saveSkill("unlinked");
    const QString folder = SkillStore::skillFolder("unlinked");
    gh.setFailBeforeRemote(true);
    const GitHubPublication result = GitHubSkillPublisher::publish(
        skill, { "gamma-skill", QString(), GitHubRepositoryVisibility::publicRepo, true });
    const QString bare = gh.bareRepository("gamma-skill");
    EXPECT_EQ(gh.calls().filter("[repo][create]").size(), 1);
    EXPECT_EQ(FakeGitHubCli::git(folder, { "config", "remote.origin.url" }).trimmed(),
        "https://github.com/tester/gamma-skill");
    EXPECT_EQ(result.lastPublishedCommit, FakeGitHubCli::git(bare, { "rev-parse", "main" }).trimmed());
    EXPECT_EQ(result.visibility, GitHubRepositoryVisibility::publicRepo);
    EXPECT_EQ(SkillStore::loadSkill("unlinked")->metadata.githubPublication, result);

    // A name taken by a repository that refuses the push: the create failure is
    // what the user reads, and the folder stays unlinked.
    const Skill other = saveSkill("taken");
    const QString takenFolder = SkillStore::skillFolder("taken");
    gh.setFailBeforeRemote(false);
    FakeGitHubCli::git(gh.remotes(), { "init", "-q", "--bare", "taken-skill.git" });
    QFile visibility(gh.bareRepository("taken-skill") + "/visibility");
    ASSERT_TRUE(visibility.open(QIODevice::WriteOnly));
    visibility.write("PRIVATE\n");
    visibility.close();
    QFile hook(gh.bareRepository("taken-skill") + "/hooks/pre-receive");
    ASSERT_TRUE(hook.open(QIODevice::WriteOnly));
    hook.write("#!/bin/sh\necho 'protected branch' >&2\nexit 1\n");
    hook.close();
    hook.setPermissions(hook.permissions() | QFileDevice::ExeOwner);
    try {
        GitHubSkillPublisher::publish(other, options("taken-skill"));
        FAIL() << "a refused push should fail";
    } catch (const DomainError &error) {
        EXPECT_EQ(error.description(), "GraphQL: Name already exists on this account (createRepository)\n");
    }
    EXPECT_TRUE(FakeGitHubCli::git(takenFolder, { "remote" }).trimmed().isEmpty());
    EXPECT_FALSE(SkillStore::loadSkill("taken")->metadata.githubPublication);
}

TEST_F(GitHubSkillPublisherTest, RetryAfterAHalfMadePublicationFinishesIt)
{
    const Skill skill = saveSkill("retry");
    gh.setFailAfterCreate(true);
    try {
        GitHubSkillPublisher::publish(skill, options("retry-skill"));
        FAIL() << "the create step should fail";
    } catch (const DomainError &error) {
        EXPECT_EQ(error.description(), "error connecting to api.github.com\n");
    }
    EXPECT_FALSE(SkillStore::loadSkill("retry")->metadata.githubPublication);

    gh.setFailAfterCreate(false);
    const GitHubPublication result = GitHubSkillPublisher::publish(skill, options("retry-skill"));
    EXPECT_EQ(gh.calls().filter("[repo][create]").size(), 1);
    EXPECT_EQ(result.lastPublishedCommit,
        FakeGitHubCli::git(gh.bareRepository("retry-skill"), { "rev-parse", "main" }).trimmed());
    EXPECT_EQ(SkillStore::loadSkill("retry")->metadata.githubPublication, result);
}

TEST_F(GitHubSkillPublisherTest, UpdatesPushChangesAndDeletions)
{
    const QString folder = SkillStore::skillFolder(saveSkill("upd").metadata.slug);
    writeBytes(folder + "/secret.txt", "password=hunter2");
    writeBytes(folder + "/docs/keep.md", "keep");
    GitHubSkillPublisher::publish(*SkillStore::loadSkill("upd"), options("upd-skill"));
    const QString bare = gh.bareRepository("upd-skill");
    ASSERT_TRUE(treeOf(bare).contains("secret.txt"));

    QFile::remove(folder + "/secret.txt");
    writeBytes(folder + "/docs/new.md", "new");
    const GitHubPublication updated = GitHubSkillPublisher::publishUpdate(*SkillStore::loadSkill("upd"));
    EXPECT_EQ(treeOf(bare), QStringList({ "README.md", "SKILL.md", "docs/keep.md", "docs/new.md" }));
    EXPECT_EQ(FakeGitHubCli::git(bare, { "log", "-1", "--format=%s", "main" }).trimmed(),
        "Update PDF Tools via Tandrel");
    EXPECT_EQ(updated.lastPublishedCommit, FakeGitHubCli::git(bare, { "rev-parse", "main" }).trimmed());
    EXPECT_EQ(updated.repoURL, "https://github.com/tester/upd-skill");
    EXPECT_EQ(SkillStore::loadSkill("upd")->metadata.githubPublication, updated);

    // Nothing changed: no commit, still a push and a fresh record.
    const QString commits = FakeGitHubCli::git(bare, { "rev-list", "--count", "main" });
    const GitHubPublication again = GitHubSkillPublisher::publishUpdate(*SkillStore::loadSkill("upd"));
    EXPECT_EQ(FakeGitHubCli::git(bare, { "rev-list", "--count", "main" }), commits);
    EXPECT_EQ(again.lastPublishedCommit, updated.lastPublishedCommit);
    EXPECT_GE(again.lastPublishedAt, updated.lastPublishedAt);
    EXPECT_EQ(SkillStore::loadSkill("upd")->metadata.githubPublication, again);
}

TEST_F(GitHubSkillPublisherTest, PublishableFiles)
{
    const QString folder = SkillStore::skillFolder(saveSkill("files").metadata.slug);
    writeBytes(folder + "/docs/guide.md", "g");
    writeBytes(folder + "/docs/skill.json", "{}");
    writeBytes(folder + "/.hidden/inside.md", "h");
    writeBytes(folder + "/docs/*.md", "a name, not a pattern");
    QDir().mkpath(folder + "/empty");
    writeBytes(library.tempPath() + "/outside.md", "o");
    QFile::link(folder + "/docs/guide.md", folder + "/guide-link.md");
    QFile::link(library.tempPath() + "/outside.md", folder + "/outside-link.md");
    EXPECT_EQ(GitHubSkillPublisher::publishableRelativePaths(*SkillStore::loadSkill("files")),
        QStringList({ "SKILL.md", "docs/*.md", "docs/guide.md", "docs/guide.md" }));
    Skill missing;
    missing.metadata.slug = "missing";
    EXPECT_TRUE(GitHubSkillPublisher::publishableRelativePaths(missing).isEmpty());
}

TEST_F(GitHubSkillPublisherTest, IndexWritesRacingSavesLoseNothing)
{
    const Skill published = saveSkill("racer");
    const GitHubPublication record { "r", GitHubRepositoryVisibility::privateRepo, {}, "h",
        QDateTime::currentDateTimeUtc(), "main" };
    std::thread writer([&] {
        for (int i = 0; i < 60; ++i) {
            SkillStore::updateGitHubPublication("racer", record);
            SkillStore::refreshHashes("racer");
        }
    });
    for (int i = 0; i < 40; ++i)
        saveSkill(QString("saved-%1").arg(i));
    writer.join();
    const SkillLibrary index = SkillStore::loadLibrary();
    EXPECT_EQ(index.skills.size(), 41);
    EXPECT_TRUE(SkillStore::loadSkill("racer")->metadata.githubPublication);
}

TEST_F(GitHubSkillPublisherTest, ADamagedIndexRefusesPublishingBeforeAnythingIsPushed)
{
    const Skill skill = saveSkill("damaged");
    const GitHubPublication first = GitHubSkillPublisher::publish(skill, options("damaged-skill"));
    const QString bare = gh.bareRepository("damaged-skill");
    const QString pushed = FakeGitHubCli::git(bare, { "rev-parse", "main" }).trimmed();
    const Skill fresh = saveSkill("fresh");
    Skill published = *SkillStore::loadSkill("damaged");
    writeBytes(SkillStore::skillFolder("damaged") + "/notes.md", "changed");

    const QString index = QDir(SkillStore::skillsRoot()).filePath("library.json");
    writeBytes(index, "{ not json");
    const auto storeErrorOf = [](const std::function<void()> &call) -> std::optional<SkillStoreError::Case> {
        try {
            call();
        } catch (const SkillStoreError &error) {
            return error.errorCase();
        }
        return std::nullopt;
    };
    EXPECT_EQ(storeErrorOf([&] { GitHubSkillPublisher::publish(fresh, options("fresh-skill")); }),
        SkillStoreError::Case::unreadableIndex);
    EXPECT_FALSE(QFileInfo::exists(SkillStore::skillFolder("fresh") + "/.git"));
    EXPECT_TRUE(gh.calls().filter("fresh-skill").isEmpty());

    EXPECT_EQ(storeErrorOf([&] { GitHubSkillPublisher::publishUpdate(published); }),
        SkillStoreError::Case::unreadableIndex);
    EXPECT_EQ(FakeGitHubCli::git(bare, { "rev-parse", "main" }).trimmed(), pushed);

    // Recording a publication over the damaged index fails loudly and leaves it as it was.
    EXPECT_EQ(storeErrorOf([&] { SkillStore::updateGitHubPublication("damaged", first); }),
        SkillStoreError::Case::unreadableIndex);
    EXPECT_EQ(readAll(index), "{ not json");
}
