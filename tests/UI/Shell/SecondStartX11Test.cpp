#include "Support/Capture/WaitUntil.h"
#include "Support/ProcessEnd.h"
#include "Support/TandrelProcess.h"
#include "Support/X11Windows.h"

#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

// Tandrel started again while it records: the running one answers, and what
// comes to the screen is the recording bar, never the main window that the
// movie would show.
namespace {

using namespace tandrel::test;

const QString mainTitle = QStringLiteral("Tandrel");
const QString barTitle = QStringLiteral("Tandrel recording");

// A window at the geometry given, raised over all others; prints its id.
const char *const floatingWindow = R"(
import sys
import tkinter as tk
r = tk.Tk()
r.overrideredirect(True)
r.geometry(sys.argv[1])
r.update()
r.lift()
r.update()
print(int(r.wm_frame(), 16), flush=True)
r.mainloop()
)";

std::optional<xcb_window_t> shownWindow(X11Windows &windows, qint64 pid, const QString &title)
{
    for (const xcb_window_t window : windows.windowsOf(pid, title)) {
        if (windows.isViewable(window))
            return window;
    }
    return std::nullopt;
}

TEST(SecondStartX11Test, ASecondStartDuringACaptureRaisesTheRecordingBarAndLeavesTheMainWindowHidden)
{
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    TandrelProcess first(home.path());
    ASSERT_TRUE(first.start());
    X11Windows windows;
    ASSERT_TRUE(waitUntil([&] { return shownWindow(windows, first.pid(), mainTitle).has_value(); }));

    ASSERT_TRUE(first.choose(QStringLiteral("Record Workflow")));
    // Space starts it at once, as the countdown offers.
    QProcess::execute(QStringLiteral("xdotool"), { QStringLiteral("key"), QStringLiteral("space") });
    std::optional<xcb_window_t> bar;
    ASSERT_TRUE(
        waitUntil([&] { return (bar = shownWindow(windows, first.pid(), barTitle)).has_value(); }, 60000));
    ASSERT_TRUE(waitUntil([&] { return !shownWindow(windows, first.pid(), mainTitle); }));

    // Another program's floating window comes up over the bar (a notification,
    // another tool's bar): one the window manager never sees, raised on top.
    const std::optional<QRect> barRect = windows.rectOnScreen(*bar);
    ASSERT_TRUE(barRect);
    QProcess cover;
    // clock: the inline window program above shows a window and waits to be ended
    cover.start(QStringLiteral("python3"),
        { QStringLiteral("-c"), QString::fromLatin1(floatingWindow),
            QStringLiteral("%1x%2+%3+%4")
                .arg(barRect->width())
                .arg(barRect->height())
                .arg(barRect->x())
                .arg(barRect->y()) });
    ASSERT_TRUE(cover.waitForStarted(10000));
    ASSERT_TRUE(waitUntil([&] { return cover.canReadLine(); }));
    const xcb_window_t coverWindow = cover.readLine().trimmed().toUInt();
    ASSERT_TRUE(waitUntil([&] { return windows.isAbove(coverWindow, *bar); }));

    TandrelProcess second(home.path());
    EXPECT_EQ(second.runToEnd(), 0);

    EXPECT_TRUE(waitUntil([&] { return windows.isAbove(*bar, coverWindow); }));
    EXPECT_TRUE(windows.isViewable(*bar));
    // Were the main window coming, its mapping would follow the answer within moments.
    EXPECT_FALSE(waitUntil([&] { return shownWindow(windows, first.pid(), mainTitle).has_value(); }, 3000));

    endProcess(cover);
}

} // namespace
