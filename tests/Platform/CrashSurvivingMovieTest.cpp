#include "Platform/H264MovieWriter.h"

#include "Library/Session.h"
#include "Library/SessionStore.h"
#include "Platform/MediaTestSupport.h"
#include "Support/MediaProbe.h"
#include "Support/TempLibrary.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

using tandrel::test::probeMovie;

namespace {

constexpr int kWidth = 160;
constexpr int kHeight = 120;

// Writes `frames` frames of video with matching silence, then tells the parent
// through `ready` and waits to be killed. Runs in a forked child.
[[noreturn]] void recordUntilKilled(const QString &path, int frames, int ready)
{
    H264MovieWriter writer(
        path, { kWidth, kHeight }, { kWidth, kHeight, AV_PIX_FMT_BGR0 }, H264MovieWriter::AudioTrack::aac);
    std::vector<uint8_t> picture(static_cast<size_t>(kWidth) * kHeight * 4);
    Ffmpeg::Frame audio(av_frame_alloc());
    audio->format = AV_SAMPLE_FMT_FLTP;
    audio->sample_rate = H264MovieWriter::audioSampleRate;
    av_channel_layout_default(&audio->ch_layout, H264MovieWriter::audioChannels);
    audio->nb_samples = writer.audioFrameSize();
    av_frame_get_buffer(audio.get(), 0);
    int64_t audioSamples = 0;
    const int samplesPerFrame = H264MovieWriter::audioSampleRate / H264MovieWriter::framesPerSecond;
    for (int n = 0; n < frames; ++n) {
        std::fill(picture.begin(), picture.end(), static_cast<uint8_t>((7 * n) % 256));
        const uint8_t *planes[4] = { picture.data(), nullptr, nullptr, nullptr };
        const int strides[4] = { kWidth * 4, 0, 0, 0 };
        writer.writeVideo(planes, strides, n);
        while (audioSamples < int64_t(n + 1) * samplesPerFrame) {
            av_frame_make_writable(audio.get());
            for (int channel = 0; channel < H264MovieWriter::audioChannels; ++channel)
                std::fill_n(reinterpret_cast<float *>(audio->data[channel]), audio->nb_samples, 0.0f);
            audio->pts = audioSamples;
            writer.writeAudio(audio.get());
            audioSamples += audio->nb_samples;
        }
    }
    const char byte = 1;
    (void)!write(ready, &byte, 1);
    // clock: the child waits for the signal that ends it
    for (;;)
        pause();
}

TEST(CrashSurvivingMovie, AKilledRecordingLeavesAPlayableMovieInAListedSession)
{
    tandrel::test::TempLibrary library;
    const Session session = Session::makeNew(SessionKind::sop);
    QDir(session.folder).mkpath(QStringLiteral("video"));
    const QString path = session.filePath(QStringLiteral("video/walkthrough.mov"));
    constexpr int writtenFrames = 10 * H264MovieWriter::framesPerSecond;

    int channel[2];
    ASSERT_EQ(pipe(channel), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(channel[0]);
        recordUntilKilled(path, writtenFrames, channel[1]);
    }
    close(channel[1]);
    char byte = 0;
    ASSERT_EQ(read(channel[0], &byte, 1), 1);
    close(channel[0]);
    ASSERT_EQ(kill(child, SIGKILL), 0);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));

    const auto facts = probeMovie(path, true);
    ASSERT_TRUE(facts.opened);
    EXPECT_EQ(facts.videoTracks, 1);
    EXPECT_EQ(facts.audioTracks, 1);
    EXPECT_EQ(facts.videoCodec, AV_CODEC_ID_H264);
    // Everything up to the last flushed fragment plays: at most a second (one
    // fragment), the frames the encoder holds (its lookahead and threads, the
    // same whatever the number of cores) and a frame or two in the muxer are lost.
    const int minimumFrames = writtenFrames - H264MovieWriter::framesPerSecond
        - H264MovieWriter::x264Lookahead - H264MovieWriter::x264FrameThreads - 2;
    EXPECT_GE(facts.decodedFrames, minimumFrames);
    EXPECT_LE(facts.decodedFrames, writtenFrames);

    const QList<Session> listed = SessionStore::listSessions();
    ASSERT_EQ(listed.size(), 1);
    EXPECT_EQ(listed.first().id, session.id);
    EXPECT_EQ(listed.first().existingWalkthroughVideoFile(), path);
}

TEST(CrashSurvivingMovie, AFinishedMovieReportsItsFullDuration)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("walkthrough.mov"));
    tandrel::test::writeGreyRampMovie(path, 100, 64, 48);
    const auto facts = probeMovie(path, true);
    ASSERT_TRUE(facts.opened);
    EXPECT_NEAR(facts.durationSeconds, 100.0 / H264MovieWriter::framesPerSecond, 0.1);
    EXPECT_EQ(facts.decodedFrames, 100);

    EXPECT_NEAR(
        tandrel::test::mediaSeconds(path).value_or(-1), 100.0 / H264MovieWriter::framesPerSecond, 0.1);
}

} // namespace
