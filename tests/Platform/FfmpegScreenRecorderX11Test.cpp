#include "Platform/FfmpegScreenRecorder.h"

#include "Platform/MediaTestSupport.h"
#include "Platform/ScreenRecorderErrors.h"
#include "Support/PrivateXServer.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <memory>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using tandrel::test::PrivateXServer;
using tandrel::test::probeMovie;
using tandrel::test::waitUntil;

namespace {

template <typename T> bool settle(const QFuture<T> &future, int timeoutMs = 60000)
{
    return waitUntil([&] { return future.isFinished(); }, timeoutMs);
}

// Runs the event loop for a while, calling step every tickMs.
void keepBusy(int durationMs, int tickMs, const std::function<void(int)> &step)
{
    QElapsedTimer timer;
    timer.start();
    int tick = 0;
    // clock: the screen is kept busy for durationMs, the length under test
    while (timer.elapsed() < durationMs) {
        step(tick++);
        (void)waitUntil([&] {
            return timer.elapsed() >= tick * tickMs;
        }); // clock: the screen changes once a tick, the pace under test
    }
}

class ScreenRecorderOnX11 : public ::testing::Test
{
protected:
    QString moviePath() const { return dir.filePath(QStringLiteral("video/walkthrough.mov")); }
    QString stillPath() const { return dir.filePath(QStringLiteral("video/screenshots/frame-001.jpg")); }

    QTemporaryDir dir;
};

TEST_F(ScreenRecorderOnX11, RecordsThreeSecondsWhileAWindowMoves)
{
    QWidget window;
    window.setStyleSheet(QStringLiteral("background: rgb(220, 40, 40)"));
    window.resize(240, 160);
    window.show();
    const QString windowId = QString::number(window.winId());

    // A movie of an earlier recording in the same folder is replaced.
    ASSERT_TRUE(QDir().mkpath(dir.filePath(QStringLiteral("video"))));
    {
        QFile earlier(moviePath());
        ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
        earlier.write("an earlier recording");
    }

    FfmpegScreenRecorder recorder;
    QSignalSpy recordingChanges(&recorder, &ScreenCaptureSource::isRecordingChanged);
    auto started = recorder.start(dir.path(), ScreenCaptureSource::MicrophoneAudio::excluded, 0);
    ASSERT_TRUE(settle(started));
    ASSERT_EQ(started.result(), moviePath());
    EXPECT_TRUE(recorder.isRecording());
    EXPECT_EQ(recorder.outputPath(), moviePath());
    EXPECT_EQ(recordingChanges.count(), 1);

    auto second = recorder.start(dir.path(), ScreenCaptureSource::MicrophoneAudio::excluded, 0);
    ASSERT_TRUE(settle(second));
    try {
        second.waitForFinished();
        ADD_FAILURE() << "a second start succeeded";
    } catch (const DomainError &error) {
        EXPECT_EQ(error.domain(), QStringLiteral("Tandrel.ScreenRecorder"));
        EXPECT_EQ(error.code(), 1);
        EXPECT_EQ(error.description(), QStringLiteral("Screen recording is already running"));
    }
    EXPECT_TRUE(recorder.isRecording());

    keepBusy(3000, 150, [&](int tick) {
        QProcess::execute(QStringLiteral("xdotool"),
            { QStringLiteral("windowmove"), windowId, QString::number(40 + (tick * 37) % 900),
                QString::number(60 + (tick * 23) % 700) });
    });
    auto stopped = recorder.stop();
    ASSERT_TRUE(settle(stopped));
    ASSERT_TRUE(stopped.result().has_value());
    EXPECT_EQ(*stopped.result(), moviePath());
    EXPECT_FALSE(recorder.isRecording());
    EXPECT_TRUE(recorder.lastError().isEmpty()) << recorder.lastError().toStdString();

    const auto facts = probeMovie(moviePath(), true);
    ASSERT_TRUE(facts.opened);
    EXPECT_EQ(facts.videoTracks, 1);
    EXPECT_EQ(facts.audioTracks, 0);
    EXPECT_EQ(facts.videoCodec, AV_CODEC_ID_H264);
    EXPECT_EQ(facts.pixelFormat, AV_PIX_FMT_YUV420P);
    EXPECT_EQ(facts.width, 1280);
    EXPECT_EQ(facts.height, 1024);
    EXPECT_NEAR(facts.durationSeconds, 3.0, 0.6);
    EXPECT_GT(facts.decodedFrames, 10); // a loaded machine may skip frames; the length holds
    EXPECT_LE(facts.decodedFrames, 15 * 4);

    // The still of a 3-second movie is taken half-way, and shows the red window.
    const QImage still(stillPath());
    ASSERT_FALSE(still.isNull());
    EXPECT_EQ(still.size(), QSize(1280, 1024));
    int reddish = 0;
    for (int y = 0; y < still.height(); y += 8) {
        for (int x = 0; x < still.width(); x += 8) {
            const QColor c = still.pixelColor(x, y);
            reddish += c.red() > 170 && c.green() < 90 && c.blue() < 90;
        }
    }
    EXPECT_GT(reddish, 200); // the 240x160 window covers about 600 of the sampled points
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("video/screenshots/frame-002.jpg"))));

    // Nothing records any more: stop answers at once with the same movie.
    auto again = recorder.stop();
    ASSERT_TRUE(again.isFinished());
    EXPECT_EQ(again.result(), std::optional<QString>(moviePath()));
}

