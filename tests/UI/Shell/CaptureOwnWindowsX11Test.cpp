#include "Capture/CaptureCoordinator.h"
#include "Library/Event.h"
#include "Platform/X11WindowReader.h"
#include "Support/AccessibleElementLocator.h"
#include "Support/Capture/EventListText.h"
#include "Support/Capture/WaitUntil.h"
#include "Support/ProcessEnd.h"
#include "Support/TempLibrary.h"
#include "Support/TempSettings.h"
#include "UI/Shell/CaptureMenu.h"
#include "UI/Shell/MainWindow.h"
#include "UI/Shell/RecordingCountdownOverlay.h"
#include "UI/Shell/TandrelShell.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

// An SOP capture started from Tandrel's main window, as a new user starts
// one: what the log says about the keys typed after the countdown, and where
// the capture started.
namespace {

using namespace tandrel::test;

int xdotool(const QStringList &arguments)
{
    return QProcess::execute(QStringLiteral("xdotool"), arguments);
}

// The application name the desktop gives a window of this process.
std::optional<QString> applicationNameOf(WId window)
{
    int screenNumber = 0;
    xcb_connection_t *connection = xcb_connect(nullptr, &screenNumber);
    std::optional<QString> name;
    if (!xcb_connection_has_error(connection)) {
        auto screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
        for (int i = 0; i < screenNumber && screens.rem; ++i)
            xcb_screen_next(&screens);
        X11WindowReader reader(connection, screens.data->root);
        name = reader.application(xcb_window_t(window)).name;
    }
    xcb_disconnect(connection);
    return name;
}

int keyCount(const QList<Event> &events)
{
    return int(std::count_if(
        events.begin(), events.end(), [](const Event &event) { return event.kind == Event::Kind::key; }));
}

enum class Before { nothingOpen, notesWindowFocused };

class CaptureOwnWindowsX11Test : public ::testing::TestWithParam<Before>
{
};

TEST_P(CaptureOwnWindowsX11Test, KeysAfterTheCountdownNameWhereTheyWentNeverTandrel)
{
    TempSettings settings;
    TempLibrary library;
    qputenv("TANDREL_BYPASS_PERMISSIONS_GATE", "1");

    // The other window had the focus before Tandrel was raised over it.
    QProcess notes;
    if (GetParam() == Before::notesWindowFocused) {
        notes.start(QStringLiteral("zenity"), { "--entry", "--title=Notes", "--text=Notes", "--width=360" });
        ASSERT_TRUE(notes.waitForStarted(10000));
        const auto field = locateAccessible(notes.processId(), QStringLiteral("text"));
        ASSERT_TRUE(field);
        ASSERT_EQ(xdotool({ "mousemove", field->first, field->second, "click", "1" }), 0);
    }

    TandrelShell::Options options;
    options.startBrowserCompanion = false;
    TandrelShell shell(options);
    shell.launch();
    MainWindow *main = shell.mainWindow();
    ASSERT_TRUE(waitUntil([&] { return main->isVisible(); }));
    main->raise();
    main->activateWindow();
    ASSERT_TRUE(waitUntil([&] { return QApplication::activeWindow() == main; }));
    const std::optional<QString> ownName = applicationNameOf(main->winId());
    ASSERT_TRUE(ownName);
    const QString ownTitle = main->windowTitle();

    QAction *createSOP = main->captureMenu()->actionTitled(QStringLiteral("Create SOP"));
    ASSERT_NE(createSOP, nullptr);
    createSOP->trigger();
    ASSERT_TRUE(waitUntil([&] { return shell.countdown()->isShowing(); }));
    CaptureCoordinator &coordinator = *shell.coordinator();
    ASSERT_TRUE(waitUntil([&] { return coordinator.isRecording(); }, 30000))
        << coordinator.lastEventDescription().toStdString();
    const Session session = *coordinator.currentSession();
    ASSERT_TRUE(waitUntil([&] { return !main->isVisible(); }));
    ASSERT_TRUE(waitUntil(
        [&] {
            for (const Event &event : readEvents(session.eventsPath()))
                if (event.note && event.note->contains(QStringLiteral("recording started")))
                    return true;
            return false;
        },
        30000))
        << coordinator.screen().lastError().toStdString();

    // Away from the bar at the top: over the bare desktop, or over the other window.
    ASSERT_EQ(xdotool({ "mousemove", "640", "900" }), 0);
    // Type until the listener reports (it may need a moment), then two more keys.
    ASSERT_TRUE(waitUntil(
        [&] {
            xdotool({ "key", "x" });
            return waitUntil([&] { return keyCount(readEvents(session.eventsPath())) > 0; }, 1000);
        },
        30000));
    EXPECT_TRUE(deliverPostedEvents()) << "the queued work ran out";
    const int before = keyCount(readEvents(session.eventsPath()));
    ASSERT_EQ(xdotool({ "type", "--delay", "60", "ab" }), 0);
    ASSERT_TRUE(waitUntil([&] { return keyCount(readEvents(session.eventsPath())) >= before + 2; }))
        << describeEvents(readEvents(session.eventsPath())).toStdString();
    EXPECT_TRUE(deliverPostedEvents()) << "the queued work ran out";

    coordinator.stop();
    ASSERT_TRUE(waitUntil([&] { return !coordinator.isRecording() && !coordinator.isStopping(); }, 120000));

    const QList<Event> events = readEvents(session.eventsPath());
    const std::string log = describeEvents(events).toStdString();
    // No line names a window of Tandrel's.
    for (const Event &event : events) {
        EXPECT_NE(event.app, ownName) << log;
        EXPECT_NE(event.window, ownTitle) << log;
    }
    QList<Event> keys;
    std::copy_if(events.begin(), events.end(), std::back_inserter(keys),
        [](const Event &event) { return event.kind == Event::Kind::key; });
    ASSERT_GE(keys.size(), 3) << log;
    const auto started = std::find_if(events.begin(), events.end(), [](const Event &event) {
        return event.note && event.note->contains(QStringLiteral("recording started"));
    });
    ASSERT_NE(started, events.end()) << log;

    if (GetParam() == Before::nothingOpen) {
        // No application window has the keyboard: the keys went to the desktop.
        for (const Event &key : keys) {
            EXPECT_EQ(key.app, QStringLiteral("Desktop")) << log;
            EXPECT_FALSE(key.window) << log;
        }
        EXPECT_FALSE(started->app) << log;
        EXPECT_FALSE(started->window) << log;
    } else {
        // The focus went back to the window that had it, and its keys are recorded there.
        const Event &last = keys.last();
        EXPECT_EQ(last.key, QStringLiteral("B")) << log;
        EXPECT_EQ(last.window, QStringLiteral("Notes")) << log;
        EXPECT_TRUE(last.app) << log;
        EXPECT_EQ(keys[keys.size() - 2].key, QStringLiteral("A")) << log;
        EXPECT_EQ(started->app, last.app) << log;
        EXPECT_EQ(started->window, QStringLiteral("Notes")) << log;
    }

    // Nor does the SOP made from it.
    QFile markdown(QDir(session.folder).filePath(QStringLiteral("sop.md")));
    ASSERT_TRUE(markdown.open(QIODevice::ReadOnly));
    const QString sop = QString::fromUtf8(markdown.readAll());
    EXPECT_FALSE(sop.contains(QStringLiteral("Type in ") + *ownName)) << sop.toStdString();

    if (notes.state() != QProcess::NotRunning) {
        endProcess(notes);
    }
}

INSTANTIATE_TEST_SUITE_P(Before, CaptureOwnWindowsX11Test,
    ::testing::Values(Before::nothingOpen, Before::notesWindowFocused),
    [](const ::testing::TestParamInfo<Before> &info) {
        return std::string(info.param == Before::nothingOpen ? "NothingOpen" : "NotesWindowFocused");
    });

} // namespace
