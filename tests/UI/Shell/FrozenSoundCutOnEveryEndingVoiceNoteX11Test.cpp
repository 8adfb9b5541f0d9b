#include "Core/TandrelStorage.h"
#include "Library/Event.h"
#include "Library/Session.h"
#include "Library/SessionMeta.h"
#include "Support/AccessibleElementLocator.h"
#include "Support/Capture/WaitUntil.h"
#include "Support/FinishedRecordings.h"
#include "Support/MediaProbe.h"
#include "Support/OwnCondition.h"
#include "Support/PrivateXServer.h"
#include "Support/PulseAudioServer.h"
#include "Support/ScratchVolume.h"
#include "Support/TandrelProcess.h"
#include "Support/TempLibrary.h"
#include "Support/XSessionManager.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <csignal>
#include <memory>
#include <optional>
#include <ostream>
#include <unistd.h>

using namespace tandrel::test;

namespace {

enum class End { stop, xServerLost, sigterm, logout, diskFull };

struct Ending
{
    const char *name;
    End end;
    // The sound server frozen before Stop is clicked, the end coming while the
    // movie still waits for it; otherwise the end comes while the note records.
    bool soundFrozen;
    // What meta.json says afterwards: finishing ran to its end (true), was cut
    // off by the end (false), or either, by how far it got in the time it had.
    std::optional<bool> final;
};

void PrintTo(const Ending &ending, std::ostream *out)
{
    *out << ending.name;
}

class FrozenSoundCutOnEveryEndingVoiceNoteX11Test : public ::testing::TestWithParam<Ending>
{
};

// This process's DISPLAY for a while (xsm and its tools find their desktop there).
class DisplayFor
{
public:
    explicit DisplayFor(const QByteArray &display)
        : m_previous(qgetenv("DISPLAY"))
    {
        qputenv("DISPLAY", display);
    }
    ~DisplayFor() { qputenv("DISPLAY", m_previous); }

private:
    QByteArray m_previous;
};

} // namespace

