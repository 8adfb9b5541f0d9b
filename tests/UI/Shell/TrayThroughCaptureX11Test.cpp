#include "Capture/CaptureCoordinator.h"
#include "Model/LibraryModel.h"
#include "Support/Capture/WaitUntil.h"
#include "Support/TempLibrary.h"
#include "Support/TempSettings.h"
#include "Support/X11Windows.h"
#include "UI/Shell/ApplicationHiding.h"
#include "UI/Shell/CaptureMenu.h"
#include "UI/Shell/MainWindow.h"
#include "UI/Shell/TandrelShell.h"

#include <QAction>
#include <QApplication>
#include <QProcess>
#include <QScreen>
#include <QSignalSpy>
#include <QSystemTrayIcon>
#include <gtest/gtest.h>

using namespace tandrel::test;

namespace {

QWidget *trayIconWindow()
{
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (ApplicationHiding::isTrayIcon(widget))
            return widget;
    }
    return nullptr;
}

// An XEmbed tray (trayer along the bottom edge) on the test's desktop, ended by its pid.
class Tray
{
public:
    bool start()
    {
        m_process.start(QStringLiteral("trayer"),
            { "--edge", "bottom", "--align", "right", "--widthtype", "pixel", "--width", "200", "--height",
                "32" });
        return m_process.waitForStarted(10000)
            && waitUntil([] { return QSystemTrayIcon::isSystemTrayAvailable(); }, 20000);
    }
    ~Tray()
    {
        m_process.terminate();
        if (!m_process.waitForFinished(5000)) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }

private:
    QProcess m_process;
};

// What the X server says of the icon: mapped all the way up, held inside the
// tray (not a top-level of its own) at a usable size, within the tray's strip.
bool isDocked(X11Windows &x11)
{
    QWidget *icon = trayIconWindow();
    if (!icon)
        return false;
    const auto window = static_cast<xcb_window_t>(icon->winId());
    const auto rect = x11.rectOnScreen(window);
    return x11.isViewable(window) && x11.topLevelOf(window) != window && rect && rect->width() >= 16
        && rect->height() >= 16 && rect->top() >= QGuiApplication::primaryScreen()->geometry().bottom() - 32;
}

// Picks an item of the tray icon's menu while the icon is in the tray. (A
// click through trayer under Xvfb did not reach Qt's windows here, so the
// item is triggered as the menu's click would.)
void chooseFromTray(TandrelShell &shell, const QString &item)
{
    QWidget *icon = trayIconWindow();
    ASSERT_NE(icon, nullptr);
    X11Windows x11;
    ASSERT_TRUE(isDocked(x11)) << "the tray icon is not in the tray";
    CaptureMenu *menu = shell.trayMenu();
    ASSERT_EQ(shell.trayIcon()->contextMenu(), menu);
    QAction *action = menu->actionTitled(item);
    ASSERT_NE(action, nullptr) << item.toStdString();
    ASSERT_TRUE(action->isEnabled()) << item.toStdString();
    action->trigger();
}

// A workflow capture started and stopped from the tray menu; the icon stays
// docked from start to end. Returns the session's id.
QString recordFromTheTray(TandrelShell &shell)
{
    CaptureCoordinator &coordinator = *shell.coordinator();
    X11Windows x11;
    chooseFromTray(shell, QStringLiteral("Record Workflow"));
    EXPECT_TRUE(waitUntil([&] { return coordinator.isRecording(); }, 30000))
        << coordinator.lastEventDescription().toStdString();
    if (!coordinator.currentSession())
        return {};
    const QString id = coordinator.currentSession()->id;
    // Tandrel's windows are away; the icon is not.
    EXPECT_TRUE(waitUntil([&] { return !shell.mainWindow()->isVisible(); }));
    spinEventLoop(50);
    EXPECT_TRUE(waitUntil([&] { return isDocked(x11); }, 5000)) << "the tray icon left the tray when the capture started";
    chooseFromTray(shell, QStringLiteral("Stop"));
    EXPECT_TRUE(waitUntil([&] { return !coordinator.isRecording() && !coordinator.isStopping(); }, 120000));
    spinEventLoop(50);
    EXPECT_TRUE(waitUntil([&] { return isDocked(x11); }, 5000)) << "the tray icon did not stay in the tray after the capture";
    return id;
}

} // namespace

// With an XEmbed tray, the tray icon stays in the tray through two captures,
// its menu starts and stops them, and a capture started with the main window
// closed opens its new session in the main window when it ends.
TEST(TrayThroughCaptureX11Test, TheIconStaysDockedItsMenuStopsAndTheSessionOpens)
{
    Tray tray;
    ASSERT_TRUE(tray.start()) << "no system tray came up";
    TempSettings settings;
    TempLibrary library;
    qputenv("TANDREL_BYPASS_PERMISSIONS_GATE", "1");
    TandrelShell::Options options;
    options.startBrowserCompanion = false;
    TandrelShell shell(options);
    shell.launch();
    ASSERT_TRUE(waitUntil([&] { return shell.mainWindow()->isVisible(); }));
    QSignalSpy handedOver(&shell, &TandrelShell::recordingHandedOver);

    X11Windows x11;
    ASSERT_TRUE(waitUntil([&] { return trayIconWindow() && isDocked(x11); }))
        << "the tray icon never docked";

    const QString first = recordFromTheTray(shell);
    ASSERT_FALSE(first.isEmpty());
    EXPECT_TRUE(waitUntil([&] { return handedOver.count() == 1; }));
    EXPECT_TRUE(waitUntil([&] { return shell.mainWindow()->isVisible(); }));

    // Closed, the main window is gone until the capture brings its session.
    shell.mainWindow()->close();
    ASSERT_TRUE(waitUntil([&] { return !shell.mainWindow()->isVisible(); }));
    const QString second = recordFromTheTray(shell);
    ASSERT_FALSE(second.isEmpty());
    EXPECT_TRUE(waitUntil([&] { return shell.mainWindow()->isVisible(); }))
        << "the main window did not come back for the new session";
    EXPECT_TRUE(waitUntil([&] { return handedOver.count() == 2; }));
    EXPECT_TRUE(waitUntil([&] { return shell.library()->selection() == LibrarySelection::session(second); }));
    EXPECT_TRUE(isDocked(x11));
}
