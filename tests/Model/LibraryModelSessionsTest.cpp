#include "Core/TandrelError.h"
#include "Documents/SOPDocument.h"
#include "LibraryModelFixture.h"
#include "Support/OwnCondition.h"

#include <QFile>
#include <QFileInfo>

using tandrel::test::LibraryModelFixture;
using tandrel::test::SignalLog;
using tandrel::test::UndeletableFile;

namespace {

SOPDocument sopFor(const QString &sessionID)
{
    SOPDocument document;
    document.sessionID = sessionID;
    document.title = QStringLiteral("Unsaved title");
    document.createdAt = QDateTime::fromSecsSinceEpoch(1000, Qt::UTC);
    document.updatedAt = QDateTime::fromSecsSinceEpoch(2000, Qt::UTC);
    return document;
}

} // namespace

using LibraryModelSessions = LibraryModelFixture;

TEST_F(LibraryModelSessions, RenameRewritesTheNameAndReloads)
{
    writeSession("s1");
    auto model = makeModel();
    SignalLog log(*model);
    EXPECT_TRUE(model->renameSession("s1", "  Onboarding  "));
    EXPECT_EQ(model->sessions().at(0).name, QStringLiteral("Onboarding"));
    EXPECT_EQ(log.text(), SignalLog::text(SignalLog::fullReload()));
    EXPECT_TRUE(model->renameSession("s1", "   "));
    EXPECT_FALSE(model->sessions().at(0).name.has_value()) << "a blank name removes the custom name";
}

TEST_F(LibraryModelSessions, RenameFailureIsReportedAndTheNextSuccessClearsIt)
{
    writeSession("s1");
    auto model = makeModel();
    EXPECT_FALSE(model->renameSession("missing", "x"));
    ASSERT_TRUE(model->lastError().has_value());
    EXPECT_FALSE(model->renameSession("..", "x"));
    EXPECT_TRUE(model->lastError().has_value());
    EXPECT_TRUE(model->renameSession("s1", "ok"));
    EXPECT_FALSE(model->lastError().has_value()) << "an older failure never reads as this rename's";
}

TEST_F(LibraryModelSessions, RenameRefusedWhileTransferringOrWithUnsavedEdits)
{
    writeSession("s1");
    auto model = makeModel();
    ASSERT_TRUE(model->beginRecordingTransfer());
    EXPECT_FALSE(model->renameSession("s1", "x"));
    model->endRecordingTransfer();
    registerFailingEditor();
    EXPECT_FALSE(model->renameSession("s1", "x"));
    EXPECT_EQ(recoveryCalls, 1);
    EXPECT_FALSE(SessionStore::loadSession(SessionStore::folderFor("s1")).name.has_value());
}

TEST_F(LibraryModelSessions, DeleteRemovesTheFolderUnlinksStepsAndClearsTheSelection)
{
    writeSession("doomed");
    writeSession("other");
    writeProject("p1", 100, { step("a", "doomed", ProjectStepStatus::complete), step("b", "other") });
    writeProject("p2", 200, { step("c", "doomed", ProjectStepStatus::draft) });
    writeProject("p3", 300, { step("d", "other", ProjectStepStatus::complete) });
    auto model = makeModel();
    ASSERT_TRUE(model->navigate(LibrarySelection::session("doomed")));
    model->setLastError(QStringLiteral("stale"));

    EXPECT_TRUE(model->deleteSession("doomed"));
    EXPECT_FALSE(QFileInfo::exists(SessionStore::folderFor("doomed")));
    EXPECT_FALSE(model->selection().has_value());
    EXPECT_FALSE(model->lastError().has_value());
    EXPECT_EQ(ids(model->sessions()), QStringList { "other" });

    const Project p1 = *ProjectStore::loadProject("p1");
    EXPECT_FALSE(p1.steps[0].sessionId.has_value());
    EXPECT_EQ(p1.steps[0].status, ProjectStepStatus::notStarted);
    EXPECT_EQ(p1.steps[1].sessionId, QStringLiteral("other"));
    EXPECT_GT(p1.updatedAt, at(100));
    EXPECT_EQ(ProjectStore::loadProject("p2")->steps[0].status, ProjectStepStatus::notStarted);
    EXPECT_EQ(ProjectStore::loadProject("p3")->updatedAt, at(300)) << "an untouched project is not rewritten";
}

