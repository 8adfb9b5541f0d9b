#include "Core/RecordFile.h"
#include "Core/TandrelError.h"
#include "Library/Event.h"
#include "Library/EventWriter.h"
#include "Platform/CafFileWriter.h"
#include "Support/MediaProbe.h"
#include "Support/OwnCondition.h"
#include "Support/ScratchVolume.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QProcess>
#include <gtest/gtest.h>


// What every writer of the library does when the disk fills under it: a record
// is replaced whole or not at all, the event log keeps whole lines, and a sound
// file ends on a whole sample frame with a size that says so.
namespace {

using tandrel::test::fillDisk;
using tandrel::test::ScratchVolume;

void freeSpace(const QString &folder)
{
    QFile::remove(folder + QStringLiteral("/filler"));
}

QByteArray record(qsizetype size, char fillWith)
{
    QByteArray bytes = "{\"id\":\"" + QByteArray(size - 10, fillWith) + "\"}\n";
    return bytes.left(size - 1) + "\n";
}

// The first line of ffmpeg's complaints while it decodes the whole file; empty when none.
QString decodeErrors(const QString &path)
{
    QProcess ffmpeg;
    ffmpeg.setProcessChannelMode(QProcess::MergedChannels);
    ffmpeg.start(QStringLiteral("ffmpeg"),
        { QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-i"), path, QStringLiteral("-f"),
            QStringLiteral("null"), QStringLiteral("-") });
    if (!ffmpeg.waitForFinished(60000))
        return QStringLiteral("ffmpeg did not finish");
    const QString output = QString::fromUtf8(ffmpeg.readAll()).trimmed();
    if (ffmpeg.exitCode() != 0 && output.isEmpty())
        return QStringLiteral("ffmpeg failed");
    return output;
}

class DiskFullDuringCaptureTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!volume.isMounted())
            TANDREL_CONDITION_NOT_MADE("mounting a tmpfs was refused; nothing to fill");
    }

    ScratchVolume volume { 1024 * 1024 };
};

} // namespace

TEST_F(DiskFullDuringCaptureTest, TheAtomicWriterLeavesTheOldRecordByteForByte)
{
    // A new record the size of the old one, and one larger than a page.
    for (const qsizetype newSize : { qsizetype(132), qsizetype(9000) }) {
        SCOPED_TRACE(newSize);
        const QString path = volume.path() + QStringLiteral("/meta.json");
        const QByteArray old = record(132, 'a');
        RecordFile::writeAtomically(path, old);
        ASSERT_TRUE(fillDisk(volume.path()));

        try {
            RecordFile::writeAtomically(path, record(newSize, 'b'));
            ADD_FAILURE() << "the write on a full disk reported success";
        } catch (const FileError &error) {
            EXPECT_TRUE(error.description().contains(QStringLiteral("No space left on device")))
                << error.description().toStdString();
        }
        EXPECT_EQ(RecordFile::readChecked(path), old);
        // Nothing of the failed write is left behind.
        EXPECT_EQ(QDir(volume.path()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot),
            QStringList({ QStringLiteral("filler"), QStringLiteral("meta.json") }));

        freeSpace(volume.path());
        RecordFile::writeAtomically(path, record(newSize, 'b'));
        EXPECT_EQ(RecordFile::readChecked(path), record(newSize, 'b'));
        QFile::remove(path);
    }
}

TEST_F(DiskFullDuringCaptureTest, TheEventLogKeepsWholeLinesAndTakesTheStopOnceThereIsRoom)
{
    const QString path = volume.path() + QStringLiteral("/events.jsonl");
    auto event = [](Event::Kind kind, int n) {
        Event e;
        e.ts = 1700000000.0 + n;
        e.kind = kind;
        e.note = QString(300, QLatin1Char('k')) + QString::number(n);
        return e;
    };
    {
        EventWriter writer(path);
        writer.append(event(Event::Kind::start, 0));
        writer.close();
    }
    ASSERT_TRUE(fillDisk(volume.path()));
    {
        EventWriter writer(path);
        // Lines until the disk takes no more, some cut part way.
        for (int n = 1; n <= 200; ++n)
            writer.append(event(Event::Kind::annotation, n));
        writer.close();
    }
    freeSpace(volume.path());
    {
        EventWriter writer(path);
        writer.append(event(Event::Kind::stop, 999));
        writer.close();
    }
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = file.readAll().split('\n');
    ASSERT_GE(lines.size(), 3);
    EXPECT_TRUE(lines.last().isEmpty());
    for (qsizetype i = 0; i + 1 < lines.size(); ++i) {
        QJsonParseError error {};
        QJsonDocument::fromJson(lines.at(i), &error);
        EXPECT_EQ(error.error, QJsonParseError::NoError)
            << "line " << i + 1 << ": " << lines.at(i).left(80).toStdString();
    }
    const QList<Event> events = readEvents(path);
    ASSERT_FALSE(events.isEmpty());
    EXPECT_EQ(events.first().kind, Event::Kind::start);
    EXPECT_EQ(events.last().kind, Event::Kind::stop);
}

TEST_F(DiskFullDuringCaptureTest, TheNarrationEndsOnAWholeSampleFrameThatPlaysToItsEnd)
{
    // Six bytes a frame never line up with the file system's pages.
    QAudioFormat format;
    format.setSampleFormat(QAudioFormat::Int16);
    format.setSampleRate(16000);
    format.setChannelCount(3);
    const QString path = volume.path() + QStringLiteral("/narration.caf");
    CafFileWriter writer;
    writer.open(path, format);
    QByteArray chunk(format.bytesForDuration(100000) + 2, '\0');
    for (qsizetype i = 0; i < chunk.size(); ++i)
        chunk[i] = char((i * 7) % 251);
    ASSERT_TRUE(writer.write(chunk.constData(), chunk.size()));
    ASSERT_TRUE(fillDisk(volume.path()));

    bool refused = false;
    for (int i = 0; i < 50 && !refused; ++i)
        refused = !writer.write(chunk.constData(), chunk.size());
    EXPECT_TRUE(refused);
    EXPECT_FALSE(writer.write(chunk.constData(), chunk.size())) << "a write after a failed one went in";
    writer.close();

    const qint64 frames = writer.framesWritten();
    EXPECT_GE(frames, 1600);
    EXPECT_EQ(decodeErrors(path), QString());
    EXPECT_NEAR(tandrel::test::mediaSeconds(path).value_or(-1), frames / 16000.0, 0.001);
}
