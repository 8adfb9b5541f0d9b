#include "Platform/CafFileWriter.h"
#include "Core/TandrelError.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

extern "C" {
#include <libavformat/avformat.h>
}

namespace {

struct ReadBack
{
    bool opened = false;
    QString formatName;
    AVCodecID codec = AV_CODEC_ID_NONE;
    int sampleRate = 0;
    int channels = 0;
    double durationSeconds = 0;
    int64_t declaredFrames = 0; // from the data chunk's size, which only the trailer writes
    QByteArray pcm;
};

// Reads the file back through libavformat's own demuxer, packets untouched.
ReadBack readBack(const QString &path)
{
    ReadBack result;
    AVFormatContext *context = nullptr;
    const QByteArray name = QFile::encodeName(path);
    if (avformat_open_input(&context, name.constData(), nullptr, nullptr) < 0)
        return result;
    avformat_find_stream_info(context, nullptr);
    result.opened = true;
    result.formatName = QString::fromLatin1(context->iformat->name);
    const AVStream *stream = context->streams[0];
    result.codec = stream->codecpar->codec_id;
    result.sampleRate = stream->codecpar->sample_rate;
    result.channels = stream->codecpar->ch_layout.nb_channels;
    result.declaredFrames = stream->nb_frames;
    if (stream->duration != AV_NOPTS_VALUE)
        result.durationSeconds = stream->duration * av_q2d(stream->time_base);
    AVPacket *packet = av_packet_alloc();
    while (av_read_frame(context, packet) >= 0) {
        result.pcm.append(reinterpret_cast<const char *>(packet->data), packet->size);
        av_packet_unref(packet);
    }
    av_packet_free(&packet);
    avformat_close_input(&context);
    return result;
}

QAudioFormat formatOf(QAudioFormat::SampleFormat sampleFormat, int rate, int channels)
{
    QAudioFormat format;
    format.setSampleFormat(sampleFormat);
    format.setSampleRate(rate);
    format.setChannelCount(channels);
    return format;
}

QByteArray ramp(int frames, int bytesPerFrame)
{
    QByteArray bytes(qsizetype(frames) * bytesPerFrame, Qt::Uninitialized);
    for (qsizetype i = 0; i < bytes.size(); ++i)
        bytes[i] = char((i * 7 + 3) & 0xff);
    return bytes;
}

struct FormatCase
{
    QAudioFormat::SampleFormat sampleFormat;
    int rate;
    int channels;
    AVCodecID codec;
};

void PrintTo(const FormatCase &c, std::ostream *out)
{
    *out << c.rate << " Hz, " << c.channels << " channels";
}

class CafFileWriterFormats : public ::testing::TestWithParam<FormatCase>
{
};

// The microphone's bytes go into the file unchanged, whatever their layout,
// even when the input hands over blocks that split a frame.
TEST_P(CafFileWriterFormats, keepsTheInputFormatAndEveryByte)
{
    const FormatCase c = GetParam();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("note-001.caf"));
    const QAudioFormat format = formatOf(c.sampleFormat, c.rate, c.channels);
    const int frames = c.rate * 3 / 2;
    const QByteArray samples = ramp(frames, format.bytesPerFrame());

    CafFileWriter writer;
    writer.open(path, format);
    qsizetype offset = 0;
    const qsizetype blocks[] = { 1, 4093, 5, 16384, 777 };
    for (int i = 0; offset < samples.size(); ++i) {
        const qsizetype size = std::min(blocks[i % 5], samples.size() - offset);
        ASSERT_TRUE(writer.write(samples.constData() + offset, size)) << writer.errorString().toStdString();
        offset += size;
    }
    EXPECT_EQ(writer.framesWritten(), frames);
    writer.close();

    const ReadBack file = readBack(path);
    ASSERT_TRUE(file.opened);
    EXPECT_EQ(file.formatName, QStringLiteral("caf"));
    EXPECT_EQ(file.codec, c.codec);
    EXPECT_EQ(file.sampleRate, c.rate);
    EXPECT_EQ(file.channels, c.channels);
    EXPECT_NEAR(file.durationSeconds, 1.5, 1e-6);
    EXPECT_EQ(file.declaredFrames, frames);
    EXPECT_EQ(file.pcm, samples);
}

INSTANTIATE_TEST_SUITE_P(Formats, CafFileWriterFormats,
    ::testing::Values(FormatCase { QAudioFormat::Int16, 48000, 2, AV_CODEC_ID_PCM_S16LE },
        FormatCase { QAudioFormat::Float, 44100, 1, AV_CODEC_ID_PCM_F32LE },
        FormatCase { QAudioFormat::Int32, 16000, 2, AV_CODEC_ID_PCM_S32LE },
        FormatCase { QAudioFormat::Int16, 8000, 1, AV_CODEC_ID_PCM_S16LE }));

TEST(CafFileWriter, aFileWithoutAudioStillOpens)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("narration.caf"));
    CafFileWriter writer;
    writer.open(path, formatOf(QAudioFormat::Int16, 48000, 2));
    writer.close();
    const ReadBack file = readBack(path);
    ASSERT_TRUE(file.opened);
    EXPECT_TRUE(file.pcm.isEmpty());
}

TEST(CafFileWriter, refusesEightBitSamplesWithoutLeavingAFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("note-001.caf"));
    CafFileWriter writer;
    EXPECT_FALSE(CafFileWriter::supports(QAudioFormat::UInt8));
    EXPECT_THROW(writer.open(path, formatOf(QAudioFormat::UInt8, 22050, 1)), FileError);
    EXPECT_FALSE(writer.isOpen());
    EXPECT_FALSE(QFile::exists(path));
}

TEST(CafFileWriter, aMissingFolderIsAFileError)
{
    QTemporaryDir dir;
    CafFileWriter writer;
    const QString path = dir.filePath(QStringLiteral("gone/narration.caf"));
    try {
        writer.open(path, formatOf(QAudioFormat::Int16, 48000, 1));
        FAIL() << "opened a file in a missing folder";
    } catch (const FileError &error) {
        EXPECT_EQ(error.path(), path);
        EXPECT_FALSE(error.description().isEmpty());
    }
    EXPECT_FALSE(writer.isOpen());
    EXPECT_FALSE(writer.write("ab", 2));
}

} // namespace
