#include "Support/Capture/CaptureHarness.h"
#include "Support/Capture/DesktopInputSources.h"
#include "Support/Capture/WaitUntil.h"
#include "Support/LoginWindowProcess.h"
#include "Support/TempLibrary.h"


#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <gtest/gtest.h>

using namespace tandrel::test;

namespace {

int xdotool(const QStringList &arguments)
{
    return QProcess::execute(QStringLiteral("xdotool"), arguments);
}

} // namespace

// The coordinator over the desktop's real input, focus and application sources:
// presses made with xdotool become lines of the session's event log.
TEST(CaptureCoordinatorX11Test, RealPressesReachTheEventLog)
{
    TempLibrary library;
    // Keys are logged by name only in an application on the accessibility bus.
    LoginWindowProcess login;
    ASSERT_TRUE(login.start());
    CaptureFakes fakes;
    // Keep the scripted screen, microphone and presenters; take the desktop's input.
    CaptureSources sources = withDesktopInput(fakes);
    CaptureCoordinator coordinator(std::move(sources));

    coordinator.start(RecordingTarget::standalone());
    ASSERT_TRUE(waitUntil([&] { return coordinator.isRecording(); }));
    const Session session = *coordinator.currentSession();

    // The listener may need a moment before the server delivers to it: press until it reports.
    ASSERT_TRUE(waitUntil(
        [&] {
            xdotool({ "mousemove", login.userField.first, login.userField.second, "click", "1" });
            return waitUntil(
                [&] {
                    return coordinator.lastEventDescription().startsWith(QStringLiteral("click User name"));
                },
                1000);
        },
        30000));
    ASSERT_EQ(xdotool({ "key", "ctrl+s" }), 0);
    ASSERT_TRUE(waitUntil([&] {
        return coordinator.lastEventDescription().startsWith(QStringLiteral("key Ctrl+S"));
    })) << coordinator.lastEventDescription().toStdString();

    coordinator.stop();
    ASSERT_TRUE(waitUntil([&] { return !coordinator.isRecording(); }));

    QFile log(session.eventsPath());
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    bool sawClick = false;
    bool sawKey = false;
    QString last;
    for (const QByteArray &line : log.readAll().split('\n')) {
        if (line.isEmpty())
            continue;
        const QJsonObject event = QJsonDocument::fromJson(line).object();
        last = event.value("kind").toString();
        if (last == QStringLiteral("click") && event.value("x").toDouble() == login.userField.first.toDouble()
            && event.value("y").toDouble() == login.userField.second.toDouble())
            sawClick = true;
        if (last == QStringLiteral("key") && event.value("key").toString() == QStringLiteral("Ctrl+S"))
            sawKey = true;
    }
    EXPECT_TRUE(sawClick);
    EXPECT_TRUE(sawKey);
    EXPECT_EQ(last, QStringLiteral("stop"));
}
