#include "Platform/CafFileWriter.h"
#include "Platform/Ffmpeg.h"
#include "Platform/MediaTestSupport.h"
#include "Support/SpeechAudio.h"

#include <QAudioFormat>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <vector>

namespace SpeechAudio = tandrel::test::SpeechAudio;

namespace {

class FfmpegOpenInput : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_wav = SpeechAudio::silence(m_dir.path(), QStringLiteral("quiet.wav"), 1.0, 48000, 2);
        ASSERT_FALSE(m_wav.isEmpty()) << "sox failed";

        QAudioFormat format;
        format.setSampleFormat(QAudioFormat::Int16);
        format.setSampleRate(48000);
        format.setChannelCount(1);
        m_caf = m_dir.filePath(QStringLiteral("narration.caf"));
        CafFileWriter writer;
        writer.open(m_caf, format);
        const std::vector<char> samples(48000 * 2, 0);
        ASSERT_TRUE(writer.write(samples.data(), qint64(samples.size())));
        writer.close();

        m_movie = m_dir.filePath(QStringLiteral("walkthrough.mov"));
        tandrel::test::writeGreyRampMovie(m_movie, 15);
    }

    // A copy of a file under another name.
    QString copy(const QString &from, const QString &name) const
    {
        const QString to = m_dir.filePath(name);
        EXPECT_TRUE(QFile::copy(from, to));
        return to;
    }

    // The name of the demuxer that read the file, or the error code.
    static std::pair<QString, int> open(const QString &path)
    {
        AVFormatContext *context = nullptr;
        const int status = Ffmpeg::openInput(&context, path);
        if (status < 0) {
            EXPECT_EQ(context, nullptr);
            return { QString(), status };
        }
        const Ffmpeg::Input input(context);
        return { QString::fromLatin1(input->iformat->name), status };
    }

    QTemporaryDir m_dir;
    QString m_wav;
    QString m_caf;
    QString m_movie;
};

// Each file is read by the demuxer of what it holds, whether its name says
// so, says something else or says nothing.
TEST_F(FfmpegOpenInput, EachFileIsReadByTheDemuxerOfWhatItHolds)
{
    const QString mov = QStringLiteral("mov,mp4,m4a,3gp,3g2,mj2");
    const struct
    {
        QString path;
        QString demuxer;
    } cases[] = {
        { m_caf, QStringLiteral("caf") },
        { m_wav, QStringLiteral("wav") },
        { m_movie, mov },
        { copy(m_movie, QStringLiteral("walkthrough.MP4")), mov },
        { copy(m_wav, QStringLiteral("note.caf")), QStringLiteral("wav") },
        { copy(m_caf, QStringLiteral("note.wav")), QStringLiteral("caf") },
        { copy(m_caf, QStringLiteral("note.mov")), QStringLiteral("caf") },
        { copy(m_movie, QStringLiteral("movie.caf")), mov },
        { copy(m_wav, QStringLiteral("no-suffix")), QStringLiteral("wav") },
        { copy(m_caf, QStringLiteral("other.suffix")), QStringLiteral("caf") },
    };
    for (const auto &c : cases) {
        const auto [demuxer, status] = open(c.path);
        EXPECT_EQ(status, 0) << c.path.toStdString() << ": " << Ffmpeg::errorText(status).toStdString();
        EXPECT_EQ(demuxer, c.demuxer) << c.path.toStdString();
    }
}

// A file that is not media, or is not there, fails as it would when probed.
TEST_F(FfmpegOpenInput, FailuresAreTheProbesOwn)
{
    for (const char *name : { "garbage.mov", "garbage.caf", "garbage.wav", "garbage" }) {
        const QString path = m_dir.filePath(QString::fromLatin1(name));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(64, 'x'));
        file.close();
        AVFormatContext *probed = nullptr;
        const int expected = avformat_open_input(&probed, QFile::encodeName(path).constData(), nullptr, nullptr);
        ASSERT_LT(expected, 0) << name;
        EXPECT_EQ(open(path).second, expected) << name;
    }
    EXPECT_EQ(open(m_dir.filePath(QStringLiteral("missing.caf"))).second, AVERROR(ENOENT));
}

} // namespace