TEST_F(LibraryModelSessions, DeletingAnotherRecordingKeepsTheSelection)
{
    writeSession("a");
    writeSession("b");
    auto model = makeModel();
    ASSERT_TRUE(model->navigate(LibrarySelection::session("a")));
    EXPECT_TRUE(model->deleteSession("b"));
    EXPECT_EQ(model->selection(), LibrarySelection::session("a"));
}

TEST_F(LibraryModelSessions, DeletingARecordingWithoutAFolderSucceeds)
{
    writeProject("p", 100, { step("s", "ghost", ProjectStepStatus::draft) });
    auto model = makeModel();
    ASSERT_TRUE(model->navigate(LibrarySelection::session("ghost")));
    EXPECT_TRUE(model->deleteSession("ghost"));
    EXPECT_FALSE(model->selection().has_value());
    EXPECT_FALSE(ProjectStore::loadProject("p")->steps[0].sessionId.has_value());
}

TEST_F(LibraryModelSessions, UnsafeIdsNeverReachARecursiveDelete)
{
    writeSession("keep");
    auto model = makeModel();
    for (const QString &id :
        { QString(), QStringLiteral("."), QStringLiteral(".."), QStringLiteral("../sessions") }) {
        EXPECT_FALSE(model->deleteSession(id)) << id.toStdString();
        EXPECT_TRUE(model->lastError().has_value());
    }
    EXPECT_TRUE(QFileInfo::exists(SessionStore::folderFor("keep")));
    EXPECT_TRUE(QFileInfo::exists(SessionStore::sessionsRoot()));
}

TEST_F(LibraryModelSessions, DeleteRefusedWhileTransferringOrWithUnsavedEdits)
{
    writeSession("s1");
    auto model = makeModel();
    ASSERT_TRUE(model->beginRecordingTransfer());
    model->setLastError(QStringLiteral("stale"));
    EXPECT_FALSE(model->deleteSession("s1"));
    EXPECT_FALSE(model->lastError().has_value());
    model->endRecordingTransfer();

    registerFailingEditor();
    EXPECT_FALSE(model->deleteSession("s1"));
    EXPECT_FALSE(model->lastError().has_value());
    EXPECT_TRUE(QFileInfo::exists(SessionStore::folderFor("s1")));
}

TEST_F(LibraryModelSessions, DeletingAnSOPRemovesItsRecoveryCopyAfterTheFolder)
{
    writeSession("sop1", SessionKind::sop);
    SOPRecoveryStore store(recoveryRoot());
    ASSERT_TRUE(store.protectCurrentDocument(sopFor("sop1"), "sop1").isProtected());
    auto model = makeModel();
    EXPECT_TRUE(model->deleteSession("sop1"));
    EXPECT_FALSE(QFileInfo::exists(store.fileURL("sop1")));
    EXPECT_FALSE(QFileInfo::exists(SessionStore::folderFor("sop1")));
}

TEST_F(LibraryModelSessions, TheRecoveryCopyGoesOnlyAfterTheFolder)
{
    writeSession("sop1", SessionKind::sop);
    bool folderWasGone = false;
    SOPRecoveryStore observing(recoveryRoot(), SOPRecoveryFileManager::standard(), [&](const QString &path) {
        folderWasGone = !QFileInfo::exists(SessionStore::folderFor("sop1"));
        QFile::remove(path);
    });
    ASSERT_TRUE(observing.protectCurrentDocument(sopFor("sop1"), "sop1").isProtected());
    auto model = makeModel(observing);
    EXPECT_TRUE(model->deleteSession("sop1"));
    EXPECT_TRUE(folderWasGone);
}

