#include "Capture/CaptureCoordinator.h"
#include "Support/AccessibleEventListener.h"
#include "Support/AccessibleTree.h"
#include "Support/ActiveShellTest.h"
#include "Support/Capture/WaitUntil.h"
#include "UI/Shell/CaptureMenu.h"
#include "UI/Shell/MainWindow.h"
#include "UI/Shell/RecordingCountdownOverlay.h"
#include "UI/Shell/RecordingStatusBar.h"
#include "UI/Shell/RecordingStatusBarView.h"
#include "UI/Shell/TandrelShell.h"

#include <QAction>
#include <gtest/gtest.h>

// The start countdown of a capture as a screen reader meets it: a named
// window with the number and the keys' hint to read, and each number
// announced as it comes (the countdown never takes the focus a screen
// reader follows); then the recording bar with the capture's kind, its time
// and its buttons by name.
namespace {

using namespace tandrel::test;

class CountdownSpeaksX11Test : public ActiveShellTest
{
};

TEST_F(CountdownSpeaksX11Test, EachNumberAsItComesThenTheBar)
{
    AccessibleEventListener listener;
    ASSERT_TRUE(listener.start(QCoreApplication::applicationPid(),
        { QStringLiteral("object:state-changed:showing"),
            QStringLiteral("object:property-change:accessible-name") }));
    // The application hears of a new listener over the bus, some time later:
    // until an event of its own has come through, the first number could go unsent.
    ASSERT_TRUE(listener.catchUp(app.window));

    QAction *record = app.window->captureMenu()->actionTitled(QStringLiteral("Record Workflow"));
    ASSERT_NE(record, nullptr);
    record->trigger();
    RecordingCountdownOverlay *countdown = app.shell.countdown();
    ASSERT_TRUE(waitUntil([&] { return countdown->isShowing(); }));

    // While it counts: the window, its number and its hint can be read.
    const auto counting = readAccessibleTree(QCoreApplication::applicationPid());
    ASSERT_TRUE(counting);
    bool window = false, number = false, hint = false;
    for (const AccessibleNode &node : *counting) {
        window |= node.role == QStringLiteral("frame") && node.name == QStringLiteral("Tandrel countdown");
        number |= node.role == QStringLiteral("label")
            && node.path.contains(QStringLiteral("Tandrel countdown"))
            && QStringList { "3", "2", "1" }.contains(node.name);
        hint |= node.role == QStringLiteral("label") && node.name == RecordingCountdownOverlay::hintText();
    }
    EXPECT_TRUE(window && number && hint)
        << "window " << window << ", number " << number << ", hint " << hint;

    CaptureCoordinator &coordinator = *app.shell.coordinator();
    ASSERT_TRUE(
        waitUntil([&] { return coordinator.isRecording() && app.shell.statusBar()->isShown(); }, 30000));

    // Heard: 3 with the hint, then 2, then 1, each as a notification that appears.
    QStringList heard;
    for (const AccessibleEvent &event : listener.events()) {
        if (event.type == QStringLiteral("object:state-changed:showing") && event.detail1 == 1
            && event.role == QStringLiteral("notification"))
            heard << event.name;
    }
    EXPECT_EQ(heard,
        (QStringList { QStringLiteral("3. ") + RecordingCountdownOverlay::hintText(), QStringLiteral("2"),
            QStringLiteral("1") }))
        << listener.describe().toStdString();

    // The bar: a named window, the kind, the time, both buttons by name and reachable.
    const auto recording = readAccessibleTree(QCoreApplication::applicationPid());
    ASSERT_TRUE(recording);
    QStringList bar;
    for (const AccessibleNode &node : *recording) {
        if (node.path.contains(QStringLiteral("frame:Tandrel recording")))
            bar << node.role + ":" + node.name + (node.has(QStringLiteral("focusable")) ? "+" : "");
    }
    const std::string barText = bar.join(QStringLiteral(", ")).toStdString();
    EXPECT_TRUE(bar.contains(QStringLiteral("frame:Tandrel recording"))) << barText;
    EXPECT_TRUE(bar.contains(QStringLiteral("push button:Stop+"))) << barText;
    EXPECT_TRUE(bar.contains(QStringLiteral("push button:Bring Tandrel Forward+"))) << barText;
    EXPECT_TRUE(std::any_of(bar.begin(), bar.end(), [](const QString &item) {
        return item.startsWith(QStringLiteral("label:00:0"));
    })) << barText;
    EXPECT_TRUE(std::any_of(bar.begin(), bar.end(), [](const QString &item) {
        return item.startsWith(QStringLiteral("label:")) && item.contains(QStringLiteral("Workflow"));
    })) << barText;

    coordinator.stop();
    EXPECT_TRUE(waitUntil([&] { return !coordinator.isRecording() && !coordinator.isStopping(); }, 120000));
}

} // namespace
