#include "Platform/H264MovieWriter.h"

#include "Platform/MediaTestSupport.h"
#include "Platform/ScreenRecorderErrors.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <random>
#include <sys/resource.h>

using tandrel::test::probeMovie;

namespace {

TEST(H264MovieWriter, WritesOneH264TrackInAQuickTimeMovie)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("walkthrough.mov"));
    tandrel::test::writeGreyRampMovie(path, 45, 320, 240);
    const auto facts = probeMovie(path, true);
    ASSERT_TRUE(facts.opened);
    EXPECT_TRUE(facts.container.contains(QLatin1String("mov")));
    EXPECT_EQ(facts.videoTracks, 1);
    EXPECT_EQ(facts.audioTracks, 0);
    EXPECT_EQ(facts.videoCodec, AV_CODEC_ID_H264);
    EXPECT_EQ(facts.pixelFormat, AV_PIX_FMT_YUV420P);
    EXPECT_EQ(facts.width, 320);
    EXPECT_EQ(facts.height, 240);
    EXPECT_NEAR(facts.durationSeconds, 3.0, 0.1);
    EXPECT_EQ(facts.decodedFrames, 45);
}

// Slots left out hold the picture before them, and a repeat holds the last one
// on: the movie's length and its frames' times follow the slots, not the count.
TEST(H264MovieWriter, APictureLastsUntilTheNextSlotWritten)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("walkthrough.mov"));
    {
        H264MovieWriter writer(
            path, { 64, 48 }, { 64, 48, AV_PIX_FMT_BGR0 }, H264MovieWriter::AudioTrack::none);
        std::vector<uint8_t> picture(64 * 48 * 4);
        const uint8_t *planes[4] = { picture.data(), nullptr, nullptr, nullptr };
        const int strides[4] = { 64 * 4, 0, 0, 0 };
        for (const int slot : { 0, 3, 4, 10 }) {
            std::fill(picture.begin(), picture.end(), static_cast<uint8_t>(20 * slot));
            writer.writeVideo(planes, strides, slot);
        }
        writer.repeatVideo(20);
        EXPECT_EQ(writer.videoFramesWritten(), 5);
        ASSERT_TRUE(writer.finish().isEmpty());
    }
    const auto facts = probeMovie(path, true);
    ASSERT_TRUE(facts.opened);
    EXPECT_NEAR(facts.durationSeconds, 21.0 / H264MovieWriter::framesPerSecond, 0.01);
    EXPECT_EQ(facts.decodedFrames, 5);

    // What a player shows 0.5 s in (slot 7.5) is the picture of slot 4.
    AVFormatContext *context = nullptr;
    ASSERT_GE(avformat_open_input(&context, QFile::encodeName(path).constData(), nullptr, nullptr), 0);
    Ffmpeg::Input input(context);
    ASSERT_GE(avformat_find_stream_info(context, nullptr), 0);
    std::vector<double> times;
    Ffmpeg::Packet packet(av_packet_alloc());
    while (av_read_frame(context, packet.get()) >= 0) {
        times.push_back(packet->pts * av_q2d(context->streams[packet->stream_index]->time_base));
        av_packet_unref(packet.get());
    }
    ASSERT_EQ(times.size(), 5u);
    const double slot = 1.0 / H264MovieWriter::framesPerSecond;
    const std::vector<double> expected { 0, 3 * slot, 4 * slot, 10 * slot, 20 * slot };
    for (size_t n = 0; n < times.size(); ++n)
        EXPECT_NEAR(times[n], expected[n], 0.001) << "frame " << n;
}