TEST_F(LibraryModelSessions, AFailedFolderDeleteKeepsTheRecoveryCopy)
{
    const Session session = writeSession("sop1", SessionKind::sop);
    writeProject("p", 100, { step("s", "sop1", ProjectStepStatus::draft) });
    UndeletableFile pinned(session.folder + QStringLiteral("/meta.json"));
    if (!pinned.active())
        TANDREL_CONDITION_NOT_MADE("cannot make a file undeletable here");

    SOPRecoveryStore store(recoveryRoot());
    ASSERT_TRUE(store.protectCurrentDocument(sopFor("sop1"), "sop1").isProtected());
    auto model = makeModel();
    ASSERT_TRUE(model->navigate(LibrarySelection::session("sop1")));

    EXPECT_FALSE(model->deleteSession("sop1"));
    EXPECT_TRUE(model->lastError().has_value());
    EXPECT_TRUE(QFileInfo::exists(store.fileURL("sop1"))) << "the only copy of unsaved edits stays";
    EXPECT_EQ(store.readEnvelope("sop1")->document, sopFor("sop1"));
    EXPECT_EQ(ProjectStore::loadProject("p")->steps[0].sessionId, QStringLiteral("sop1"));
    EXPECT_EQ(model->selection(), LibrarySelection::session("sop1"));
}

TEST_F(LibraryModelSessions, ARecoveryCopyThatCannotBeRemovedDoesNotUndoTheDelete)
{
    writeSession("sop1", SessionKind::sop);
    int removals = 0;
    SOPRecoveryStore failing(recoveryRoot(), SOPRecoveryFileManager::standard(), [&](const QString &) {
        ++removals;
        throw FileError(QStringLiteral("x"), QStringLiteral("busy"));
    });
    ASSERT_TRUE(failing.protectCurrentDocument(sopFor("sop1"), "sop1").isProtected());
    auto model = makeModel(failing);
    EXPECT_TRUE(model->deleteSession("sop1"));
    EXPECT_EQ(removals, 1);
    EXPECT_FALSE(QFileInfo::exists(SessionStore::folderFor("sop1")));
    EXPECT_TRUE(QFileInfo::exists(failing.fileURL("sop1")));
}

TEST_F(LibraryModelSessions, CleanupStopsAtTheFirstRecordingItCannotDelete)
{
    struct Case
    {
        QStringList ids;
        QSet<QString> deleted;
    };
    const Case cases[] = {
        { { "done", "running" }, { "done" } },
        { { "running", "done" }, {} },
        { { "done", "no-folder" }, { "done" } },
        { { "done", ".." }, { "done" } },
    };
    for (const Case &c : cases) {
        writeSession("done", SessionKind::workflow, 1000, true);
        writeSession("running", SessionKind::workflow, 2000, false);
        auto model = makeModel();
        EXPECT_EQ(model->deleteCompletedSessions(c.ids), c.deleted) << c.ids.join(',').toStdString();
        EXPECT_EQ(model->lastError(),
            QStringLiteral("Cleanup stopped because a selected recording is unfinished or unavailable."));
        EXPECT_TRUE(QFileInfo::exists(SessionStore::folderFor("running")));
    }
}

TEST_F(LibraryModelSessions, CleanupRefusedByTheGuardsExplainsWhy)
{
    writeSession("a", SessionKind::workflow, 1000, true);
    writeSession("b", SessionKind::workflow, 2000, true);
    auto model = makeModel();
    EXPECT_EQ(model->deleteCompletedSessions({ "a", "b" }), (QSet<QString> { "a", "b" }));
    EXPECT_FALSE(model->lastError().has_value());

    writeSession("c", SessionKind::workflow, 3000, true);
    model->reload();
    ASSERT_TRUE(model->beginRecordingTransfer());
    EXPECT_TRUE(model->deleteCompletedSessions({ "c" }).isEmpty());
    EXPECT_EQ(
        model->lastError(), QStringLiteral("Save or resolve pending edits before deleting recordings."));
}