TEST_F(ScreenRecorderOnX11, AStreamThatDiesStillLeavesAFinishedMovieOfEvenSize)
{
    PrivateXServer server(QStringLiteral("1001x601x24"));
    ASSERT_FALSE(server.display().isEmpty());
    FfmpegScreenRecorder recorder({ server.display(), 30000 });
    auto started = recorder.start(dir.path(), ScreenCaptureSource::MicrophoneAudio::excluded, 0);
    ASSERT_TRUE(settle(started));
    ASSERT_EQ(started.result(), moviePath());

    keepBusy(1500, 100, [](int) {});
    server.kill();
    ASSERT_TRUE(waitUntil([&] { return !recorder.isRecording(); }, 60000));
    EXPECT_FALSE(recorder.lastError().isEmpty());

    auto stopped = recorder.stop();
    ASSERT_TRUE(stopped.isFinished());
    EXPECT_EQ(stopped.result(), std::optional<QString>(moviePath()));

    const auto facts = probeMovie(moviePath(), true);
    ASSERT_TRUE(facts.opened);
    EXPECT_EQ(facts.videoTracks, 1);
    EXPECT_EQ(facts.width, 1000);
    EXPECT_EQ(facts.height, 600);
    EXPECT_GT(facts.durationSeconds, 0.8);
    EXPECT_GT(facts.decodedFrames, 8);
    EXPECT_TRUE(QFileInfo::exists(stillPath()));
}

// Records a private screen for 3 s while pausedAtTick (ticks of 25 ms) keeps
// its server stopped, and checks that the movie lasts as long as the recording.
// A screen that answers late holds each grab up the way a busy machine does:
// the frames that could not be taken are lost, not the recording's time.
void recordWhileTheScreenAnswersLate(const QString &folder, const std::function<bool(int)> &pausedAtTick)
{
    PrivateXServer server(QStringLiteral("1284x1002x24"));
    ASSERT_FALSE(server.display().isEmpty());
    FfmpegScreenRecorder recorder({ server.display(), 30000 });
    // Declared after the recorder: the server goes on before the recorder is let go.
    const std::unique_ptr<const PrivateXServer, void (*)(const PrivateXServer *)> goesOn(
        &server, [](const PrivateXServer *s) { s->resume(); });
    auto started = recorder.start(folder, ScreenCaptureSource::MicrophoneAudio::excluded, 0);
    ASSERT_TRUE(settle(started));
    ASSERT_TRUE(recorder.isRecording());
    QElapsedTimer wall;
    wall.start();
    keepBusy(3000, 25, [&](int tick) {
        if (pausedAtTick(tick))
            server.pause();
        else
            server.resume();
    });
    auto stopped = recorder.stop();
    const double wallSeconds = wall.elapsed() / 1000.0;
    keepBusy(200, 25, [](int) {});
    server.resume();
    ASSERT_TRUE(settle(stopped));
    EXPECT_TRUE(recorder.lastError().isEmpty()) << recorder.lastError().toStdString();

    const auto facts = probeMovie(QDir(folder).filePath(QStringLiteral("video/walkthrough.mov")), true);
    ASSERT_TRUE(facts.opened);
    EXPECT_NEAR(facts.durationSeconds, wallSeconds, 0.6);
    const ScreenRecordingOutcome outcome = recorder.lastOutcome();
    EXPECT_GE(outcome.framesLost, 10);
    EXPECT_EQ(outcome.framesWritten, facts.decodedFrames);
    // Each slot of the movie has a frame of its own or is counted lost (the
    // last picture, repeated at the end, is both).
    EXPECT_NEAR(static_cast<double>(facts.decodedFrames + outcome.framesLost),
        facts.durationSeconds * H264MovieWriter::framesPerSecond, 2);
}

