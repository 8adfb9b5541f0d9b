#include "Capture/CaptureCoordinator.h"
#include "Model/LibraryModel.h"
#include "Support/Capture/CaptureHarness.h"
#include "Support/Capture/WaitUntil.h"
#include "Support/TempLibrary.h"
#include "Support/TempSettings.h"
#include "UI/Companion/BrowserCompanionStatusButton.h"
#include "UI/Companion/WebCompanionWindow.h"
#include "UI/Shell/CaptureMenu.h"
#include "UI/Shell/MainWindow.h"
#include "UI/Shell/RecordingCountdownOverlay.h"
#include "UI/Shell/RecordingStatusBar.h"
#include "UI/Shell/RecordingStatusBarView.h"
#include "UI/Shell/TandrelShell.h"
#include "Web/WebCompanionController.h"

#include <QAction>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolBar>
#include <gtest/gtest.h>

namespace {

using tandrel::test::waitUntil;

// One shell per test process (the coordinator is process-wide), over
// scripted capture sources in a temporary library.
class TandrelShellGuiTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        fakes.activeApp->frontmost = ActivatedApplication { QStringLiteral("Files"), std::nullopt };
        TandrelShell::Options options;
        options.startBrowserCompanion = false;
        options.makeCaptureSources = [this] { return fakes.sources(); };
        shell = std::make_unique<TandrelShell>(options);
        shell->launch();
        ASSERT_TRUE(waitUntil([&] { return shell->mainWindow()->isVisible(); }));
    }

    QAction *trayAction(const QString &title) { return shell->trayMenu()->actionTitled(title); }

    tandrel::test::TempSettings settings;
    tandrel::test::TempLibrary library;
    tandrel::test::CaptureFakes fakes;
    std::unique_ptr<TandrelShell> shell;
};

TEST_F(TandrelShellGuiTest, CreateSOPCountsDownRecordsHidesAndStopsFromTheStatusBar)
{
    QSignalSpy handedOver(shell.get(), &TandrelShell::recordingHandedOver);
    trayAction(QStringLiteral("Create SOP"))->trigger();
    ASSERT_TRUE(waitUntil([&] { return shell->countdown()->isShowing(); }));
    ASSERT_TRUE(waitUntil([&] { return trayAction(QStringLiteral("Cancel Start")) != nullptr; }));
    EXPECT_FALSE(shell->statusBar()->isShown()); // never during the countdown

    QTest::keyClick(shell->mainWindow(), Qt::Key_Space);
    ASSERT_TRUE(waitUntil([&] { return shell->coordinator()->isRecording(); }));
    ASSERT_TRUE(waitUntil([&] { return shell->statusBar()->isShown(); }));
    EXPECT_EQ(shell->statusBar()->panel()->kindText(), QStringLiteral("SOP"));
    EXPECT_TRUE(waitUntil([&] { return !shell->mainWindow()->isVisible(); })); // hidden while recording
    EXPECT_NE(trayAction(QStringLiteral("Capturing SOP...")), nullptr);
    EXPECT_FALSE(shell->applicationShouldTerminate()); // quitting is refused while recording

    QTest::mouseClick(shell->statusBar()->panel()->stopButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !shell->coordinator()->isRecording(); }));
    ASSERT_TRUE(waitUntil([&] { return handedOver.count() == 1; }));
    EXPECT_TRUE(waitUntil([&] { return shell->mainWindow()->isVisible(); })); // back after the stop
    EXPECT_FALSE(shell->statusBar()->isShown());
    EXPECT_FALSE(shell->coordinator()->lastCompletedRecording().has_value());
    const auto completed = handedOver.at(0).at(0).value<CompletedRecording>();
    EXPECT_EQ(completed.session.kind, SessionKind::sop);
    EXPECT_TRUE(QFileInfo::exists(completed.session.metaPath()));
    EXPECT_NE(trayAction(QStringLiteral("Create SOP")), nullptr);
    // The library took it in and shows it.
    ASSERT_TRUE(shell->library()->selection().has_value());
    EXPECT_EQ(*shell->library()->selection(), LibrarySelection::session(completed.session.id));
}

