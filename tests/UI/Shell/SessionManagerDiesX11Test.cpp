#include "Core/TandrelStorage.h"
#include "Library/Event.h"
#include "Library/Session.h"
#include "Library/SessionMeta.h"
#include "Support/Capture/WaitUntil.h"
#include "Support/FinishedRecordings.h"
#include "Support/MediaProbe.h"
#include "Support/PulseAudioServer.h"
#include "Support/RunningTandrel.h"
#include "Support/SpeechAudio.h"
#include "Support/TandrelProcess.h"
#include "Support/TempLibrary.h"
#include "Support/XSessionManager.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <csignal>

using namespace tandrel::test;

namespace {

// Still running this long after the session manager died: the loss did not end it.
bool runsOnFor(TandrelProcess &tandrel, int ms)
{
    QElapsedTimer since;
    since.start();
    // clock: up to ms for the end; whether it ended is the caller's question.
    (void)waitUntil(
        [&] { return tandrel.process().state() == QProcess::NotRunning || since.elapsed() >= ms; },
        ms + 2000);
    return tandrel.process().state() == QProcess::Running;
}

} // namespace

// Tandrel joined to a real xsm session records a narrated SOP when xsm dies
// (SIGKILL, as a crash): Tandrel runs on, still recording; the person's Stop
// then finishes the capture as usual, documents and all.
TEST(SessionManagerDiesX11Test, ACaptureRunsOnAndStopsAsUsual)
{
    PulseAudioServer audio;
    ASSERT_TRUE(audio.start()) << audio.error().toStdString();
    QTemporaryDir sounds;
    const QString sentence = SpeechAudio::spoken(sounds.path(), QStringLiteral("sentence.wav"),
        QStringLiteral("open the invoice and check the total"));
    ASSERT_FALSE(sentence.isEmpty());
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    TempLibrary library; // puts the override back afterwards
    TandrelStorage::setOverrideRoot(home.path() + QStringLiteral("/.local/share/Tandrel"));
    XSessionManager xsm;
    ASSERT_TRUE(xsm.start()) << xsm.error().toStdString();
    xsm.joinChildren();

    TandrelProcess tandrel(home.path());
    ASSERT_TRUE(tandrel.start());
    std::optional<Session> session;
    ASSERT_NO_FATAL_FAILURE(startSOPCapture(tandrel, session));
    ASSERT_TRUE(audio.play(sentence)) << audio.error().toStdString();

    ASSERT_TRUE(xsm.crash()) << xsm.error().toStdString();
    ASSERT_TRUE(runsOnFor(tandrel, 3000)) << "Tandrel ended with its session manager";
    EXPECT_FALSE(SessionMeta::read(session->metaPath())->stoppedAt.has_value()) << "the capture stopped";
    clickAt(300, 300);
    ASSERT_TRUE(audio.play(sentence)) << audio.error().toStdString();

    ASSERT_TRUE(waitUntil(
        [&] { return tandrel.click(QStringLiteral("push button"), QStringLiteral("Stop")); }, 20000));
    ASSERT_TRUE(waitUntil(
        [&] {
            const auto meta = SessionMeta::read(session->metaPath());
            return meta && meta->final;
        },
        90000))
        << "the capture was not finished";
    EXPECT_EQ(tandrel.process().state(), QProcess::Running);
    const QList<Event> events = readEvents(session->eventsPath());
    ASSERT_FALSE(events.isEmpty());
    EXPECT_EQ(events.last().kind, Event::Kind::stop);
    EXPECT_TRUE(std::any_of(
        events.begin(), events.end(), [](const Event &event) { return event.kind == Event::Kind::click; }));
    EXPECT_TRUE(
        waitUntil([&] { return QFile::exists(session->filePath(QStringLiteral("sop.json"))); }, 30000));
    const auto [decoded, errors] = runForOutput(QStringLiteral("ffmpeg"),
        { "-nostdin", "-v", "error", "-i", session->filePath(QStringLiteral("video/walkthrough.mov")), "-f",
            "null", "-" });
    EXPECT_EQ(decoded, 0);
    EXPECT_TRUE(errors.isEmpty()) << errors.toStdString();
    EXPECT_GT(mediaSeconds(session->filePath(QStringLiteral("narration/narration.caf"))).value_or(0), 1.0);

    ASSERT_EQ(::kill(pid_t(tandrel.pid()), SIGTERM), 0);
    EXPECT_TRUE(tandrel.process().waitForFinished(15000));
}
