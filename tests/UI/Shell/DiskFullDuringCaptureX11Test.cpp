#include "Capture/CutShortCapture.h"
#include "Core/RecordFile.h"
#include "Core/TandrelStorage.h"
#include "Library/Event.h"
#include "Library/Session.h"
#include "Library/SessionMeta.h"
#include "Library/SessionStore.h"
#include "Support/AccessibleElementLocator.h"
#include "Support/Capture/WaitUntil.h"
#include "Support/FinishedRecordings.h"
#include "Support/MediaProbe.h"
#include "Support/OwnCondition.h"
#include "Support/PulseAudioServer.h"
#include "Support/RunningTandrel.h"
#include "Support/ScratchVolume.h"
#include "Support/SpeechAudio.h"
#include "Support/TandrelProcess.h"
#include "Support/TempLibrary.h"

#include <QDirIterator>
#include <QFile>
#include <QJsonDocument>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>


using namespace tandrel::test;

// The library on a small disk that another program fills during a narrated SOP
// capture: within seconds the recording bar says the disk is full and the
// capture stops by itself; every record in the session is whole, the narration
// plays to its end and is transcribed, the event log ends with its stop, and
// the session reads as cut short by the full disk.
TEST(DiskFullDuringCaptureX11Test, AFullDiskStopsTheCaptureAndKeepsWhatItRecorded)
{
    ScratchVolume volume(48 * 1024 * 1024);
    if (!volume.isMounted())
        TANDREL_CONDITION_NOT_MADE("mounting a tmpfs was refused; no small disk to fill");
    PulseAudioServer audio;
    ASSERT_TRUE(audio.start()) << audio.error().toStdString();
    QTemporaryDir sounds;
    const QString sentence = SpeechAudio::spoken(sounds.path(), QStringLiteral("sentence.wav"),
        QStringLiteral("open the invoice and check the total"));
    ASSERT_FALSE(sentence.isEmpty());

    // The whole home on the small disk, the library with it.
    const QString home = volume.path();
    TempLibrary library; // puts the override back afterwards
    TandrelStorage::setOverrideRoot(home + QStringLiteral("/.local/share/Tandrel"));
    TandrelProcess tandrel(home);
    ASSERT_TRUE(tandrel.start());
    std::optional<Session> session;
    ASSERT_NO_FATAL_FAILURE(startSOPCapture(tandrel, session));
    for (const int x : { 300, 500 })
        clickAt(x, 300);
    ASSERT_TRUE(audio.play(sentence));

    ASSERT_TRUE(fillDisk(home));
    // The bar says so while the capture finishes.
    EXPECT_TRUE(locateAccessible(
        tandrel.pid(), QStringLiteral("label"), QStringLiteral("The disk is full: recording stopped"))
                    .has_value());
    const auto finalMeta = [&] {
        const auto meta = SessionMeta::read(session->metaPath());
        return meta && meta->final;
    };
    ASSERT_TRUE(waitUntil(finalMeta, 120000)) << "the capture never finished";

    // Every record of the session is whole.
    QDirIterator files(session->folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    int records = 0;
    while (files.hasNext()) {
        const QString path = files.next();
        if (path.endsWith(QStringLiteral(".json"))) {
            ++records;
            QJsonParseError error {};
            QJsonDocument::fromJson(*RecordFile::read(path), &error);
            EXPECT_EQ(error.error, QJsonParseError::NoError) << path.toStdString();
        } else if (path.endsWith(QStringLiteral(".jsonl"))) {
            const QList<QByteArray> lines
                = RecordFile::read(path, RecordFile::largestEventLogBytes)->split('\n');
            for (const QByteArray &line : lines) {
                if (line.isEmpty())
                    continue;
                QJsonParseError error {};
                QJsonDocument::fromJson(line, &error);
                EXPECT_EQ(error.error, QJsonParseError::NoError)
                    << path.toStdString() << ": " << line.toStdString();
            }
        }
    }
    EXPECT_GE(records, 1);
    const auto meta = SessionMeta::read(session->metaPath());
    ASSERT_TRUE(meta.has_value());
    EXPECT_EQ(meta->cutShort, SessionMeta::cutShortByFullDisk);
    EXPECT_TRUE(meta->stoppedAt.has_value());
    EXPECT_EQ(CutShortCapture::reason(*session, nullptr), CutShortCapture::Reason::diskFull);
    const QList<Event> events = readEvents(session->eventsPath());
    ASSERT_FALSE(events.isEmpty());
    EXPECT_EQ(events.first().kind, Event::Kind::start);
    EXPECT_EQ(events.last().kind, Event::Kind::stop);

    // The narration plays to its end, without one error, and was transcribed.
    const QString narration = session->filePath(QStringLiteral("narration/narration.caf"));
    const auto [probed, duration] = runForOutput(QStringLiteral("ffprobe"),
        { "-v", "error", "-show_entries", "format=duration", "-of", "csv=p=0", narration });
    EXPECT_EQ(probed, 0) << duration.toStdString();
    EXPECT_GT(duration.toDouble(), 1.0) << duration.toStdString();
    const auto [decoded, errors]
        = runForOutput(QStringLiteral("ffmpeg"), { "-nostdin", "-v", "error", "-i", narration, "-f", "null", "-" });
    EXPECT_EQ(decoded, 0);
    EXPECT_TRUE(errors.isEmpty()) << errors.toStdString();
    const auto transcript
        = RecordFile::readUtf8(session->filePath(QStringLiteral("narration/narration.txt")));
    ASSERT_TRUE(transcript.has_value());
    EXPECT_FALSE(transcript->contains(QStringLiteral("incomplete"), Qt::CaseInsensitive))
        << transcript->toStdString();
    // The movie plays up to where the disk filled.
    const auto [movieProbed, movieSeconds] = runForOutput(QStringLiteral("ffprobe"),
        { "-v", "error", "-show_entries", "format=duration", "-of", "csv=p=0",
            session->filePath(QStringLiteral("video/walkthrough.mov")) });
    EXPECT_EQ(movieProbed, 0) << movieSeconds.toStdString();
    EXPECT_GT(movieSeconds.toDouble(), 1.0) << movieSeconds.toStdString();
    EXPECT_FALSE(QFile::exists(home + QStringLiteral("/.local/share/Tandrel/sessions/.capture-headroom")));
}
