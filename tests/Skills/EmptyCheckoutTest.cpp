// A clone that checks out no file is not a review: git calls it a success, and
// the scan of nothing would show a clean "Pending" review of 0 files.
#include "Skills/SkillQuarantineError.h"
#include "Skills/SkillQuarantineStore.h"
#include "Support/GitServer.h"
#include "Support/TempLibrary.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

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
