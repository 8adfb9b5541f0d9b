#include "Library/Event.h"
#include "Platform/FfmpegScreenRecorder.h"
#include "Support/BusyLoops.h"
#include "Support/Capture/CaptureHarness.h"
#include "Support/Capture/DesktopInputSources.h"
#include "Support/Capture/WaitUntil.h"
#include "Support/MediaProbe.h"
#include "Support/ScreenClock.h"
#include "Support/ScreenClockProcess.h"
#include "Support/TempLibrary.h"
#include "Support/XServerThrottle.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QProcess>
#include <QScreen>
#include <gtest/gtest.h>

#include <cmath>

using namespace tandrel::test;

namespace {

void keepRunning(int ms)
{
    QElapsedTimer timer;
    timer.start();
    (void)waitUntil([&] { return timer.elapsed() >= ms; },
        ms + 1000); // clock: the movie runs for ms, the length under test
}

} // namespace

// A capture on a busy desktop (six processes spinning, the X server starved in
// bursts and stalled for a second as the capture starts), where the recorder's
// first picture comes well after the capture's start. The movie counts from the start event all the same, the
// moment every document's timecodes count from: it lasts from start to stop, and the picture at each click's
// timecode shows the wall clock of that click.
TEST(CaptureMovieTimingX11Test, TheMovieCountsFromTheStartEventOnABusyDesktop)
{
    TempLibrary library;
    ScreenClockProcess clock;
    ASSERT_TRUE(clock.start());
    const int screenWidth = QGuiApplication::primaryScreen()->geometry().width();

    BusyLoops busy(6);
    XServerThrottle throttle(XServerThrottle::serverOfTestDesktop(), 30, 100);
    ASSERT_TRUE(throttle.active());

    CaptureFakes fakes;
    CaptureSources sources = withDesktopInput(fakes);
    sources.screen = std::make_unique<FfmpegScreenRecorder>();
    CaptureCoordinator coordinator(std::move(sources));
    // The display is at its busiest as the capture starts: the recorder's
    // first picture comes a second after the start event.
    QObject::connect(&coordinator, &CaptureCoordinator::isRecordingChanged, &coordinator, [&] {
        if (coordinator.isRecording())
            throttle.stall(1000);
    });
    coordinator.start(RecordingTarget::standalone());
    ASSERT_TRUE(waitUntil([&] { return coordinator.isRecording(); }));
    const Session session = *coordinator.currentSession();
    ASSERT_TRUE(waitUntil([&] { return coordinator.screen().isRecording(); }, 60000))
        << coordinator.screen().lastError().toStdString();

    for (int n = 0; n < 4; ++n) {
        keepRunning(1200);
        QProcess::execute(QStringLiteral("xdotool"),
            { QStringLiteral("mousemove"), QString::number(300 + 150 * n), QStringLiteral("600"),
                QStringLiteral("click"), QStringLiteral("1") });
    }
    keepRunning(1000);
    coordinator.stop();
    ASSERT_TRUE(waitUntil([&] { return !coordinator.isRecording(); }, 120000));

    const QList<Event> events = readEvents(session.eventsPath());
    ASSERT_FALSE(events.isEmpty());
    ASSERT_EQ(events.first().kind, Event::Kind::start);
    ASSERT_EQ(events.last().kind, Event::Kind::stop);
    const double startedAt = events.first().ts;
    const double stoppedAt = events.last().ts;
    QList<double> clicks;
    for (const Event &event : events) {
        if (event.kind == Event::Kind::click)
            clicks << event.ts;
    }
    ASSERT_GE(clicks.size(), 2);

    const QString movie = session.filePath(QStringLiteral("video/walkthrough.mov"));
    EXPECT_NEAR(mediaSeconds(movie).value_or(-1), stoppedAt - startedAt, 0.3);

    const std::vector<ScreenClock::Frame> frames = ScreenClock::readMovie(movie, screenWidth);
    ASSERT_FALSE(frames.empty());
    EXPECT_EQ(frames.front().seconds, 0.0);
    for (const double clickedAt : clicks) {
        const double timecode = clickedAt - startedAt;
        const auto shown = ScreenClock::frameAt(frames, timecode);
        ASSERT_TRUE(shown.has_value()) << "no picture at " << timecode << " s";
        ASSERT_TRUE(shown->clockMs.has_value()) << "no clock in the picture at " << timecode << " s";
        const qint64 off = ScreenClock::difference(*shown->clockMs, std::llround(clickedAt * 1000));
        EXPECT_LE(std::abs(off), 300)
            << "the picture at " << timecode << " s shows the clock " << off << " ms off the click";
    }
}
