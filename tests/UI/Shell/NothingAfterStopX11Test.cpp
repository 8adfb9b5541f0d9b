#include "Capture/CaptureCoordinator.h"
#include "Library/Event.h"
#include "Platform/Ffmpeg.h"
#include "Platform/MicrophoneInput.h"
#include "Support/Capture/WaitUntil.h"
#include "Support/MediaProbe.h"
#include "Support/PulseAudioServer.h"
#include "Support/StartedTandrel.h"
#include "Support/TempLibrary.h"
#include "Support/TempSettings.h"
#include "UI/Shell/CaptureMenu.h"
#include "UI/Shell/MainWindow.h"
#include "UI/Shell/RecordingStatusBar.h"
#include "UI/Shell/RecordingStatusBarView.h"
#include "UI/Shell/TandrelShell.h"

#include <QAction>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QPushButton>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>

using namespace tandrel::test;

namespace {

double secondsNow()
{
    return QDateTime::currentMSecsSinceEpoch() / 1000.0;
}

// Where a movie's sound track ends, in seconds from the movie's start: the end
// of its last packet (a fragmented movie states no track length of its own).
std::optional<double> movieSoundEnd(const QString &path)
{
    AVFormatContext *context = nullptr;
    if (avformat_open_input(&context, QFile::encodeName(path).constData(), nullptr, nullptr) < 0)
        return std::nullopt;
    Ffmpeg::Input input(context);
    int index = -1;
    for (unsigned i = 0; i < context->nb_streams && index < 0; ++i) {
        if (context->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO)
            index = static_cast<int>(i);
    }
    if (index < 0)
        return std::nullopt;
    const double tick = av_q2d(context->streams[index]->time_base);
    std::optional<double> end;
    Ffmpeg::Packet packet(av_packet_alloc());
    while (av_read_frame(context, packet.get()) >= 0) {
        if (packet->stream_index == index)
            end = std::max(end.value_or(0), static_cast<double>(packet->pts + packet->duration) * tick);
        av_packet_unref(packet.get());
    }
    return end;
}

void xdotool(const QStringList &arguments)
{
    ASSERT_EQ(QProcess::execute(QStringLiteral("xdotool"), arguments), 0)
        << arguments.join(' ').toStdString();
}

struct StoppedCapture
{
    Session session;
    double startedAt = 0; // the start event
    double stoppedAt = 0; // the stop event
    double microphoneStartedBy = 0; // when the microphone said it was recording
};

// One capture from the menu, recorded for a few seconds while the tone plays
// and stopped with the floating bar's Stop, as a person does.
void captureAndStop(TandrelShell &shell, const QString &menuItem, StoppedCapture &out,
    const std::function<void()> &beforeStop = {})
{
    CaptureCoordinator &coordinator = *shell.coordinator();
    std::optional<double> microphoneStarted;
    const auto connection
        = QObject::connect(&coordinator.voice(), &MicrophoneInput::isRecordingChanged, &coordinator, [&] {
              if (coordinator.voice().isRecording() && !microphoneStarted)
                  microphoneStarted = secondsNow();
          });
    QAction *action = shell.mainWindow()->captureMenu()->actionTitled(menuItem);
    ASSERT_NE(action, nullptr);
    action->trigger();
    ASSERT_TRUE(waitUntil([&] { return coordinator.isRecording(); }, 30000))
        << coordinator.lastEventDescription().toStdString();
    out.session = *coordinator.currentSession();
    ASSERT_TRUE(waitUntil([&] { return coordinator.isScreenRecording() && microphoneStarted; }, 30000))
        << coordinator.lastEventDescription().toStdString();
    out.microphoneStartedBy = *microphoneStarted;
    const double recordUntil = secondsNow() + 3;
    (void)waitUntil([&] { return secondsNow() >= recordUntil; },
        10000); // clock: a capture of three seconds, the length under test
    if (beforeStop)
        beforeStop();

    QPushButton *stop = shell.statusBar()->panel()->stopButton();
    const QPoint centre = stop->mapToGlobal(stop->rect().center());
    xdotool({ QStringLiteral("mousemove"), QString::number(centre.x()), QString::number(centre.y()),
        QStringLiteral("click"), QStringLiteral("1") });
    ASSERT_TRUE(waitUntil([&] { return coordinator.isStopping() || !coordinator.isRecording(); }));
    ASSERT_TRUE(waitUntil([&] { return !coordinator.isRecording() && !coordinator.isStopping(); }, 120000));
    QObject::disconnect(connection);

    const QList<Event> events = readEvents(out.session.eventsPath());
    ASSERT_FALSE(events.isEmpty());
    ASSERT_EQ(events.first().kind, Event::Kind::start);
    ASSERT_EQ(events.last().kind, Event::Kind::stop);
    out.startedAt = events.first().ts;
    out.stoppedAt = events.last().ts;
}

// The microphone's file ends at the stop: begun no earlier than when the
// microphone said it records, its sound reaches at most 0.3 s past the stop
// event, and it was not cut short either.
void expectAudioEndsAtTheStop(const QString &path, const StoppedCapture &capture)
{
    const auto seconds = mediaSeconds(path);
    ASSERT_TRUE(seconds.has_value()) << path.toStdString();
    // The input may have opened a few milliseconds before it said so.
    const double earliestEnd = capture.microphoneStartedBy - 0.05 + *seconds;
    EXPECT_LE(earliestEnd, capture.stoppedAt + 0.3)
        << path.toStdString() << " lasts " << *seconds << " s: its sound goes on "
        << earliestEnd - capture.stoppedAt << " s past the stop";
    EXPECT_GE(*seconds, capture.stoppedAt - capture.microphoneStartedBy - 1.0) << path.toStdString();
}

void expectMovieSoundEndsAtTheStop(const StoppedCapture &capture)
{
    const auto end = movieSoundEnd(capture.session.folder + QStringLiteral("/video/walkthrough.mov"));
    ASSERT_TRUE(end.has_value()) << "the movie has no sound track";
    EXPECT_NEAR(*end, capture.stoppedAt - capture.startedAt, 0.3);
}

} // namespace

