#include "Platform/FfmpegScreenRecorder.h"
#include "Platform/PocketSphinxTranscriber.h"
#include "Platform/QtVoiceRecorder.h"

#include "Platform/MediaTestSupport.h"
#include "Support/PulseAudioToneFixture.h"

#include <QDateTime>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

using tandrel::test::stillTrueAfter;
using tandrel::test::waitUntil;

// A stop that comes while the source is suspended (it hands its streams
// nothing, so a read of it waits for ever) still ends the recording, and the
// file holds silence up to the stop and decodes to its end.
namespace {

// The seconds of sound ffmpeg decodes from a file's first sound track, or -1
// when it cannot decode all of it.
double decodedSeconds(const QString &path)
{
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"),
        { "-v", "error", "-xerror", "-nostdin", "-i", path, "-map", "0:a:0", "-ac", "1", "-ar", "8000", "-f", "s16le",
            "-" });
    if (!ffmpeg.waitForFinished(60000) || ffmpeg.exitCode() != 0) {
        ADD_FAILURE() << "ffmpeg could not decode " << path.toStdString() << ": "
                      << ffmpeg.readAllStandardError().toStdString();
        return -1;
    }
    return double(ffmpeg.readAllStandardOutput().size()) / (8000 * 2);
}

// What ffprobe reads as the container's duration.
double probedSeconds(const QString &path)
{
    QProcess ffprobe;
    ffprobe.start(QStringLiteral("ffprobe"),
        { "-v", "error", "-show_entries", "format=duration", "-of", "default=nw=1:nk=1", path });
    if (!ffprobe.waitForFinished(30000) || ffprobe.exitCode() != 0)
        return -1;
    return ffprobe.readAllStandardOutput().trimmed().toDouble();
}

class SoundStopWhileSuspendedX11Test : public tandrel::test::PulseAudioToneFixture
{
protected:
    void TearDown() override
    {
        audio.hold(false);
        audio.pactl({ "suspend-source", "test_mic", "0" });
        PulseAudioToneFixture::TearDown();
    }

    // Suspends the source a while into a recording that `running` tells of.
    void suspendWhile(const std::function<bool()> &running)
    {
        ASSERT_TRUE(stillTrueAfter(1000, running)) << "the recording stopped";
        ASSERT_TRUE(audio.pactl({ "suspend-source", "test_mic", "1" }));
        // Long enough for the reader to have drained what came before and to wait.
        ASSERT_TRUE(stillTrueAfter(1500, running)) << "the recording stopped";
    }

    // A narration whose file holds sound, or none when the test ends here
    // (failed, the speech model missing among the causes); with its start time.
    void startNarration(std::unique_ptr<QtVoiceRecorder> &recorder, int64_t &startMs)
    {
        if (!PocketSphinxTranscriber::isModelInstalled())
            FAIL() << "pocketsphinx-en-us is not installed (scripts/install-deps.sh installs it)";
        recorder = std::make_unique<QtVoiceRecorder>(std::make_shared<PocketSphinxTranscriber>());
        const QString path = recorder->start(dir.path(), QStringLiteral("voice"), std::nullopt);
        const qint64 header = QFileInfo(path).size();
        ASSERT_TRUE(waitUntil([&] { return QFileInfo(path).size() > header; }, 30000)) << "no sound came";
        startMs = QDateTime::currentMSecsSinceEpoch();
    }

    // The narration's file decodes to the stop.
    static void expectNarrationReachesTheStop(
        const QFuture<std::optional<VoiceRecordingResult>> &stopped, int64_t startMs, int64_t stopMs)
    {
        ASSERT_TRUE(stopped.result().has_value());
        EXPECT_GE(decodedSeconds(stopped.result()->audioPath), double(stopMs - startMs) / 1000 - 0.3)
            << "the narration does not reach the stop";
    }

    QTemporaryDir dir;
};

