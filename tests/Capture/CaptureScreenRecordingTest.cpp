#include "Support/Capture/CoordinatorFixture.h"

#include <QDir>

using namespace tandrel::test;

using CaptureScreenRecordingTest = CoordinatorFixture;

TEST_F(CaptureScreenRecordingTest, StopWaitsForARecorderStillStarting)
{
    fakes.screen->startMode = FakeScreenCaptureSource::StartMode::hold;
    coordinator->start(RecordingTarget::standalone());
    const Session session = waitForRecording();
    coordinator->stop();
    spinEventLoop();
    EXPECT_TRUE(coordinator->isStopping()) << "the screen stage waits for the start";
    fakes.screen->completeStart();
    ASSERT_TRUE(waitUntil([&] { return !coordinator->isRecording(); }));
    EXPECT_EQ(fakes.screen->calls, (QStringList { "start", "stop" }));
    EXPECT_FALSE(fakes.screen->isRecording());
    EXPECT_EQ(kinds(eventLines(session)).last(), QStringLiteral("stop"));
}

TEST_F(CaptureScreenRecordingTest, AFailureWhileStoppingLeavesTheCaptureToItsStop)
{
    fakes.screen->startMode = FakeScreenCaptureSource::StartMode::hold;
    coordinator->start(RecordingTarget::standalone());
    const Session session = waitForRecording();
    coordinator->stop();
    spinEventLoop();
    fakes.screen->failStart();
    ASSERT_TRUE(waitUntil([&] { return !coordinator->isRecording(); }));
    EXPECT_TRUE(statuses.contains(QStringLiteral("screen video failed: Screen recording is not permitted")));
    EXPECT_TRUE(QDir(session.folder).exists()) << "a stopping capture keeps its evidence";
    EXPECT_TRUE(coordinator->lastCompletedRecording());
}

TEST_F(CaptureScreenRecordingTest, LateStartOfAnUndoneCaptureLeavesTheNextCaptureAlone)
{
    fakes.screen->startMode = FakeScreenCaptureSource::StartMode::hold;
    coordinator->start(RecordingTarget::standalone());
    const Session first = waitForRecording();
    CaptureCoordinatorTestPeer(*coordinator).failCurrentStart(first, QStringLiteral("undone"));
    ASSERT_FALSE(coordinator->isRecording());

    // A browser review records no screen but masks the web companion.
    coordinator->startCaptureGeneric(SessionKind::webFeedback, std::nullopt);
    const Session second = waitForRecording();
    ASSERT_TRUE(coordinator->isPrivacyMaskActive());
    ASSERT_TRUE(fakes.mask->isOn());

    // The undone capture's recorder start finally answers.
    fakes.screen->completeStart();
    ASSERT_TRUE(waitUntil([&] { return !fakes.screen->isRecording(); })) << "its own recording is stopped";
    spinEventLoop();
    EXPECT_TRUE(fakes.mask->isOn()) << "the running capture's mask stays on";
    EXPECT_TRUE(coordinator->isPrivacyMaskActive());
    EXPECT_TRUE(coordinator->isRecording());
    stopAndWait();
    for (const auto &line : eventLines(second))
        EXPECT_NE(line.value("note").toString(), QStringLiteral("Screen recording started"));
}

TEST_F(CaptureScreenRecordingTest, LateStartDuringAnotherScreenCaptureStopsNothing)
{
    fakes.screen->startMode = FakeScreenCaptureSource::StartMode::hold;
    coordinator->start(RecordingTarget::standalone());
    const Session first = waitForRecording();
    CaptureCoordinatorTestPeer(*coordinator).failCurrentStart(first, QStringLiteral("undone"));

    fakes.screen->startMode = FakeScreenCaptureSource::StartMode::succeed;
    coordinator->start(RecordingTarget::standalone());
    waitForRecording();
    ASSERT_TRUE(fakes.screen->isRecording());
    fakes.screen->completeStart(); // refused by the busy recorder
    spinEventLoop();
    EXPECT_TRUE(fakes.screen->isRecording());
    EXPECT_TRUE(fakes.mask->isOn());
    EXPECT_EQ(coordinator->lastEventDescription(),
        QStringLiteral("screen video failed: Screen recording is already running"));
}

TEST_F(CaptureScreenRecordingTest, LateStartAfterTheCaptureEndedStopsItsOwnRecording)
{
    fakes.screen->startMode = FakeScreenCaptureSource::StartMode::hold;
    coordinator->start(RecordingTarget::standalone());
    const Session first = waitForRecording();
    CaptureCoordinatorTestPeer(*coordinator).failCurrentStart(first, QStringLiteral("undone"));
    fakes.screen->completeStart();
    ASSERT_TRUE(waitUntil([&] { return !fakes.screen->isRecording(); }));
    EXPECT_EQ(fakes.screen->calls, (QStringList { "start", "stop" }));
    EXPECT_FALSE(fakes.mask->isOn());
}

// The movie's time zero is the start event's own moment, so that a document's
// timecode (counted from that event) finds its moment in the movie however
// late the recorder comes up.
TEST_F(CaptureScreenRecordingTest, TheRecorderCountsFromTheStartEvent)
{
    coordinator->start(RecordingTarget::standalone());
    const Session session = waitForRecording();
    // The event log is written off the main thread: wait for its first line.
    ASSERT_TRUE(waitUntil([&] { return !eventLines(session).isEmpty(); }));
    const QList<QJsonObject> lines = eventLines(session);
    ASSERT_EQ(lines.first().value("kind").toString(), QStringLiteral("start"));
    ASSERT_EQ(fakes.screen->timeZeros.size(), 1);
    EXPECT_EQ(fakes.screen->timeZeros.first(), qRound64(lines.first().value("ts").toDouble() * 1000) * 1000);
    stopAndWait();
}
