// A clone that checks out no file is not a review: git calls it a success, and
// the scan of nothing would show a clean "Pending" review of 0 files.
#include "Skills/SkillQuarantineError.h"
#include "Skills/SkillQuarantineStore.h"
#include "Support/GitServer.h"
#include "Support/TempLibrary.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <gtest/gtest.h>

using tandrel::test::GitServer;
using tandrel::test::TempLibrary;

namespace {

const QMap<QString, QByteArray> tidySkill {
    { "SKILL.md", "---\nname: tidy\ndescription: Keeps notes tidy\n---\n# Tidy\n" },
};

QString reposFolder(const GitServer &server)
{
    return server.home() + QStringLiteral("/repos/");
}

QStringList quarantineEntries()
{
    return QDir(SkillQuarantineStore::root()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
}

// The error of a call that must fail as nothing checked out.
QString nothingCheckedOut(const std::function<void()> &call)
{
    try {
        call();
    } catch (const SkillQuarantineError &error) {
        EXPECT_EQ(error.kind(), SkillQuarantineError::Kind::nothingCheckedOut) << error.description().toStdString();
        return error.description();
    } catch (const TandrelError &error) {
        ADD_FAILURE() << "another error: " << error.description().toStdString();
        return {};
    }
    ADD_FAILURE() << "a review of nothing was accepted";
    return {};
}

class EmptyCheckoutTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SkillQuarantineStore::setCommandTimeout(std::chrono::seconds(60));
        SkillQuarantineStore::setSilenceLimit(SkillQuarantineStore::defaultSilenceLimit);
    }

    GitServer server;
    TempLibrary library;
};

} // namespace

TEST_F(EmptyCheckoutTest, ACloneWithoutFilesIsAnErrorThatSaysWhy)
{
    // No commit at all.
    GitServer::git({ "init", "-q", reposFolder(server) + "empty" });
    // HEAD names a branch the repository does not have; its files are on "main" and "draft".
    server.commit("dangling", tidySkill);
    GitServer::git({ "-C", reposFolder(server) + "dangling", "branch", "draft" });
    GitServer::git({ "-C", reposFolder(server) + "dangling", "symbolic-ref", "HEAD", "refs/heads/release" });
    // A commit, but no file in it.
    GitServer::git({ "init", "-q", reposFolder(server) + "bare-commit" });
    GitServer::git({ "-C", reposFolder(server) + "bare-commit", "commit", "-q", "--allow-empty", "-m", "start" });
    server.start();

    const struct
    {
        const char *repository;
        QString error;
    } cases[] = {
        { "empty", "Nothing was checked out: the repository is empty (it has no commits)." },
        { "dangling",
            "Nothing was checked out: the repository's HEAD names the branch 'release', which it does not have "
            "(its branches: draft, main)." },
        { "bare-commit", "Nothing was checked out: the commit at the repository's HEAD holds no files." },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.repository);
        EXPECT_EQ(nothingCheckedOut([&] { SkillQuarantineStore::startReview(server.url(c.repository)); }), c.error);
        // No review, and no folder left in quarantine.
        EXPECT_TRUE(SkillQuarantineStore::loadReviews().isEmpty());
        EXPECT_TRUE(quarantineEntries().isEmpty() || quarantineEntries() == QStringList { "reviews.json" })
            << quarantineEntries().join(' ').toStdString();
    }
}

