#include "Model/PendingSaveCoordinator.h"
#include "Support/ModalAnswers.h"
#include "UI/Shell/PendingSaveLifecyclePrompt.h"
#include "UI/Shell/QuitGuard.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

using PendingSaveLifecyclePrompt::Alert;
using PendingSaveLifecyclePrompt::Context;

TEST(QuitGuardGuiTest, BusyWorkRefusesAtOnceWithoutAskingTheEditor)
{
    int prompts = 0;
    UpdateActivity recording;
    recording.isRecording = true;
    EXPECT_FALSE(QuitGuard::shouldTerminate([&] { return recording; }, [&] { return ++prompts, true; }));
    EXPECT_EQ(prompts, 0);
    EXPECT_TRUE(
        QuitGuard::shouldTerminate([] { return UpdateActivity {}; }, [&] { return ++prompts, true; }));
    EXPECT_FALSE(QuitGuard::shouldTerminate([] { return UpdateActivity {}; }, [] { return false; }));
}

TEST(QuitGuardGuiTest, WorkThatStartedDuringThePromptStillRefuses)
{
    bool busy = false;
    EXPECT_FALSE(QuitGuard::shouldTerminate(
        [&] {
            UpdateActivity activity;
            activity.isTransferring = busy;
            return activity;
        },
        [&] {
            busy = true;
            return true;
        }));
}

TEST(QuitGuardGuiTest, NoEditorProceedsAtOnce)
{
    PendingSaveCoordinator saves;
    int alerts = 0;
    EXPECT_TRUE(PendingSaveLifecyclePrompt::shouldProceed(Context::quit, &saves, [&](const Alert &) {
        ++alerts;
        return 0;
    }));
    EXPECT_EQ(alerts, 0);
}

TEST(QuitGuardGuiTest, AFailedFlushAsksAndRetriesUntilItSaves)
{
    PendingSaveCoordinator saves;
    int flushes = 0;
    saves.registerEditor(
        QStringLiteral("20260101-120000-aaaaaaaa"), [&] { return ++flushes >= 2; }, [] { return true; },
        [] { return false; });
    std::vector<Alert> shown;
    EXPECT_TRUE(PendingSaveLifecyclePrompt::shouldProceed(Context::quit, &saves, [&](const Alert &alert) {
        shown.push_back(alert);
        return 0; // Retry Save
    }));
    EXPECT_EQ(flushes, 2);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].messageText, QStringLiteral("Tandrel couldn't save this SOP"));
    EXPECT_EQ(
        shown[0].buttons, (QStringList { QStringLiteral("Retry Save"), QStringLiteral("Cancel Quit") }));
    EXPECT_TRUE(shown[0].informativeText.startsWith(QStringLiteral(
        "Session 20260101-120000-aaaaaaaa is still open and its editor state has not been discarded. "
        "A recovery copy")));
    EXPECT_TRUE(saves.hasRegistration()); // the registration is left alone
}

TEST(QuitGuardGuiTest, StayKeepsTheWindowAndSaysWhenNoRecoveryCopyExists)
{
    PendingSaveCoordinator saves;
    saves.registerEditor(
        QStringLiteral("s1"), [] { return false; }, [] { return false; }, [] { return false; });
    std::vector<Alert> shown;
    EXPECT_FALSE(
        PendingSaveLifecyclePrompt::shouldProceed(Context::windowClose, &saves, [&](const Alert &alert) {
            shown.push_back(alert);
            return 1;
        }));
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].buttons.at(1), QStringLiteral("Stay"));
    EXPECT_TRUE(
        shown[0].informativeText.contains(QStringLiteral("Tandrel also couldn't write a recovery copy.")));
    EXPECT_TRUE(shown[0].informativeText.endsWith(
        QStringLiteral(" Check available disk space and folder permissions, then retry.")));
}

TEST(QuitGuardGuiTest, TheRealAlertIsAnsweredThroughItsButtons)
{
    PendingSaveCoordinator saves;
    saves.registerEditor(
        QStringLiteral("s1"), [] { return false; }, [] { return true; }, [] { return false; });
    // Answered once it is up, however late; one never up is named, not waited on forever.
    tandrel::test::ModalAnswers answers([](QWidget *dialog) { return qobject_cast<QMessageBox *>(dialog); },
        [](QWidget *dialog) {
            for (QAbstractButton *button : qobject_cast<QMessageBox *>(dialog)->buttons()) {
                if (button->text() == QStringLiteral("Cancel Quit"))
                    button->click();
            }
        });
    EXPECT_FALSE(PendingSaveLifecyclePrompt::shouldProceed(Context::quit, &saves));
    EXPECT_EQ(answers.answered().size(), 1) << "the alert was never up";
    EXPECT_TRUE(answers.stuck().isEmpty()) << answers.stuck().join(", ").toStdString();
}

} // namespace

TEST(QuitGuardGuiTest, WithNowhereToWriteTheEditsQuittingIsPossibleOnceTheLossIsConfirmed)
{
    PendingSaveCoordinator saves;
    saves.registerEditor(
        QStringLiteral("s1"), [] { return false; }, [] { return false; }, [] { return false; });
    struct Case
    {
        const char *name;
        int confirmation;
        bool proceeds;
    };
    for (const Case &c : { Case { "confirmed", 1, true }, Case { "cancelled", 0, false } }) {
        SCOPED_TRACE(c.name);
        std::vector<Alert> shown;
        const bool proceeds
            = PendingSaveLifecyclePrompt::shouldProceed(Context::quit, &saves, [&](const Alert &alert) {
                  shown.push_back(alert);
                  if (shown.size() == 1)
                      return 2; // Quit Without Saving
                  if (shown.size() == 2)
                      return c.confirmation;
                  return 1; // Cancel Quit on the failure asked again
              });
        EXPECT_EQ(proceeds, c.proceeds);
        ASSERT_GE(shown.size(), 2u);
        EXPECT_EQ(shown[0].buttons,
            (QStringList { QStringLiteral("Retry Save"), QStringLiteral("Cancel Quit"),
                QStringLiteral("Quit Without Saving") }));
        EXPECT_EQ(shown[1].buttons,
            (QStringList { QStringLiteral("Cancel"), QStringLiteral("Quit and Lose Edits") }));
        EXPECT_EQ(shown.size(), c.proceeds ? 2u : 3u);
    }

    // With a recovery copy on disk the edits are kept, and quitting stays refused.
    EXPECT_EQ(
        PendingSaveLifecyclePrompt::failureAlert(Context::quit, QStringLiteral("s1"), true).buttons.size(),
        2);
    EXPECT_EQ(PendingSaveLifecyclePrompt::failureAlert(Context::windowClose, QStringLiteral("s1"), false)
                  .buttons.size(),
        2);
}