TEST_F(SoundStopWhileSuspendedX11Test, TheMovieStops)
{
    FfmpegScreenRecorder recorder;
    const int64_t zeroMs = QDateTime::currentMSecsSinceEpoch();
    auto started = recorder.start(dir.path(), ScreenCaptureSource::MicrophoneAudio::included, zeroMs * 1000);
    ASSERT_TRUE(waitUntil([&] { return started.isFinished(); }, 30000));
    suspendWhile([&] { return recorder.isRecording(); });
    const int64_t stopMs = QDateTime::currentMSecsSinceEpoch();
    auto stopped = recorder.stop();
    ASSERT_TRUE(waitUntil([&] { return stopped.isFinished(); }, 60000)) << "the stop never finished";

    const QString movie = dir.filePath(QStringLiteral("video/walkthrough.mov"));
    const double length = probedSeconds(movie);
    EXPECT_NEAR(length, double(stopMs - zeroMs) / 1000, 0.5);
    EXPECT_NEAR(decodedSeconds(movie), length, 0.1) << "the sound does not reach the stop";
}

// A server frozen at the stop answers nothing, not even the end of its
// stream: the stop goes on without the sound's thread, the track is silence
// from its last sound to the stop, and the outcome says what was cut.
TEST_F(SoundStopWhileSuspendedX11Test, TheMovieStopsWhileTheServerIsFrozen)
{
    FfmpegScreenRecorder recorder;
    const int64_t zeroMs = QDateTime::currentMSecsSinceEpoch();
    auto started = recorder.start(dir.path(), ScreenCaptureSource::MicrophoneAudio::included, zeroMs * 1000);
    ASSERT_TRUE(waitUntil([&] { return started.isFinished(); }, 30000));
    ASSERT_TRUE(stillTrueAfter(1500, [&] { return recorder.isRecording(); })) << "the recording stopped";
    ASSERT_TRUE(audio.hold(true));
    ASSERT_TRUE(stillTrueAfter(1000, [&] { return recorder.isRecording(); })) << "the recording stopped";
    const int64_t stopMs = QDateTime::currentMSecsSinceEpoch();
    recorder.stop();
    // Finished, not merely given up on: the outcome comes with the movie closed.
    const bool finished = waitUntil([&] { return recorder.lastOutcome().framesWritten > 0; }, 60000);
    audio.hold(false);
    ASSERT_TRUE(finished) << "the recording never finished";

    const QString movie = dir.filePath(QStringLiteral("video/walkthrough.mov"));
    const double length = probedSeconds(movie);
    EXPECT_NEAR(length, double(stopMs - zeroMs) / 1000, 0.5);
    EXPECT_NEAR(decodedSeconds(movie), length, 0.1) << "the sound does not reach the stop";
    EXPECT_TRUE(recorder.lastOutcome().soundCut.contains(QStringLiteral("silence")))
        << recorder.lastOutcome().soundCut.toStdString();
}

TEST_F(SoundStopWhileSuspendedX11Test, TheNarrationStops)
{
    std::unique_ptr<QtVoiceRecorder> recorder;
    int64_t startMs = 0;
    startNarration(recorder, startMs);
    if (IsSkipped() || HasFatalFailure())
        return;
    suspendWhile([&] { return recorder->isRecording(); });
    const int64_t stopMs = QDateTime::currentMSecsSinceEpoch();
    auto stopped = recorder->stop();
    ASSERT_TRUE(waitUntil([&] { return stopped.isFinished(); }, 60000)) << "the stop never finished";
    expectNarrationReachesTheStop(stopped, startMs, stopMs);
}

TEST_F(SoundStopWhileSuspendedX11Test, TheNarrationStopsWhileTheServerIsFrozen)
{
    std::unique_ptr<QtVoiceRecorder> recorder;
    int64_t startMs = 0;
    startNarration(recorder, startMs);
    if (IsSkipped() || HasFatalFailure())
        return;
    ASSERT_TRUE(stillTrueAfter(1000, [&] { return recorder->isRecording(); })) << "the recording stopped";
    ASSERT_TRUE(audio.hold(true));
    ASSERT_TRUE(stillTrueAfter(1000, [&] { return recorder->isRecording(); })) << "the recording stopped";
    const int64_t stopMs = QDateTime::currentMSecsSinceEpoch();
    auto stopped = recorder->stop();
    const bool finished = waitUntil([&] { return stopped.isFinished(); }, 60000);
    audio.hold(false);
    ASSERT_TRUE(finished) << "the stop never finished";
    expectNarrationReachesTheStop(stopped, startMs, stopMs);
}

} // namespace