TEST_F(EmptyCheckoutTest, ARefreshThatChecksOutNothingKeepsTheReviewedCopy)
{
    const QString revision = server.commit("tidy", tidySkill);
    server.start();
    const ExternalSkillReview review = SkillQuarantineStore::startReview(server.url("tidy"));
    ASSERT_EQ(review.report.scannedFileCount, 1);
    SkillQuarantineStore::approveReview(review.id, QStringLiteral("read it"));

    GitServer::git({ "-C", reposFolder(server) + "tidy", "symbolic-ref", "HEAD", "refs/heads/gone" });
    EXPECT_EQ(nothingCheckedOut([&] { SkillQuarantineStore::refreshReview(review.id); }),
        "Nothing was checked out: the repository's HEAD names the branch 'gone', which it does not have "
        "(its branches: main).");

    const QList<ExternalSkillReview> reviews = SkillQuarantineStore::loadReviews();
    ASSERT_EQ(reviews.size(), 1);
    EXPECT_EQ(reviews[0].status, ExternalSkillReviewStatus::approved);
    EXPECT_EQ(reviews[0].resolvedRevision, revision);
    EXPECT_TRUE(QFileInfo::exists(review.packagePath + "/SKILL.md"));
    EXPECT_EQ(QDir(QFileInfo(review.packagePath).absolutePath()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
        QStringList { "repo" });
}

// A commit whose only entries git checks out as empty folders: a submodule
// (never fetched here), or an empty tree. Folders alone are nothing to review.
TEST_F(EmptyCheckoutTest, SubmoduleCheckoutWithoutFilesIsAnErrorThatSaysWhy)
{
    const QString other = server.commit("tidy", tidySkill);
    const QString submodule = reposFolder(server) + "submodule-only";
    GitServer::git({ "init", "-q", submodule });
    GitServer::git({ "-C", submodule, "update-index", "--add", "--cacheinfo", "160000," + other + ",vendor/lib" });
    GitServer::git({ "-C", submodule, "commit", "-q", "-m", "vendor" });
    const QString two = reposFolder(server) + "two-submodules";
    GitServer::git({ "init", "-q", two });
    GitServer::git({ "-C", two, "update-index", "--add", "--cacheinfo", "160000," + other + ",a/b/c" });
    GitServer::git({ "-C", two, "update-index", "--add", "--cacheinfo", "160000," + other + ",lib" });
    GitServer::git({ "-C", two, "commit", "-q", "-m", "vendor" });
    // A tree holding only an empty tree, nested.
    const QString folders = reposFolder(server) + "empty-folders";
    GitServer::git({ "init", "-q", folders });
    QProcess mktree;
    mktree.setWorkingDirectory(folders);
    const auto makeTree = [&](const QByteArray &listing) {
        mktree.start("git", { "mktree" });
        mktree.write(listing);
        mktree.closeWriteChannel();
        EXPECT_TRUE(mktree.waitForFinished(30000));
        return mktree.readAllStandardOutput().trimmed();
    };
    const QByteArray empty = makeTree("");
    const QByteArray inner = makeTree("040000 tree " + empty + "\tempty\n");
    const QByteArray outer = makeTree("040000 tree " + inner + "\tdocs\n");
    const QString commit = GitServer::git({ "-C", folders, "commit-tree", QString::fromLatin1(outer), "-m", "folders" });
    GitServer::git({ "-C", folders, "update-ref", "refs/heads/main", commit.trimmed() });
    GitServer::git({ "-C", folders, "symbolic-ref", "HEAD", "refs/heads/main" });
    server.start();

    const struct
    {
        const char *repository;
        QString error;
    } cases[] = {
        { "submodule-only",
            "Nothing was checked out: the commit at the repository's HEAD holds only submodules (vendor/lib), "
            "and submodules are not checked out." },
        { "two-submodules",
            "Nothing was checked out: the commit at the repository's HEAD holds only submodules (a/b/c, lib), "
            "and submodules are not checked out." },
        { "empty-folders", "Nothing was checked out: the commit at the repository's HEAD holds no files." },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.repository);
        EXPECT_EQ(nothingCheckedOut([&] { SkillQuarantineStore::startReview(server.url(c.repository)); }), c.error);
        EXPECT_TRUE(SkillQuarantineStore::loadReviews().isEmpty());
        EXPECT_TRUE(quarantineEntries().isEmpty() || quarantineEntries() == QStringList { "reviews.json" })
            << quarantineEntries().join(' ').toStdString();
    }

    // A submodule beside one real file is a review of that file.
    const ExternalSkillReview review = [&] {
        QFile file(submodule + "/SKILL.md");
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(tidySkill.value("SKILL.md"));
        file.close();
        GitServer::git({ "-C", submodule, "add", "SKILL.md" });
        GitServer::git({ "-C", submodule, "commit", "-q", "-m", "skill" });
        return SkillQuarantineStore::startReview(server.url("submodule-only"));
    }();
    EXPECT_EQ(review.report.scannedFileCount, 1);
    EXPECT_EQ(SkillQuarantineStore::loadReviews().size(), 1);
}