// A tone keeps sounding into the microphone from before the start to after
// the end; an SOP capture (continuous narration) and a narrated workflow (a
// voice note running at the stop) each keep nothing of it past their Stop, in
// the narration, the voice note or the movie's sound, although finishing the
// screen recording takes its time first.
TEST(NothingAfterStopX11Test, NarrationVoiceNoteAndMovieSoundEndAtTheStop)
{
    PulseAudioServer audio;
    ASSERT_TRUE(audio.start()) << audio.error().toStdString();
    ASSERT_TRUE(audio.startTone()) << audio.error().toStdString();

    tandrel::test::StartedTandrel tandrel;
    ASSERT_TRUE(tandrel.launch());
    TandrelShell &shell = tandrel.shell;

    StoppedCapture sop;
    captureAndStop(shell, QStringLiteral("Create SOP"), sop); // clock: a capture of three seconds, the length under test
    if (HasFatalFailure())
        return;
    expectAudioEndsAtTheStop(sop.session.folder + QStringLiteral("/narration/narration.caf"), sop);
    expectMovieSoundEndsAtTheStop(sop);

    StoppedCapture workflow;
    // clock: a capture of three seconds, the length under test
    captureAndStop(shell, QStringLiteral("Record + Narration"), workflow);
    if (HasFatalFailure())
        return;
    expectAudioEndsAtTheStop(workflow.session.folder + QStringLiteral("/voice/note-001.caf"), workflow);
    expectMovieSoundEndsAtTheStop(workflow);

    // Stopped while the source is suspended: its reads wait on the server,
    // yet the stop line, the record's stop time and both files end at the stop.
    StoppedCapture suspended;
    captureAndStop(shell, QStringLiteral("Create SOP"), suspended, [&] {
        ASSERT_TRUE(audio.pactl({ "suspend-source", "test_mic", "1" }));
        // Long enough for the readers to have drained what came before and to wait.
        EXPECT_TRUE(stillTrueAfter(1500, [&] { return shell.coordinator()->isRecording(); }));
    });
    audio.pactl({ "suspend-source", "test_mic", "0" });
    if (HasFatalFailure())
        return;
    QFile meta(suspended.session.metaPath());
    ASSERT_TRUE(meta.open(QIODevice::ReadOnly));
    const QJsonObject record = QJsonDocument::fromJson(meta.readAll()).object();
    EXPECT_TRUE(record.value(QStringLiteral("final")).toBool());
    const QDateTime stoppedAt = QDateTime::fromString(record.value(QStringLiteral("stoppedAt")).toString(), Qt::ISODateWithMs);
    ASSERT_TRUE(stoppedAt.isValid()) << "no stoppedAt in the record";
    EXPECT_NEAR(stoppedAt.toMSecsSinceEpoch() / 1000.0, suspended.stoppedAt, 1.0);
    expectAudioEndsAtTheStop(suspended.session.folder + QStringLiteral("/narration/narration.caf"), suspended);
    expectMovieSoundEndsAtTheStop(suspended);

    // The sound went on all along: what ended was the recording.
    EXPECT_TRUE(audio.isToneSounding());
}