TEST_F(ScreenRecorderOnX11, TheMovieLastsAsLongAsTheRecordingWhenTheScreenAnswersLate)
{
    // The server answers for 25 ms in every 250.
    recordWhileTheScreenAnswersLate(dir.path(), [](int tick) { return tick % 10 != 0; });
}

TEST_F(ScreenRecorderOnX11, TheLastPictureLastsUntilTheStopWhenTheScreenStopsAnswering)
{
    // The server stops answering half-way and goes on only after the stop.
    recordWhileTheScreenAnswersLate(dir.path(), [](int tick) { return tick >= 60; });
}

TEST_F(ScreenRecorderOnX11, AnUnreachableDisplayFailsWithNoDisplayAvailable)
{
    FfmpegScreenRecorder recorder({ QByteArray(":4242"), 30000 });
    auto started = recorder.start(dir.path(), ScreenCaptureSource::MicrophoneAudio::excluded, 0);
    ASSERT_TRUE(settle(started));
    try {
        started.waitForFinished();
        ADD_FAILURE() << "started without a display";
    } catch (const DomainError &error) {
        EXPECT_EQ(error.domain(), QStringLiteral("Tandrel.ScreenRecorder"));
        EXPECT_EQ(error.code(), 2);
        EXPECT_EQ(error.description(), QStringLiteral("No display was available for screen recording"));
    }
    EXPECT_FALSE(recorder.isRecording());
    EXPECT_TRUE(recorder.outputPath().isEmpty());
    auto stopped = recorder.stop();
    ASSERT_TRUE(stopped.isFinished());
    EXPECT_FALSE(stopped.result().has_value());
}

TEST_F(ScreenRecorderOnX11, AnEarlierStopsTimeOutDoesNotEndTheNextRecording)
{
    FfmpegScreenRecorder recorder({ QByteArray(), 2500 });
    QTemporaryDir second;
    auto started = recorder.start(dir.path(), ScreenCaptureSource::MicrophoneAudio::excluded, 0);
    ASSERT_TRUE(settle(started));
    keepBusy(700, 100, [](int) {});
    auto stopped = recorder.stop();
    ASSERT_TRUE(settle(stopped));

    auto restarted = recorder.start(second.path(), ScreenCaptureSource::MicrophoneAudio::excluded, 0);
    ASSERT_TRUE(settle(restarted));
    ASSERT_TRUE(recorder.isRecording());
    // Well past the first stop's time-out: it belonged to that stop and ends nothing now.
    keepBusy(3500, 100, [](int) {});
    EXPECT_TRUE(recorder.isRecording());
    auto stoppedAgain = recorder.stop();
    ASSERT_TRUE(settle(stoppedAgain));
    EXPECT_EQ(stoppedAgain.result(),
        std::optional<QString>(second.filePath(QStringLiteral("video/walkthrough.mov"))));
    // On a busy machine finishing may outlast the stop's wait; the stills still come.
    EXPECT_TRUE(waitUntil(
        [&] { return QFileInfo::exists(second.filePath(QStringLiteral("video/screenshots/frame-001.jpg"))); },
        60000));
}

} // namespace
