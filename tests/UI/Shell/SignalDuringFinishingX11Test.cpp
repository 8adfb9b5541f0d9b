#include "Capture/CutShortCapture.h"
#include "Core/TandrelStorage.h"
#include "Library/Event.h"
#include "Library/Session.h"
#include "Library/SessionMeta.h"
#include "Support/BusyLoops.h"
#include "Support/Capture/WaitUntil.h"
#include "Support/FinishedRecordings.h"
#include "Support/PulseAudioServer.h"
#include "Support/RunningTandrel.h"
#include "Support/SpeechAudio.h"
#include "Support/TandrelProcess.h"
#include "Support/TempLibrary.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <csignal>
#include <memory>

using namespace tandrel::test;

namespace {

struct LateSignal
{
    const char *name;
    int afterStopMs; // SIGTERM this long after Stop was clicked
    int busyLoops; // processes spinning beside Tandrel meanwhile
};

class SignalDuringFinishingX11Test : public ::testing::TestWithParam<LateSignal>
{
};

} // namespace

// A narrated SOP capture stopped by the person, and SIGTERM while it finishes
// (the movie draining, the narration being transcribed): Tandrel ends within
// README's ten seconds, by itself, also on a busy machine; the capture is on
// disk as stopped (its stop line and stoppedAt), finished or stopped and
// unfinished, never one that ended while it was recording.
TEST_P(SignalDuringFinishingX11Test, AnEndWhileFinishingLeavesTheCaptureStopped)
{
    const LateSignal &late = GetParam();
    PulseAudioServer audio;
    ASSERT_TRUE(audio.start()) << audio.error().toStdString();
    QTemporaryDir sounds;
    const QString sentence = SpeechAudio::spoken(sounds.path(), QStringLiteral("sentence.wav"),
        QStringLiteral("open the invoice then check the total and send the refund to the customer"));
    ASSERT_FALSE(sentence.isEmpty());
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    TempLibrary library; // puts the override back afterwards
    TandrelStorage::setOverrideRoot(home.path() + QStringLiteral("/.local/share/Tandrel"));

    TandrelProcess tandrel(home.path());
    const QString logPath = home.filePath(QStringLiteral("tandrel.log"));
    tandrel.setLogFile(logPath);
    const auto log = [&] {
        QFile file(logPath);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    ASSERT_TRUE(tandrel.start());
    std::optional<Session> session;
    ASSERT_NO_FATAL_FAILURE(startSOPCapture(tandrel, session));
    clickAt(300, 300);
    // Narration enough to keep the transcription busy for a while.
    for (int n = 0; n < 3; ++n)
        ASSERT_TRUE(audio.play(sentence)) << audio.error().toStdString();

    std::unique_ptr<BusyLoops> busy;
    if (late.busyLoops > 0)
        busy = std::make_unique<BusyLoops>(late.busyLoops);
    ASSERT_TRUE(waitUntil(
        [&] { return tandrel.click(QStringLiteral("push button"), QStringLiteral("Stop")); }, 20000));
    QElapsedTimer sinceStop;
    sinceStop.start();
    // The signal comes while the capture finishes: Tandrel says it finishes
    // the stopped capture, whose stop is on disk and which is not yet final.
    const QByteArray finishingLine = "capture " + session->id.toUtf8() + " stopped; finishing it";
    std::optional<SessionMeta> finishing;
    // clock: the signal comes late.afterStopMs after the stop, the moment under test
    ASSERT_TRUE(waitUntil(
        [&] {
            finishing = SessionMeta::read(session->metaPath());
            return log().contains(finishingLine) && finishing && finishing->stoppedAt.has_value()
                && sinceStop.elapsed() >= late.afterStopMs;
        },
        late.afterStopMs + 10000))
        << "the Stop was not written: " << log().toStdString();
    ASSERT_FALSE(finishing->final) << "the capture had finished before the signal";
    QElapsedTimer sinceSignal;
    sinceSignal.start();
    ASSERT_EQ(::kill(pid_t(tandrel.pid()), SIGTERM), 0);
    ASSERT_TRUE(tandrel.process().waitForFinished(20000)) << "Tandrel was still running 20 s after SIGTERM";
    const qint64 ended = sinceSignal.elapsed();
    busy.reset();
    const QByteArray said = log();
    EXPECT_LT(ended, 10000) << said.toStdString();
    // It ended by itself, not by the ten-second alarm.
    EXPECT_EQ(tandrel.process().exitStatus(), QProcess::NormalExit) << said.toStdString();
    // And the end found the capture still finishing, as Tandrel read it when the signal came.
    const qsizetype endFound = said.indexOf("ending while the capture is finishing");
    EXPECT_GT(endFound, said.indexOf(finishingLine))
        << "the signal did not come while the capture finished: " << said.toStdString();
    const qsizetype finished = said.indexOf("capture " + session->id.toUtf8() + " finished");
    EXPECT_TRUE(finished < 0 || finished > endFound) << said.toStdString();

    // The next start reads it as stopped: finished, or stopped and unfinished.
    const auto meta = SessionMeta::read(session->metaPath());
    ASSERT_TRUE(meta.has_value());
    ASSERT_TRUE(meta->stoppedAt.has_value());
    const auto cutShort = CutShortCapture::reason(*session, nullptr);
    EXPECT_NE(cutShort, CutShortCapture::Reason::ended);
    EXPECT_TRUE(!cutShort || cutShort == CutShortCapture::Reason::unfinished);
    EXPECT_EQ(meta->final, !cutShort.has_value());
    const QList<Event> events = readEvents(session->eventsPath());
    ASSERT_FALSE(events.isEmpty());
    EXPECT_EQ(events.first().kind, Event::Kind::start);
    EXPECT_EQ(events.last().kind, Event::Kind::stop);
    const qsizetype stops = std::count_if(
        events.begin(), events.end(), [](const Event &event) { return event.kind == Event::Kind::stop; });
    EXPECT_EQ(stops, 1);
}

INSTANTIATE_TEST_SUITE_P(AfterStop, SignalDuringFinishingX11Test,
    ::testing::Values(LateSignal { "At200ms", 200, 0 }, LateSignal { "At500ms", 500, 0 },
        LateSignal { "At1s", 1000, 0 }, LateSignal { "At3s", 3000, 0 }, LateSignal { "At200msBusy", 200, 2 },
        LateSignal { "At500msBusy", 500, 2 }, LateSignal { "At1sBusy", 1000, 2 },
        LateSignal { "At3sBusy", 3000, 2 }),
    [](const ::testing::TestParamInfo<LateSignal> &info) { return std::string(info.param.name); });
