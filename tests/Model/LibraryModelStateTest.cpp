#include "LibraryModelFixture.h"

#include <QTimer>

using tandrel::test::LibraryModelFixture;
using tandrel::test::SignalLog;

using LibraryModelState = LibraryModelFixture;

TEST_F(LibraryModelState, EmptyLibrary)
{
    auto model = makeModel();
    EXPECT_TRUE(model->sessions().isEmpty());
    EXPECT_TRUE(model->projects().isEmpty());
    EXPECT_TRUE(model->skills().isEmpty());
    EXPECT_TRUE(model->prompts().isEmpty());
    EXPECT_TRUE(model->collections().isEmpty());
    EXPECT_TRUE(model->promptTags().isEmpty());
    EXPECT_FALSE(model->selection().has_value());
    EXPECT_FALSE(model->lastError().has_value());
    EXPECT_FALSE(model->recordingTransferInProgress());
}

TEST_F(LibraryModelState, NoCoordinatorMeansTheSharedOne)
{
    LibraryModel model(nullptr, SOPRecoveryStore(recoveryRoot()));
    EXPECT_EQ(&model.pendingSaveCoordinator(), &PendingSaveCoordinator::shared());
}

TEST_F(LibraryModelState, ReloadReadsEverythingInOrderAndAnnouncesEachList)
{
    writeSession("old", SessionKind::workflow, 1000);
    writeSession("new", SessionKind::sop, 3000);
    writeProject("p-old", 1000);
    writeProject("p-new", 5000);
    auto model = makeModel();
    EXPECT_EQ(ids(model->sessions()), (QStringList { "new", "old" }));
    EXPECT_EQ(ids(model->projects()), (QStringList { "p-new", "p-old" }));

    writeSession("newest", SessionKind::feedback, 9000);
    SignalLog log(*model);
    model->reload();
    EXPECT_EQ(log.text(), SignalLog::text(SignalLog::fullReload()));
    EXPECT_EQ(ids(model->sessions()), (QStringList { "newest", "new", "old" }));
}

TEST_F(LibraryModelState, SessionLookupFallsBackToTheFolder)
{
    writeSession("known", SessionKind::sop);
    auto model = makeModel();
    EXPECT_EQ(model->session("known").kind, SessionKind::sop);

    const Session missing = model->session("20250101-000000-deadbeef");
    EXPECT_EQ(missing.id, "20250101-000000-deadbeef");
    EXPECT_EQ(missing.kind, SessionKind::workflow);

    for (const QString &unsafe : { QString(), QStringLiteral(".."), QStringLiteral("a/b") }) {
        const Session bare = model->session(unsafe);
        EXPECT_EQ(bare.id, unsafe);
        EXPECT_TRUE(bare.folder.isEmpty()) << "no path is built from an unsafe id";
    }
}

TEST_F(LibraryModelState, DerivedSessionLists)
{
    writeSession("w-linked", SessionKind::workflow, 1000);
    writeSession("w-free", SessionKind::workflow, 2000);
    writeSession("fb", SessionKind::feedback, 3000);
    writeSession("web", SessionKind::webFeedback, 4000);
    writeSession("sop", SessionKind::sop, 5000);
    writeSession("w-orphan", SessionKind::workflow, 6000);
    writeProject("p", 100, { step("s1", "w-linked"), step("s2", "sop") });
    writeProject("broken", 100, { step("s1", "w-orphan") });
    QFile::resize(ProjectStore::projectsRoot() + "/broken/project.json", 5);
    auto model = makeModel();

    EXPECT_EQ(ids(model->standaloneSessions()), (QStringList { "w-orphan", "w-free" }));
    EXPECT_EQ(ids(model->feedbackSessions()), (QStringList { "web", "fb" }));
    EXPECT_EQ(ids(model->sopSessions()), (QStringList { "sop" }));
}

TEST_F(LibraryModelState, TransferGate)
{
    auto model = makeModel();
    SignalLog log(*model);
    EXPECT_TRUE(model->beginRecordingTransfer());
    EXPECT_TRUE(model->recordingTransferInProgress());
    EXPECT_FALSE(model->beginRecordingTransfer()) << "a second transfer waits";
    model->endRecordingTransfer();
    EXPECT_FALSE(model->recordingTransferInProgress());
    QStringList expected { "recordingTransferInProgress", "recordingTransferInProgress" };
    expected += SignalLog::fullReload();
    EXPECT_EQ(log.text(), SignalLog::text(expected));

    log.names.clear();
    model->endRecordingTransfer();
    EXPECT_FALSE(model->recordingTransferInProgress());
    EXPECT_EQ(SignalLog::text(log.names.mid(1)), SignalLog::text(SignalLog::fullReload()))
        << "end without begin clears and reloads";
}

TEST_F(LibraryModelState, TransferRefusedByAnEditorThatCannotSave)
{
    auto model = makeModel();
    registerFailingEditor();
    EXPECT_FALSE(model->beginRecordingTransfer());
    EXPECT_FALSE(model->recordingTransferInProgress());
    EXPECT_EQ(recoveryCalls, 1);
    EXPECT_FALSE(model->lastError().has_value());
}

TEST_F(LibraryModelState, AReloadLetsTheEventLoopRunAndPublishesEachListOnce)
{
    writeSession("r1");
    auto model = makeModel();
    for (int i = 0; i < 1000; ++i)
        writeSession(QStringLiteral("bulk-%1").arg(i), SessionKind::workflow, 3000 + i);

    // Timers keep firing while the disk is read; the lists change once, at the end.
    int ticks = 0;
    qsizetype sessionsSeenDuringTicks = -1;
    QTimer tick;
    tick.setInterval(0);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        ++ticks;
        sessionsSeenDuringTicks = model->sessions().size();
    });
    tick.start();
    SignalLog log(*model);
    model->reload();
    tick.stop();
    EXPECT_GT(ticks, 0);
    EXPECT_EQ(sessionsSeenDuringTicks, 1) << "nothing is published before the read is complete";
    EXPECT_EQ(model->sessions().size(), 1001);
    EXPECT_EQ(log.text(), SignalLog::text(SignalLog::fullReload()));
}
