#include "Capture/CaptureCoordinator.h"
#include "Support/LaunchedShell.h"
#include "Support/ProcessEnd.h"
#include "Support/TempLibrary.h"
#include "Support/TempSettings.h"
#include "Support/X11Windows.h"
#include "UI/Shell/CaptureMenu.h"
#include "UI/Shell/RecordingCountdownOverlay.h"

#include <QAction>
#include <QProcess>
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <ostream>
#include <vector>

// The main window hides while a capture records and comes back after it, under
// a real window manager (openbox), which places a window anew each time it is
// mapped unless told where it goes.
namespace {

using namespace tandrel::test;

struct PlaceCase
{
    const char *what;
    // Where the user put the window through the window manager; none: where it first opened.
    std::optional<QRect> movedTo;
};

void PrintTo(const PlaceCase &c, std::ostream *out)
{
    *out << c.what;
}

std::string describe(const std::optional<QRect> &rect)
{
    if (!rect)
        return "gone";
    return std::to_string(rect->x()) + "," + std::to_string(rect->y()) + " " + std::to_string(rect->width())
        + "x" + std::to_string(rect->height());
}

int xdotool(const QStringList &arguments)
{
    return QProcess::execute(QStringLiteral("xdotool"), arguments);
}

class MainWindowAfterCaptureX11Test : public ::testing::TestWithParam<PlaceCase>
{
};

TEST_P(MainWindowAfterCaptureX11Test, ComesBackExactlyWhereItWasAfterEachCapture)
{
    qputenv("TANDREL_BYPASS_PERMISSIONS_GATE", "1");
    TempSettings settings;
    TempLibrary library;
    LaunchedShell app;
    app.shell.launch();
    MainWindow *window = app.shell.mainWindow();
    X11Windows server;
    const auto onScreen = [&] { return server.rectOnScreen(xcb_window_t(window->winId())); };
    // Qt has heard of where the window manager put it.
    const auto settled = [&] {
        return window->isVisible() && server.isViewable(xcb_window_t(window->winId()))
            && onScreen() == window->geometry();
    };
    ASSERT_TRUE(waitUntil(settled));
    if (const auto &to = GetParam().movedTo) {
        const QString id = QString::number(window->winId());
        ASSERT_EQ(xdotool({ "windowsize", "--sync", id, QString::number(to->width()),
                      QString::number(to->height()) }),
            0);
        ASSERT_EQ(
            xdotool({ "windowmove", "--sync", id, QString::number(to->x()), QString::number(to->y()) }), 0);
        ASSERT_TRUE(waitUntil([&] { return onScreen() && onScreen()->size() == to->size() && settled(); }));
    }
    const std::optional<QRect> before = onScreen();
    ASSERT_TRUE(before);

    CaptureCoordinator &coordinator = *app.shell.coordinator();
    // The work recorded: another program's window opened during each capture, left open.
    std::vector<std::unique_ptr<QProcess>> work;
    for (int capture = 1; capture <= 3; ++capture) {
        app.shell.trayMenu()->actionTitled(QStringLiteral("Record Workflow"))->trigger();
        ASSERT_TRUE(waitUntil([&] { return app.shell.countdown()->isShowing(); }));
        ASSERT_EQ(xdotool({ "key", "space" }), 0);
        ASSERT_TRUE(waitUntil([&] { return coordinator.isRecording(); }));
        ASSERT_TRUE(waitUntil([&] { return !server.isViewable(xcb_window_t(window->winId())); }));
        const QString title = QStringLiteral("Work %1").arg(capture);
        work.push_back(std::make_unique<QProcess>());
        work.back()->start(QStringLiteral("xterm"),
            { QStringLiteral("-T"), title, QStringLiteral("-geometry"),
                QStringLiteral("70x20+%1+%2").arg(120 * capture).arg(60 * capture) });
        ASSERT_TRUE(work.back()->waitForStarted(10000));
        ASSERT_TRUE(waitUntil([&] {
            const QList<xcb_window_t> shown = server.windowsOf(work.back()->processId(), title);
            return !shown.isEmpty() && server.isViewable(shown.first());
        }));

        coordinator.stop();
        ASSERT_TRUE(waitUntil([&] { return !coordinator.isRecording() && !coordinator.isStopping(); }));
        ASSERT_TRUE(waitUntil([&] { return server.isViewable(xcb_window_t(window->winId())); }));
        EXPECT_TRUE(waitUntil([&] { return onScreen() == before; }, 5000))
            << "after capture " << capture << ": " << describe(onScreen()) << ", before " << describe(before);
    }
    for (const auto &program : work) {
        endProcess(*program);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, MainWindowAfterCaptureX11Test,
    ::testing::Values(PlaceCase { "where it first opened", std::nullopt },
        PlaceCase { "moved and resized by the user", QRect(217, 64, 900, 560) }));

} // namespace