// A movie whose first picture belongs to a later slot (the recorder came up
// after the capture's start) shows that picture from zero on, and every later
// picture still at its own slot.
TEST(H264MovieWriter, TheFirstPictureShowsFromZeroWhenItsSlotComesLater)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("walkthrough.mov"));
    {
        H264MovieWriter writer(
            path, { 64, 48 }, { 64, 48, AV_PIX_FMT_BGR0 }, H264MovieWriter::AudioTrack::none);
        std::vector<uint8_t> picture(64 * 48 * 4);
        const uint8_t *planes[4] = { picture.data(), nullptr, nullptr, nullptr };
        const int strides[4] = { 64 * 4, 0, 0, 0 };
        for (const int slot : { 4, 5, 9 }) {
            std::fill(picture.begin(), picture.end(), static_cast<uint8_t>(20 * slot));
            writer.writeVideo(planes, strides, slot);
        }
        ASSERT_TRUE(writer.finish().isEmpty());
    }
    const auto facts = probeMovie(path, true);
    ASSERT_TRUE(facts.opened);
    EXPECT_NEAR(facts.durationSeconds, 10.0 / H264MovieWriter::framesPerSecond, 0.01);

    AVFormatContext *context = nullptr;
    ASSERT_GE(avformat_open_input(&context, QFile::encodeName(path).constData(), nullptr, nullptr), 0);
    Ffmpeg::Input input(context);
    ASSERT_GE(avformat_find_stream_info(context, nullptr), 0);
    std::vector<double> times;
    Ffmpeg::Packet packet(av_packet_alloc());
    while (av_read_frame(context, packet.get()) >= 0) {
        times.push_back(packet->pts * av_q2d(context->streams[packet->stream_index]->time_base));
        av_packet_unref(packet.get());
    }
    const double slot = 1.0 / H264MovieWriter::framesPerSecond;
    const std::vector<double> expected { 0, 4 * slot, 5 * slot, 9 * slot };
    ASSERT_EQ(times.size(), expected.size());
    for (size_t n = 0; n < times.size(); ++n)
        EXPECT_NEAR(times[n], expected[n], 0.001) << "frame " << n;

    // What a player shows at zero is the picture of slot 4.
    const QString still = dir.filePath(QStringLiteral("zero.png"));
    ASSERT_EQ(QProcess::execute(QStringLiteral("ffmpeg"),
                  { QStringLiteral("-nostdin"), QStringLiteral("-v"), QStringLiteral("error"),
                      QStringLiteral("-i"), path, QStringLiteral("-frames:v"), QStringLiteral("1"), still }),
        0);
    const QImage zero(still);
    ASSERT_FALSE(zero.isNull());
    EXPECT_NEAR(qGray(zero.pixel(32, 24)), 80, 4);
}

// Lowers this process's file-size limit, so writes past it fail with EFBIG
// the way they fail on a full disk.
class FileSizeLimit
{
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &m_previous);
        m_previousHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = m_previous;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &m_previous);
        std::signal(SIGXFSZ, m_previousHandler);
    }

private:
    rlimit m_previous {};
    void (*m_previousHandler)(int) = nullptr;
};

TEST(H264MovieWriter, AWriteFailureAfterTheStartIsReportedByFinish)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("walkthrough.mov"));
    QString error;
    {
        FileSizeLimit limit(8192);
        H264MovieWriter writer(
            path, { 128, 96 }, { 128, 96, AV_PIX_FMT_BGR0 }, H264MovieWriter::AudioTrack::none);
        // Noise does not compress, so the movie soon outgrows the limit.
        std::mt19937 random(7);
        std::vector<uint8_t> picture(128 * 96 * 4);
        const uint8_t *planes[4] = { picture.data(), nullptr, nullptr, nullptr };
        const int strides[4] = { 128 * 4, 0, 0, 0 };
        for (int n = 0; n < 45; ++n) {
            for (auto &byte : picture)
                byte = static_cast<uint8_t>(random());
            writer.writeVideo(planes, strides, n);
        }
        error = writer.finish();
    }
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(
        probeMovie(path).opened && probeMovie(path).videoTracks == 1 && probeMovie(path).durationSeconds > 2);
}

TEST(H264MovieWriter, AMovieWithoutFramesIsNotLeftBehind)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("walkthrough.mov"));
    H264MovieWriter writer(path, { 64, 48 }, { 64, 48, AV_PIX_FMT_BGR0 }, H264MovieWriter::AudioTrack::none);
    EXPECT_TRUE(writer.finish().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(path));
}

TEST(H264MovieWriter, AnUncreatableFileFailsAtOnce)
{
    QTemporaryDir dir;
    EXPECT_THROW(H264MovieWriter(dir.filePath(QStringLiteral("missing/walkthrough.mov")), { 64, 48 },
                     { 64, 48, AV_PIX_FMT_BGR0 }, H264MovieWriter::AudioTrack::none),
        TandrelError);
}

} // namespace
