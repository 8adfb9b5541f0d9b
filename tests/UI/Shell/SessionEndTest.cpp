#include "UI/Shell/SessionEnd.h"
#include "Library/SessionMeta.h"
#include "Model/PendingSaveCoordinator.h"
#include "Platform/TerminationSignals.h"
#include "Support/Capture/CoordinatorFixture.h"

#include <QFile>
#include <QJsonDocument>

#include <csignal>

namespace {

using tandrel::test::CoordinatorFixture;
using tandrel::test::waitUntil;
using SessionEndTest = CoordinatorFixture;

// The chain a running Tandrel uses: the signal reaches the event loop through the
// self-pipe, which settles the pending edits and the capture.
struct EndOnSignal
{
    PendingSaveCoordinator &saves;
    CaptureCoordinator &capture;
    TerminationSignals pipe;
    QList<int> received;

    EndOnSignal(PendingSaveCoordinator &saves, CaptureCoordinator &capture)
        : saves(saves)
        , capture(capture)
    {
        QObject::connect(&pipe, &TerminationSignals::received, &pipe, [this](int signalNumber) {
            SessionEnd::settle(this->saves, this->capture, QDeadlineTimer(20000));
            received << signalNumber;
        });
    }
};

} // namespace

TEST_F(SessionEndTest, EachEndingSignalWritesThePendingEditWithoutAsking)
{
    for (const int signalNumber : { SIGTERM, SIGINT, SIGHUP }) {
        SCOPED_TRACE(signalNumber);
        PendingSaveCoordinator saves;
        int flushes = 0;
        saves.registerEditor(
            QStringLiteral("s1"), [&] { return ++flushes, true; }, [] { return true; }, [] { return false; });
        EndOnSignal end(saves, *coordinator);
        ASSERT_EQ(::raise(signalNumber), 0);
        ASSERT_TRUE(waitUntil([&] { return !end.received.isEmpty(); }, 10000));
        EXPECT_EQ(end.received, QList<int> { signalNumber });
        EXPECT_EQ(flushes, 1);
    }
}

// The end's deadline counts from the signal itself, not from when the event
// loop got to it: on a busy machine that is later, and the ten seconds the
// end is held to do not wait for it.
TEST_F(SessionEndTest, TheEndsDeadlineCountsFromTheSignalItself)
{
    PendingSaveCoordinator saves;
    EndOnSignal end(saves, *coordinator);
    const qint64 before = QDeadlineTimer::current().deadlineNSecs();
    ASSERT_EQ(::raise(SIGTERM), 0);
    // The handler has run when raise() returns.
    const qint64 raised = QDeadlineTimer::current().deadlineNSecs();
    ASSERT_TRUE(waitUntil([&] { return !end.received.isEmpty(); }, 10000));
    const qint64 signalled = TerminationSignals::deadlineAfterSignal(0).deadlineNSecs();
    EXPECT_GE(signalled, before);
    EXPECT_LE(signalled, raised);
}

TEST_F(SessionEndTest, AnEditorThatWouldAskIsLeftAlone)
{
    PendingSaveCoordinator saves;
    int asked = 0;
    saves.registerDocumentEditor([&] { return ++asked, false; }, [](const auto &) { return false; });
    SessionEnd::settle(saves, *coordinator, QDeadlineTimer(1000));
    EXPECT_EQ(asked, 0);
}

TEST_F(SessionEndTest, ASignalDuringACaptureStopsItAndLeavesAReadableFinalMeta)
{
    PendingSaveCoordinator saves;
    EndOnSignal end(saves, *coordinator);
    coordinator->startCaptureGeneric(SessionKind::sop, std::nullopt);
    const Session session = waitForRecording();
    ASSERT_TRUE(coordinator->isRecording());

    ASSERT_EQ(::raise(SIGTERM), 0);
    ASSERT_TRUE(waitUntil([&] { return !end.received.isEmpty(); }, 30000));
    EXPECT_FALSE(coordinator->isRecording());
    EXPECT_FALSE(coordinator->isStopping());
    QFile metaFile(session.metaPath());
    ASSERT_TRUE(metaFile.open(QIODevice::ReadOnly));
    const auto meta = SessionMeta::fromJson(QJsonDocument::fromJson(metaFile.readAll()).object());
    ASSERT_TRUE(meta.has_value());
    EXPECT_TRUE(meta->stoppedAt.has_value());
}
