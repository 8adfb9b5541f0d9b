#include "Capture/CaptureCoordinator.h"
#include "Support/Capture/WaitUntil.h"
#include "Support/StartedTandrel.h"
#include "Support/TempLibrary.h"
#include "Support/TempSettings.h"
#include "Support/TypedKeys.h"
#include "UI/Shell/CaptureMenu.h"
#include "UI/Shell/MainWindow.h"
#include "UI/Shell/RecordingStatusBar.h"
#include "UI/Shell/RecordingStatusBarView.h"
#include "UI/Shell/TandrelShell.h"

#include <QAction>
#include <QApplication>
#include <QProcess>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace tandrel::test;

namespace {

// The recording bar's Ctrl+Alt+. stops a capture from a Tandrel window that
// has the keyboard, the main window included (whose Capture menu holds the
// same key); typed while another program or no Tandrel window has the
// keyboard, it is left alone: Ctrl+Alt+V is a capture's only global key.
TEST(ShortcutsSurviveTextStopKeyX11Test, CtrlAltPeriodStopsOnlyFromATandrelWindow)
{
    tandrel::test::StartedTandrel tandrel;
    ASSERT_TRUE(tandrel.launch());
    TandrelShell &shell = tandrel.shell;
    CaptureCoordinator &coordinator = *shell.coordinator();

    QAction *record = shell.trayMenu()->actionTitled(QStringLiteral("Record Workflow"));
    ASSERT_NE(record, nullptr);
    record->trigger();
    ASSERT_TRUE(waitUntil([&] { return coordinator.isRecording(); }, 30000))
        << coordinator.lastEventDescription().toStdString();
    ASSERT_TRUE(waitUntil([&] { return !shell.mainWindow()->isVisible() && shell.statusBar()->isShown(); }));

    // No window of Tandrel has the keyboard while its windows are away.
    ASSERT_TRUE(pressKeys({ QStringLiteral("ctrl+alt+period") }));
    EXPECT_TRUE(stillTrueAfter(1500, [&] { return coordinator.isRecording(); }))
        << "a key typed outside Tandrel stopped the capture";

    // The bar's button brings the main window back; there the key stops.
    shell.statusBar()->panel()->showButton()->click();
    ASSERT_TRUE(waitUntil([&] { return shell.mainWindow()->isVisible(); }));
    ASSERT_EQ(QProcess::execute(QStringLiteral("xdotool"),
                  { QStringLiteral("windowactivate"), QStringLiteral("--sync"),
                      QString::number(shell.mainWindow()->winId()) }),
        0);
    ASSERT_TRUE(waitUntil([&] { return shell.mainWindow()->isActiveWindow(); }));
    ASSERT_TRUE(pressKeys({ QStringLiteral("ctrl+alt+period") }));
    EXPECT_TRUE(waitUntil([&] { return coordinator.isStopping() || !coordinator.isRecording(); }, 10000))
        << "Ctrl+Alt+. in the main window did not stop the capture";
    EXPECT_TRUE(waitUntil([&] { return !coordinator.isRecording() && !coordinator.isStopping(); }, 120000));
}

} // namespace
