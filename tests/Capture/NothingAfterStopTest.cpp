#include "Support/Capture/CoordinatorFixture.h"

#include <cmath>

namespace {

using namespace tandrel::test;

class NothingAfterStopTest : public CoordinatorFixture
{
protected:
    // Stops the capture and checks, before any finishing stage has run, that
    // the microphone and the movie's sound were told to end at the stop; then
    // that the stop event carries that same moment.
    void stopAndExpectSoundEndedFirst(const Session &session)
    {
        ASSERT_TRUE(fakes.microphone->isRecording());
        coordinator->stop();
        EXPECT_TRUE(stages.isEmpty()) << "a finishing stage ran before the sound ended";
        ASSERT_TRUE(fakes.microphone->soundEndedAtUs.has_value());
        EXPECT_TRUE(fakes.microphone->recordingWhenSoundEnded);
        ASSERT_TRUE(fakes.screen->soundEndedAtUs.has_value());
        EXPECT_TRUE(fakes.screen->recordingWhenSoundEnded);
        EXPECT_EQ(*fakes.screen->soundEndedAtUs, *fakes.microphone->soundEndedAtUs);
        // Stopping takes no new voice note: its sound has ended.
        const QStringList callsBefore = fakes.microphone->calls;
        coordinator->toggleVoiceNote();
        EXPECT_EQ(fakes.microphone->calls, callsBefore);

        ASSERT_TRUE(waitUntil([&] { return !coordinator->isRecording() && !coordinator->isStopping(); }));
        const QList<QJsonObject> lines = eventLines(session);
        ASSERT_FALSE(lines.isEmpty());
        ASSERT_EQ(lines.last().value(QStringLiteral("kind")).toString(), QStringLiteral("stop"));
        const double stoppedAt = lines.last().value(QStringLiteral("ts")).toDouble();
        EXPECT_EQ(*fakes.microphone->soundEndedAtUs, std::llround(stoppedAt * 1000) * 1000);
    }
};

TEST_F(NothingAfterStopTest, AnSOPNarrationEndsAtTheStopBeforeTheScreenRecordingFinishes)
{
    coordinator->startCaptureGeneric(SessionKind::sop, std::nullopt);
    const Session session = waitForRecording();
    ASSERT_TRUE(fakes.microphone->calls.contains(QStringLiteral("start narration")));
    stopAndExpectSoundEndedFirst(session);
}

TEST_F(NothingAfterStopTest, ARunningVoiceNoteEndsAtTheStopBeforeTheScreenRecordingFinishes)
{
    coordinator->startWithNarration(RecordingTarget::standalone());
    const Session session = waitForRecording();
    ASSERT_TRUE(waitUntil([&] { return fakes.microphone->isRecording(); }));
    stopAndExpectSoundEndedFirst(session);
}

} // namespace