// A capture that cannot start says why instead of ending its countdown in silence.
TEST_F(TandrelShellGuiTest, ACaptureThatCannotStartSaysWhy)
{
    fakes.input->refuses = true;
    trayAction(QStringLiteral("Create SOP"))->trigger();
    ASSERT_TRUE(waitUntil([&] { return shell->countdown()->isShowing(); }));
    QTest::keyClick(shell->mainWindow(), Qt::Key_Space);
    ASSERT_TRUE(waitUntil([&] { return shell->startFailureAlert() != nullptr; }));
    QMessageBox *alert = shell->startFailureAlert();
    EXPECT_TRUE(alert->isVisible());
    EXPECT_EQ(alert->informativeText(),
        QStringLiteral("Capture needs click/key capture; check Input Monitoring and Accessibility"));
    EXPECT_FALSE(shell->coordinator()->isRecording());
    EXPECT_TRUE(shell->mainWindow()->isVisible());
    alert->button(QMessageBox::Ok)->click();
    EXPECT_TRUE(waitUntil([&] { return shell->startFailureAlert() == nullptr; }));
}

TEST_F(TandrelShellGuiTest, CancelStartFromTheMenuTakesTheCountdownAwayAndStartsNothing)
{
    trayAction(QStringLiteral("Record Workflow"))->trigger();
    ASSERT_TRUE(waitUntil([&] { return shell->countdown()->isShowing(); }));
    ASSERT_TRUE(waitUntil([&] { return trayAction(QStringLiteral("Cancel Start")) != nullptr; }));
    trayAction(QStringLiteral("Cancel Start"))->trigger();
    EXPECT_TRUE(waitUntil([&] { return !shell->countdown()->isShowing(); }));
    EXPECT_TRUE(waitUntil([&] { return trayAction(QStringLiteral("Record Workflow")) != nullptr; }));
    QTest::qWait(3500); // clock: past the whole countdown, no capture begins
    EXPECT_FALSE(shell->coordinator()->isRecording());
    EXPECT_TRUE(shell->mainWindow()->isVisible());
}

TEST_F(TandrelShellGuiTest, EscapeCancelsTheCountdown)
{
    trayAction(QStringLiteral("Create SOP"))->trigger();
    ASSERT_TRUE(waitUntil([&] { return shell->countdown()->isShowing(); }));
    QTest::keyClick(shell->mainWindow(), Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return !shell->coordinator()->isCountingDown(); }));
    EXPECT_EQ(shell->coordinator()->lastEventDescription(), QStringLiteral("recording cancelled"));
    EXPECT_FALSE(shell->coordinator()->isRecording());
}

} // namespace

TEST(TandrelShellCompanionGuiTest, TheToolbarHoldsTheCompanionStatusButton)
{
    tandrel::test::TempSettings settings;
    tandrel::test::TempLibrary library;
    tandrel::test::CaptureFakes fakes;
    TandrelShell::Options options;
    options.startBrowserCompanion = false;
    options.makeCaptureSources = [&] { return fakes.sources(); };
    TandrelShell shell(options);
    shell.launch();
    ASSERT_TRUE(waitUntil([&] { return shell.mainWindow()->isVisible(); }));
    auto *button = shell.mainWindow()->findChild<BrowserCompanionStatusButton *>();
    ASSERT_TRUE(button);
    EXPECT_TRUE(button->isVisible());
    EXPECT_TRUE(qobject_cast<QToolBar *>(button->parentWidget()));
    EXPECT_EQ(button->text(), QStringLiteral("Browser"));
}

TEST_F(TandrelShellGuiTest, ACaptureMasksTheWebCompanionWhoseWindowStaysUp)
{
    shell->mainWindow()->webCompanionAction()->trigger();
    ASSERT_TRUE(shell->webCompanionWindow());
    ASSERT_TRUE(waitUntil([&] { return shell->webCompanionWindow()->isVisible(); }));
    EXPECT_FALSE(WebCompanionController::shared().isPrivacyMasked());

    trayAction(QStringLiteral("Create SOP"))->trigger();
    ASSERT_TRUE(waitUntil([&] { return shell->countdown()->isShowing(); }));
    QTest::keyClick(shell->mainWindow(), Qt::Key_Space);
    ASSERT_TRUE(waitUntil([&] { return shell->coordinator()->isRecording(); }));
    EXPECT_TRUE(WebCompanionController::shared().isPrivacyMasked());
    EXPECT_TRUE(waitUntil([&] { return !shell->mainWindow()->isVisible(); }));
    EXPECT_TRUE(shell->webCompanionWindow()->isVisible()) << "the user works in it while recording";

    shell->coordinator()->stop();
    ASSERT_TRUE(waitUntil([&] { return !shell->coordinator()->isRecording() && !shell->coordinator()->isStopping(); }));
    EXPECT_FALSE(WebCompanionController::shared().isPrivacyMasked());
}
