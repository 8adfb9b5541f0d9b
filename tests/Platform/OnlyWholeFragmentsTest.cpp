#include "Platform/H264MovieWriter.h"
#include "Platform/WholeMovieFragments.h"

#include "Platform/MediaTestSupport.h"
#include "Support/MediaProbe.h"
#include "Support/OwnCondition.h"
#include "Support/ScratchVolume.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <random>
#include <sys/statvfs.h>

using tandrel::test::probeMovie;
using tandrel::test::runForOutput;

namespace {

constexpr int kWidth = 320;
constexpr int kHeight = 240;

// Noise compresses badly: each one-second fragment is hundreds of kilobytes,
// so a disk that fills has every chance to cut one part way.
class NoisyRecording
{
public:
    explicit NoisyRecording(const QString &path)
        : m_writer(
            path, { kWidth, kHeight }, { kWidth, kHeight, AV_PIX_FMT_BGR0 }, H264MovieWriter::AudioTrack::aac)
        , m_picture(size_t(kWidth) * kHeight * 4)
        , m_audio(av_frame_alloc())
    {
        m_audio->format = AV_SAMPLE_FMT_FLTP;
        m_audio->sample_rate = H264MovieWriter::audioSampleRate;
        av_channel_layout_default(&m_audio->ch_layout, H264MovieWriter::audioChannels);
        m_audio->nb_samples = m_writer.audioFrameSize();
        av_frame_get_buffer(m_audio.get(), 0);
    }

    void record(int frames)
    {
        const int samplesPerFrame = H264MovieWriter::audioSampleRate / H264MovieWriter::framesPerSecond;
        for (int n = 0; n < frames; ++n, ++m_frame) {
            for (uint8_t &byte : m_picture)
                byte = uint8_t(m_random());
            const uint8_t *planes[4] = { m_picture.data(), nullptr, nullptr, nullptr };
            const int strides[4] = { kWidth * 4, 0, 0, 0 };
            m_writer.writeVideo(planes, strides, m_frame);
            while (m_samples < (m_frame + 1) * samplesPerFrame) {
                av_frame_make_writable(m_audio.get());
                for (int channel = 0; channel < H264MovieWriter::audioChannels; ++channel)
                    std::fill_n(reinterpret_cast<float *>(m_audio->data[channel]), m_audio->nb_samples, 0.0f);
                m_audio->pts = m_samples;
                m_writer.writeAudio(m_audio.get());
                m_samples += m_audio->nb_samples;
            }
        }
    }

    QString finish() { return m_writer.finish(); }

private:
    H264MovieWriter m_writer;
    std::vector<uint8_t> m_picture;
    Ffmpeg::Frame m_audio;
    std::minstd_rand m_random { 7 };
    int64_t m_frame = 0;
    int64_t m_samples = 0;
};

// ffmpeg's own reading of the whole movie: its exit status and what it complained of.
std::pair<int, QString> decodeErrors(const QString &path)
{
    return runForOutput(
        QStringLiteral("ffmpeg"), { "-nostdin", "-v", "error", "-i", path, "-f", "null", "-" });
}

qint64 freeBytes(const QString &folder)
{
    struct statvfs stats
    {
    };
    if (::statvfs(QFile::encodeName(folder).constData(), &stats) != 0)
        return -1;
    return qint64(stats.f_bavail) * qint64(stats.f_frsize);
}

// Another program takes all but `left` bytes of the disk.
bool fillLeaving(const QString &folder, qint64 left)
{
    QFile filler(folder + QStringLiteral("/filler"));
    if (!filler.open(QIODevice::WriteOnly | QIODevice::Append))
        return false;
    const QByteArray block(64 * 1024, 'x');
    for (qint64 room = freeBytes(folder) - left; room > 0; room = freeBytes(folder) - left) {
        if (filler.write(block.constData(), std::min<qint64>(room, block.size())) <= 0)
            break;
        filler.flush();
    }
    return freeBytes(folder) <= left + 4096;
}

} // namespace

// The disk fills during a recording with more or less room left than a fragment
// needs: the movie that finish() leaves decodes without one error to its end,
// and holds what was recorded before the disk filled (3 s), but for the
// fragment that was still being written then (at most a second).
class OnlyWholeFragmentsTest : public ::testing::TestWithParam<qint64>
{
};

TEST_P(OnlyWholeFragmentsTest, AFullDiskLeavesAMovieThatDecodesToItsEnd)
{
    tandrel::test::ScratchVolume volume(24 * 1024 * 1024);
    if (!volume.isMounted())
        TANDREL_CONDITION_NOT_MADE("mounting a tmpfs was refused; no small disk to fill");
    const QString path = volume.path() + QStringLiteral("/walkthrough.mov");
    NoisyRecording recording(path);
    recording.record(3 * H264MovieWriter::framesPerSecond);
    ASSERT_TRUE(fillLeaving(volume.path(), GetParam()));
    recording.record(3 * H264MovieWriter::framesPerSecond);
    EXPECT_FALSE(recording.finish().isEmpty()) << "the full disk went unnoticed";

    const auto [status, errors] = decodeErrors(path);
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(errors.isEmpty()) << errors.toStdString();
    const auto facts = probeMovie(path, true);
    ASSERT_TRUE(facts.opened);
    EXPECT_GE(facts.decodedFrames, 2 * H264MovieWriter::framesPerSecond);
    EXPECT_EQ(WholeMovieFragments::end(path), QFile(path).size());
}