// A voice note records (Record + Narration, a tone sounding into the
// microphone) when the capture ends: by Stop, by a full disk, by the loss of the
// X server, SIGTERM or a logout, the last three with the sound server frozen
// after Stop so that finishing is still waiting on the movie's sound, or with
// the note still recording. Whatever the end, the log has the note's one line,
// naming its file and timed at the stop, and then the stop as its last line;
// the note's file plays to its end; meta.json says whether finishing ran.
TEST_P(FrozenSoundCutOnEveryEndingVoiceNoteX11Test, TheNoteHasItsLineBeforeTheStop)
{
    const Ending &ending = GetParam();
    std::unique_ptr<ScratchVolume> volume;
    if (ending.end == End::diskFull) {
        volume = std::make_unique<ScratchVolume>(48 * 1024 * 1024);
        if (!volume->isMounted())
            TANDREL_CONDITION_NOT_MADE("mounting a tmpfs was refused; no small disk to fill");
    }
    PulseAudioServer audio;
    ASSERT_TRUE(audio.start()) << audio.error().toStdString();
    ASSERT_TRUE(audio.startTone()) << audio.error().toStdString();
    // Whatever fails, the server goes on before it is ended.
    struct Thaw
    {
        PulseAudioServer &audio;
        ~Thaw() { audio.hold(false); }
    } thaw { audio };
    PrivateXServer xserver(QStringLiteral("1024x768x24"));
    ASSERT_FALSE(xserver.display().isEmpty()) << "no X server of the test's own";
    std::unique_ptr<DisplayFor> display;
    std::unique_ptr<XSessionManager> xsm;
    if (ending.end == End::logout) {
        display = std::make_unique<DisplayFor>(xserver.display());
        xsm = std::make_unique<XSessionManager>();
        ASSERT_TRUE(xsm->start()) << xsm->error().toStdString();
        xsm->joinChildren();
    }
    QTemporaryDir own;
    ASSERT_TRUE(own.isValid());
    const QString home = volume ? volume->path() : own.path();
    TempLibrary library; // puts the override back afterwards
    TandrelStorage::setOverrideRoot(home + QStringLiteral("/.local/share/Tandrel"));
    TandrelProcess tandrel(home);
    tandrel.setEnvironment(QStringLiteral("DISPLAY"), QString::fromLatin1(xserver.display()));
    const QString logPath = own.filePath(QStringLiteral("tandrel.log"));
    tandrel.setLogFile(logPath);
    const auto log = [&] {
        QFile file(logPath);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    ASSERT_TRUE(tandrel.start());
    ASSERT_TRUE(tandrel.choose(QStringLiteral("Record + Narration")) && tandrel.xdotool({ "key", "space" }) == 0);

    // The note and the movie's sound record: the note's file has samples, the
    // movie's stream is on the server and the log has its first lines.
    std::optional<Session> session;
    QString note;
    ASSERT_TRUE(waitUntil(
        [&] {
            session = onlySession();
            if (!session)
                return false;
            note = session->filePath(QStringLiteral("voice/note-001.caf"));
            return QFileInfo(note).size() > 4096 && session->existingWalkthroughVideoFile()
                && QFileInfo(*session->existingWalkthroughVideoFile()).size() > 0
                && audio.recordingStream(QStringLiteral("Tandrel movie sound")).index >= 0
                && !readEvents(session->eventsPath()).isEmpty();
        },
        60000))
        << "the capture did not start recording: " << log().toStdString();
    const auto stop = locateAccessible(tandrel.pid(), QStringLiteral("push button"), QStringLiteral("Stop"));
    ASSERT_TRUE(stop.has_value()) << "no Stop button";

    if (ending.soundFrozen) {
        ASSERT_TRUE(audio.hold(true));
        QElapsedTimer frozen;
        frozen.start();
        // clock: the sound must stop well past its jitter before the stop, the moment under test
        ASSERT_TRUE(waitUntil([&] { return frozen.elapsed() >= 800; }, 5000));
        ASSERT_TRUE(tandrel.clickAt(*stop));
        ASSERT_TRUE(waitUntil(
            [&] {
                const auto meta = SessionMeta::read(session->metaPath());
                return log().contains("capture " + session->id.toUtf8() + " stopped; finishing it") && meta
                    && meta->stoppedAt.has_value() && log().contains("was still waiting for its source at the stop");
            },
            30000))
            << "the stop did not come while the movie waited for its sound: " << log().toStdString();
    }
    const QByteArray finishedLine = "capture " + session->id.toUtf8() + " finished";
    switch (ending.end) {
    case End::stop:
        ASSERT_TRUE(tandrel.clickAt(*stop));
        ASSERT_TRUE(waitUntil([&] { return log().contains(finishedLine); }, 90000)) << log().toStdString();
        break;
    case End::diskFull:
        ASSERT_TRUE(fillDisk(home));
        ASSERT_TRUE(waitUntil([&] { return log().contains(finishedLine); }, 90000)) << log().toStdString();
        break;
    case End::xServerLost:
        xserver.kill();
        break;
    case End::sigterm:
        ASSERT_EQ(::kill(pid_t(tandrel.pid()), SIGTERM), 0);
        break;
    case End::logout:
        ASSERT_TRUE(xsm->logOut(XSessionManager::Logout::afterASaveRequest)) << xsm->error().toStdString();
        break;
    }
    if (ending.end != End::stop && ending.end != End::diskFull) {
        ASSERT_TRUE(tandrel.waitForEnd(30000)) << "Tandrel ran on: " << log().toStdString();
    }
    audio.hold(false);

    const QList<Event> events = readEvents(session->eventsPath());
    ASSERT_FALSE(events.isEmpty());
    ASSERT_EQ(events.last().kind, Event::Kind::stop) << log().toStdString();
    const double stoppedAt = events.last().ts;
    int stops = 0;
    QList<Event> noteLines;
    for (const Event &event : events) {
        stops += event.kind == Event::Kind::stop;
        if (event.kind == Event::Kind::voiceNote)
            noteLines << event;
    }
    EXPECT_EQ(stops, 1);
    ASSERT_EQ(noteLines.size(), 1) << "the running note's line: " << log().toStdString();
    const Event &line = noteLines.first();
    const auto meta = [&line](const char *key) {
        return line.meta ? line.meta->value(QString::fromLatin1(key)) : QString();
    };
    EXPECT_EQ(meta("audioFile").toStdString(), "voice/note-001.caf");
    EXPECT_FALSE(meta("transcriptionStatus").isEmpty());
    EXPECT_FALSE(line.note.value_or(QString()).isEmpty());
    // The note ended at the stop, and its line is timed there.
    EXPECT_NEAR(line.ts, stoppedAt, 0.05);
    // Its file is closed: it plays to its end without an error.
    const auto [decoded, errors]
        = runForOutput(QStringLiteral("ffmpeg"), { "-nostdin", "-v", "error", "-i", note, "-f", "null", "-" });
    EXPECT_EQ(decoded, 0);
    EXPECT_TRUE(errors.isEmpty()) << errors.toStdString();
    EXPECT_GT(mediaSeconds(note).value_or(0), 0.5);

    const auto sessionMeta = SessionMeta::read(session->metaPath());
    ASSERT_TRUE(sessionMeta.has_value());
    EXPECT_TRUE(sessionMeta->stoppedAt.has_value());
    if (ending.final) {
        EXPECT_EQ(sessionMeta->final, *ending.final) << log().toStdString();
    }
    // An end that came before finishing reached the note says it was not transcribed.
    if (ending.end == End::xServerLost) {
        EXPECT_EQ(line.note.value_or(QString()).toStdString(), "(audio only - no transcript)");
        EXPECT_TRUE(meta("transcriptionStatus").contains(QStringLiteral("Tandrel ended before")))
            << meta("transcriptionStatus").toStdString();
    }
    // Final only once the note was transcribed: its transcript lies beside it.
    if (sessionMeta->final) {
        EXPECT_TRUE(QFileInfo::exists(session->filePath(QStringLiteral("voice/note-001.txt"))));
    }
    EXPECT_EQ(sessionMeta->cutShort.has_value(), ending.end == End::diskFull);
}

INSTANTIATE_TEST_SUITE_P(Endings, FrozenSoundCutOnEveryEndingVoiceNoteX11Test,
    ::testing::Values(Ending { "Stop", End::stop, false, true },
        Ending { "DiskFull", End::diskFull, false, true },
        Ending { "XServerLostWithSoundFrozen", End::xServerLost, true, false },
        Ending { "XServerLostWhileRecording", End::xServerLost, false, false },
        Ending { "SigtermWithSoundFrozen", End::sigterm, true, std::nullopt },
        Ending { "LogoutWithSoundFrozen", End::logout, true, std::nullopt }),
    [](const ::testing::TestParamInfo<Ending> &info) { return std::string(info.param.name); });
