#include "Platform/FfmpegScreenRecorder.h"

#include "Platform/MediaTestSupport.h"
#include "Support/PulseAudioServer.h"

#include <QDateTime>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using tandrel::test::audioLoudness;
using tandrel::test::probeMovie;
using tandrel::test::PulseAudioServer;
using tandrel::test::stillTrueAfter;
using tandrel::test::waitUntil;

namespace {

TEST(ScreenRecorderMicrophoneOnX11, TheMicrophoneGoesIntoTheMovieAsAnAacTrack)
{
    PulseAudioServer pulse;
    ASSERT_TRUE(pulse.start()) << pulse.error().toStdString();
    QTemporaryDir dir;
    const QString tone = dir.filePath(QStringLiteral("tone.wav"));
    ASSERT_EQ(QProcess::execute(QStringLiteral("sox"),
                  { QStringLiteral("-n"), QStringLiteral("-r"), QStringLiteral("48000"), QStringLiteral("-c"),
                      QStringLiteral("2"), tone, QStringLiteral("synth"), QStringLiteral("1.0"),
                      QStringLiteral("sine"), QStringLiteral("880"), QStringLiteral("vol"),
                      QStringLiteral("0.6") }),
        0);

    FfmpegScreenRecorder recorder;
    auto started = recorder.start(dir.path(), ScreenCaptureSource::MicrophoneAudio::included, 0);
    ASSERT_TRUE(waitUntil([&] { return started.isFinished(); }));
    ASSERT_NO_THROW(started.waitForFinished());
    ASSERT_TRUE(stillTrueAfter(700, [&] { return recorder.isRecording(); }))
        << "the recording stopped by itself";
    ASSERT_TRUE(pulse.play(tone));
    ASSERT_TRUE(stillTrueAfter(700, [&] { return recorder.isRecording(); }))
        << "the recording stopped by itself";
    auto stopped = recorder.stop();
    ASSERT_TRUE(waitUntil([&] { return stopped.isFinished(); }, 60000));
    EXPECT_TRUE(recorder.lastError().isEmpty()) << recorder.lastError().toStdString();

    const QString movie = dir.filePath(QStringLiteral("video/walkthrough.mov"));
    const auto facts = probeMovie(movie);
    EXPECT_EQ(facts.videoTracks, 1);
    EXPECT_EQ(facts.audioTracks, 1);
    EXPECT_EQ(facts.audioCodec, AV_CODEC_ID_AAC);

    const std::vector<double> loudness = audioLoudness(movie);
    ASSERT_GT(loudness.size(), 15u); // over 1.5 s of sound
    const double loudest = *std::max_element(loudness.begin(), loudness.end());
    const double quietest = *std::min_element(loudness.begin(), loudness.end());
    EXPECT_GT(loudest, 0.1); // the tone was heard
    EXPECT_LT(quietest, 0.02); // and silence around it
}

// The capture started 1.5 s before the recorder was asked for (its time zero):
// the sound track counts from that start like the pictures, silent until the
// microphone's first sound, so a sound plays at its own moment of the capture.
TEST(ScreenRecorderMicrophoneOnX11, ASoundPlaysAtItsMomentAfterTheCapturesStart)
{
    PulseAudioServer pulse;
    ASSERT_TRUE(pulse.start()) << pulse.error().toStdString();
    QTemporaryDir dir;
    const QString tone = dir.filePath(QStringLiteral("tone.wav"));
    ASSERT_EQ(QProcess::execute(QStringLiteral("sox"),
                  { QStringLiteral("-n"), QStringLiteral("-r"), QStringLiteral("48000"), QStringLiteral("-c"),
                      QStringLiteral("2"), tone, QStringLiteral("synth"), QStringLiteral("0.5"),
                      QStringLiteral("sine"), QStringLiteral("880"), QStringLiteral("vol"),
                      QStringLiteral("0.6") }),
        0);

    const qint64 startedAtMs = QDateTime::currentMSecsSinceEpoch() - 1500;
    FfmpegScreenRecorder recorder;
    auto started
        = recorder.start(dir.path(), ScreenCaptureSource::MicrophoneAudio::included, startedAtMs * 1000);
    ASSERT_TRUE(waitUntil([&] { return started.isFinished(); }));
    ASSERT_NO_THROW(started.waitForFinished());
    ASSERT_TRUE(stillTrueAfter(700, [&] { return recorder.isRecording(); }))
        << "the recording stopped by itself";
    const double playedAt = (QDateTime::currentMSecsSinceEpoch() - startedAtMs) / 1000.0;
    ASSERT_TRUE(pulse.play(tone));
    ASSERT_TRUE(stillTrueAfter(500, [&] { return recorder.isRecording(); }))
        << "the recording stopped by itself";
    auto stopped = recorder.stop();
    ASSERT_TRUE(waitUntil([&] { return stopped.isFinished(); }, 60000));
    EXPECT_TRUE(recorder.lastError().isEmpty()) << recorder.lastError().toStdString();

    const std::vector<double> loudness = audioLoudness(dir.filePath(QStringLiteral("video/walkthrough.mov")));
    const auto loud
        = std::find_if(loudness.begin(), loudness.end(), [](double level) { return level > 0.1; });
    ASSERT_NE(loud, loudness.end()) << "the tone was not heard";
    const double heardAt = static_cast<double>(loud - loudness.begin()) / 10;
    EXPECT_NEAR(heardAt, playedAt + 0.1, 0.3) << "played " << playedAt << " s after the start";
}

} // namespace
