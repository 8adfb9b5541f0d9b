#include "Capture/CaptureCoordinator.h"
#include "Support/Capture/CoordinatorFixture.h"
#include "Support/Capture/WindowWaits.h"
#include "UI/Shell/RecordButton.h"

#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <gtest/gtest.h>

namespace {

using tandrel::test::waitUntil;

class RecordButtonGuiTest : public tandrel::test::CoordinatorFixture
{
};

TEST_F(RecordButtonGuiTest, FollowsTheCaptureFromIdleToStopAndBack)
{
    fakes.countdown->hold = true;
    RecordButton button(coordinator.get(), RecordingTarget::standalone(), std::nullopt,
        QStringLiteral("record.circle"), false);
    EXPECT_EQ(button.text(), QStringLiteral("Record"));
    EXPECT_EQ(button.recordIcon(), QStringLiteral("record.circle"));
    EXPECT_EQ(
        button.toolTip(), QStringLiteral("Record a workflow from your screen, clicks, and keystrokes."));
    EXPECT_EQ(button.shortcut(), QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_R));

    button.click();
    ASSERT_TRUE(waitUntil([&] { return coordinator->isCountingDown(); }));
    EXPECT_EQ(button.text(), QStringLiteral("Starting…"));
    EXPECT_EQ(button.recordIcon(), QStringLiteral("timer"));
    EXPECT_EQ(button.shortcut(), QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_R));
    button.click(); // cancels the countdown
    EXPECT_FALSE(coordinator->isCountingDown());
    EXPECT_EQ(button.text(), QStringLiteral("Record"));
}

TEST_F(RecordButtonGuiTest, NarratedButtonStartsWithNarrationAndStopsWhileRecording)
{
    RecordButton button(coordinator.get(), RecordingTarget::standalone(), QStringLiteral("Record step"),
        QStringLiteral("mic.circle"), true);
    EXPECT_EQ(button.text(), QStringLiteral("Record step"));
    EXPECT_EQ(button.toolTip(),
        QStringLiteral("Record a workflow with screen video, microphone audio, clicks, and keystrokes."));
    button.click();
    waitForRecording();
    EXPECT_EQ(button.text(), QStringLiteral("Stop"));
    EXPECT_EQ(button.shortcut(), QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_Period));
    button.click();
    EXPECT_TRUE(coordinator->isStopping() || !coordinator->isRecording());
    if (coordinator->isStopping()) {
        EXPECT_EQ(button.text(), QStringLiteral("Finishing..."));
        EXPECT_FALSE(button.isEnabled());
    }
    EXPECT_TRUE(waitUntil([&] { return !coordinator->isRecording() && !coordinator->isStopping(); }));
    EXPECT_EQ(button.text(), QStringLiteral("Record step"));
}

// In the main window the Capture menu's "Create SOP" holds Ctrl+Alt+R; a
// record button beside it must not take the keys too, or Qt drops them.
TEST_F(RecordButtonGuiTest, InAWindowWhoseMenuHoldsTheKeysTheMenuKeepsThem)
{
    QMainWindow window;
    QMenu *capture = window.menuBar()->addMenu(QStringLiteral("Capture"));
    QAction *createSOP = capture->addAction(QStringLiteral("Create SOP"));
    createSOP->setShortcut(QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_R));
    int created = 0;
    QObject::connect(createSOP, &QAction::triggered, [&] { ++created; });
    auto *button = new RecordButton(coordinator.get(), RecordingTarget::standalone(), std::nullopt,
        QStringLiteral("record.circle"), false);
    window.setCentralWidget(button);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(tandrel::test::waitUntilActive(&window));

    EXPECT_TRUE(button->shortcut().isEmpty());
    QTest::keyClick(&window, Qt::Key_R, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_EQ(created, 1);
    EXPECT_FALSE(coordinator->isCountingDown());
}

} // namespace
