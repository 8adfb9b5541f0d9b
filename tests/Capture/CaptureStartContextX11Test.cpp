#include "Library/Event.h"
#include "Support/AccessibleElementLocator.h"
#include "Support/Capture/CaptureHarness.h"
#include "Support/Capture/DesktopInputSources.h"
#include "Support/Capture/EventListText.h"
#include "Support/Capture/WaitUntil.h"
#include "Support/ProcessEnd.h"
#include "Support/TempLibrary.h"

#include <QProcess>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <stdexcept>

using namespace tandrel::test;

namespace {

int xdotool(const QStringList &arguments)
{
    return QProcess::execute(QStringLiteral("xdotool"), arguments);
}

bool windowNamed(const QString &title)
{
    QProcess search;
    search.start(QStringLiteral("xdotool"), { "search", "--name", QStringLiteral("^%1$").arg(title) });
    if (!search.waitForFinished(10000))
        return false;
    return !search.readAllStandardOutput().trimmed().isEmpty();
}

class CaptureStartContextX11Test : public ::testing::Test
{
protected:
    void SetUp() override
    {
        CaptureSources sources = withDesktopInput(fakes);
        coordinator = std::make_unique<CaptureCoordinator>(std::move(sources));
    }

    Session startCapture()
    {
        coordinator->start(RecordingTarget::standalone());
        // Nothing below has a session to work on: end the test here, not in a crash.
        if (!waitUntil([&] { return coordinator->isRecording(); }) || !coordinator->currentSession())
            throw std::runtime_error("the capture never started");
        const Session session = *coordinator->currentSession();
        // The scripted screen recorder answers at once: the start line follows.
        EXPECT_TRUE(waitUntil([&] {
            for (const Event &event : readEvents(session.eventsPath()))
                if (event.note == QStringLiteral("Screen recording started"))
                    return true;
            return false;
        }));
        return session;
    }

    void stopCapture()
    {
        coordinator->stop();
        ASSERT_TRUE(waitUntil([&] { return !coordinator->isRecording() && !coordinator->isStopping(); }));
    }

    // Presses until the listener reports (it may need a moment after starting).
    static bool pressUntilLogged(const Session &session, Event::Kind kind, const std::function<void()> &press)
    {
        return waitUntil(
            [&] {
                press();
                return waitUntil(
                    [&] {
                        for (const Event &event : readEvents(session.eventsPath()))
                            if (event.kind == kind)
                                return true;
                        return false;
                    },
                    1000);
            },
            30000);
    }

    TempLibrary library;
    CaptureFakes fakes;
    std::unique_ptr<CaptureCoordinator> coordinator;
};

// A window seen by an earlier capture and closed before the next one starts
// (the window manager's _NET_ACTIVE_WINDOW still naming it) is where the new
// capture starts in no line: neither the start line nor keys typed on the
// bare desktop name it.
TEST_F(CaptureStartContextX11Test, AWindowClosedBeforeTheCaptureIsNotWhereItStarted)
{
    QProcess decoy;
    decoy.start(QStringLiteral("zenity"), { "--entry", "--title=Notes", "--text=Notes", "--width=360" });
    ASSERT_TRUE(decoy.waitForStarted(10000));
    const auto field = locateAccessible(decoy.processId(), QStringLiteral("text"));
    ASSERT_TRUE(field);

    const Session first = startCapture();
    ASSERT_TRUE(pressUntilLogged(first, Event::Kind::click, [&] {
        xdotool({ "mousemove", field->first, field->second, "click", "1" });
    }));
    stopCapture();
    std::optional<QString> decoyApp;
    for (const Event &event : readEvents(first.eventsPath()))
        if (event.kind == Event::Kind::click && event.window == QStringLiteral("Notes"))
            decoyApp = event.app;
    ASSERT_TRUE(decoyApp) << describeEvents(readEvents(first.eventsPath())).toStdString();

    decoy.kill();
    ASSERT_TRUE(endsWithin(decoy, 10000));
    ASSERT_TRUE(waitUntil([] { return !windowNamed(QStringLiteral("Notes")); }));

    const Session second = startCapture();
    xdotool({ "mousemove", "640", "700" });
    // Type until the listener reports, then one more key.
    ASSERT_TRUE(pressUntilLogged(second, Event::Kind::key, [] { xdotool({ "key", "x" }); }));
    ASSERT_EQ(xdotool({ "key", "y" }), 0);
    ASSERT_TRUE(waitUntil([&] {
        const QList<Event> events = readEvents(second.eventsPath());
        return std::count_if(events.begin(), events.end(), [](const Event &event) {
            return event.kind == Event::Kind::key;
        }) >= 2;
    }));
    stopCapture();

    const QList<Event> events = readEvents(second.eventsPath());
    const QString log = describeEvents(events);
    int keys = 0;
    for (const Event &event : events) {
        EXPECT_NE(event.app, decoyApp) << log.toStdString();
        EXPECT_NE(event.window, QStringLiteral("Notes")) << log.toStdString();
        if (event.note == QStringLiteral("Screen recording started")) {
            // Nothing is active as the recording starts.
            EXPECT_FALSE(event.app) << log.toStdString();
            EXPECT_FALSE(event.window) << log.toStdString();
        }
        if (event.kind == Event::Kind::key) {
            ++keys;
            EXPECT_EQ(event.app, QStringLiteral("Desktop")) << log.toStdString();
            EXPECT_FALSE(event.window) << log.toStdString();
        }
    }
    EXPECT_GE(keys, 2) << log.toStdString();
}

} // namespace