INSTANTIATE_TEST_SUITE_P(RoomLeft, OnlyWholeFragmentsTest,
    ::testing::Values(qint64(0), qint64(8 * 1024), qint64(40 * 1024), qint64(200 * 1024)),
    [](const ::testing::TestParamInfo<qint64> &info) { return "KiB" + std::to_string(info.param / 1024); });

// What another program does in the issue's own words: dd fills the disk while
// the recording runs, at whatever moment its writes land.
TEST(OnlyWholeFragments, DdFillingTheDiskMidRecordingLeavesAMovieThatDecodes)
{
    tandrel::test::ScratchVolume volume(24 * 1024 * 1024);
    if (!volume.isMounted())
        TANDREL_CONDITION_NOT_MADE("mounting a tmpfs was refused; no small disk to fill");
    const QString path = volume.path() + QStringLiteral("/walkthrough.mov");
    NoisyRecording recording(path);
    recording.record(2 * H264MovieWriter::framesPerSecond);
    QProcess dd;
    dd.start(QStringLiteral("dd"),
        { QStringLiteral("if=/dev/zero"), QStringLiteral("of=") + volume.path() + QStringLiteral("/fill"),
            QStringLiteral("bs=64k") });
    ASSERT_TRUE(dd.waitForStarted());
    int recordedWhileFilling = 0;
    while (!dd.waitForFinished(0)) {
        recording.record(1);
        ++recordedWhileFilling;
    }
    // dd stopped because the disk was full, while the recording went on.
    EXPECT_GT(recordedWhileFilling, 0);
    EXPECT_EQ(dd.exitStatus(), QProcess::NormalExit);
    EXPECT_NE(dd.exitCode(), 0);
    EXPECT_TRUE(dd.readAllStandardError().contains("No space left on device"));
    EXPECT_LT(freeBytes(volume.path()), 64 * 1024);
    recording.record(2 * H264MovieWriter::framesPerSecond);
    EXPECT_FALSE(recording.finish().isEmpty()) << "the full disk went unnoticed";

    const auto [status, errors] = decodeErrors(path);
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(errors.isEmpty()) << errors.toStdString();
    EXPECT_EQ(WholeMovieFragments::end(path), QFile(path).size());
}

// Every cut of a finished movie, as a crash or a full disk could leave it:
// trimmed, ffmpeg reads it without one error, and no cut point gives a longer
// file than a later one.
TEST(OnlyWholeFragments, EveryCutOfAMovieTrimsToOneThatDecodes)
{
    QTemporaryDir dir;
    const QString whole = dir.filePath(QStringLiteral("whole.mov"));
    {
        NoisyRecording recording(whole);
        recording.record(4 * H264MovieWriter::framesPerSecond);
        ASSERT_TRUE(recording.finish().isEmpty());
    }
    QFile source(whole);
    ASSERT_TRUE(source.open(QIODevice::ReadOnly));
    const QByteArray bytes = source.readAll();
    ASSERT_GT(bytes.size(), 100000);
    EXPECT_EQ(WholeMovieFragments::end(whole), bytes.size());

    std::minstd_rand random(11);
    QList<qint64> cuts { 0, 8, 100, bytes.size() - 1 };
    for (int n = 0; n < 24; ++n)
        cuts.append(qint64(random() % quint32(bytes.size())));
    std::sort(cuts.begin(), cuts.end());
    qint64 previous = 0;
    for (const qint64 cut : cuts) {
        const QString path = dir.filePath(QStringLiteral("cut-%1.mov").arg(cut));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes.left(cut));
        file.close();
        const auto reading = WholeMovieFragments::read(path);
        const std::optional<qint64> end = WholeMovieFragments::end(path);
        if (!end) {
            // Not even the header is whole: nothing to keep, and nothing claimed.
            EXPECT_FALSE(WholeMovieFragments::trim(path));
            continue;
        }
        EXPECT_LE(*end, cut);
        EXPECT_GE(*end, previous) << "cut at " << cut;
        previous = *end;
        ASSERT_TRUE(WholeMovieFragments::trim(path));
        EXPECT_EQ(QFile(path).size(), *end);
        // The header alone holds no picture to decode (the writer removes such a movie).
        if (reading->fragments == 0) {
            QFile::remove(path);
            continue;
        }
        const auto [status, errors] = decodeErrors(path);
        EXPECT_EQ(status, 0) << "cut at " << cut;
        EXPECT_TRUE(errors.isEmpty()) << "cut at " << cut << ": " << errors.toStdString();
        QFile::remove(path);
    }
}
