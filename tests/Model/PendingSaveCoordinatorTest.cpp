#include "Model/PendingSaveCoordinator.h"

#include <gtest/gtest.h>

namespace {

// A scripted SOP editor: what flush and writeRecovery answer, and how often they ran.
struct FakeEditor
{
    bool flushResult = true;
    bool recoveryResult = true;
    bool savingResult = false;
    int flushCalls = 0;
    int recoveryCalls = 0;
    std::function<void()> duringFlush;

    QUuid registerWith(PendingSaveCoordinator &coordinator, const QString &sessionID)
    {
        return coordinator.registerEditor(
            sessionID,
            [this] {
                ++flushCalls;
                if (duringFlush)
                    duringFlush();
                return flushResult;
            },
            [this] {
                ++recoveryCalls;
                return recoveryResult;
            },
            [this] { return savingResult; });
    }
};

} // namespace

TEST(PendingSaveCoordinator, EmptySlotIsClearAndIdle)
{
    PendingSaveCoordinator coordinator;
    EXPECT_TRUE(coordinator.attemptSave().isClear());
    EXPECT_FALSE(coordinator.isSaving());
    EXPECT_FALSE(coordinator.hasRegistration());
}

TEST(PendingSaveCoordinator, AttemptOutcomes)
{
    struct Case
    {
        bool flush;
        bool recovery;
        PendingSaveAttempt expected;
        int recoveryCalls;
    };
    const Case cases[] = {
        { true, false, PendingSaveAttempt::clear(), 0 },
        { false, true, PendingSaveAttempt::failed("s1", true), 1 },
        { false, false, PendingSaveAttempt::failed("s1", false), 1 },
    };
    for (const Case &c : cases) {
        PendingSaveCoordinator coordinator;
        FakeEditor editor;
        editor.flushResult = c.flush;
        editor.recoveryResult = c.recovery;
        editor.registerWith(coordinator, "s1");
        EXPECT_EQ(coordinator.attemptSave(), c.expected);
        EXPECT_EQ(editor.flushCalls, 1);
        EXPECT_EQ(editor.recoveryCalls, c.recoveryCalls);
        EXPECT_TRUE(coordinator.hasRegistration()) << "an attempt never empties the slot";
    }
}

TEST(PendingSaveCoordinator, EveryAttemptAfterAFailureTriesAgain)
{
    PendingSaveCoordinator coordinator;
    FakeEditor editor;
    editor.flushResult = false;
    editor.registerWith(coordinator, "s1");
    coordinator.attemptSave();
    coordinator.attemptSave();
    EXPECT_EQ(editor.flushCalls, 2);
    EXPECT_EQ(editor.recoveryCalls, 2);
}

TEST(PendingSaveCoordinator, IsSavingWhileFlushingWhateverTheEditorSays)
{
    PendingSaveCoordinator coordinator;
    FakeEditor editor;
    editor.flushResult = false;
    bool savingDuringFlush = false;
    bool savingDuringRecovery = false;
    coordinator.registerEditor(
        "s1",
        [&] {
            savingDuringFlush = coordinator.isSaving();
            return false;
        },
        [&] {
            savingDuringRecovery = coordinator.isSaving();
            return true;
        },
        [&] { return editor.savingResult; });
    coordinator.attemptSave();
    EXPECT_TRUE(savingDuringFlush);
    EXPECT_TRUE(savingDuringRecovery);
    EXPECT_FALSE(coordinator.isSaving());
    editor.savingResult = true;
    EXPECT_TRUE(coordinator.isSaving());
}

TEST(PendingSaveCoordinator, OnlyTheCurrentTokenUnregisters)
{
    PendingSaveCoordinator coordinator;
    FakeEditor a, b;
    const QUuid tokenA = a.registerWith(coordinator, "a");
    const QUuid tokenB = b.registerWith(coordinator, "b");
    EXPECT_NE(tokenA, tokenB);
    coordinator.unregister(tokenA);
    ASSERT_TRUE(coordinator.hasRegistration());
    b.flushResult = false;
    EXPECT_EQ(coordinator.attemptSave(), PendingSaveAttempt::failed("b", true));
    EXPECT_EQ(a.flushCalls, 0);
    coordinator.unregister(tokenB);
    EXPECT_FALSE(coordinator.hasRegistration());
    coordinator.unregister(tokenB);
    EXPECT_FALSE(coordinator.hasRegistration());
}

TEST(PendingSaveCoordinator, UnregisterFromInsideFlushKeepsTheRunningAttempt)
{
    PendingSaveCoordinator coordinator;
    FakeEditor editor;
    editor.flushResult = false;
    const QUuid token = editor.registerWith(coordinator, "old");
    editor.duringFlush = [&] { coordinator.unregister(token); };
    const PendingSaveAttempt attempt = coordinator.attemptSave();
    EXPECT_EQ(attempt, PendingSaveAttempt::failed("old", true));
    EXPECT_EQ(editor.recoveryCalls, 1) << "the copy taken at the start still runs its recovery action";
    EXPECT_FALSE(coordinator.hasRegistration());
    EXPECT_TRUE(coordinator.attemptSave().isClear());
}

TEST(PendingSaveCoordinator, RegisterFromInsideFlushReportsTheOldSession)
{
    PendingSaveCoordinator coordinator;
    FakeEditor older, newer;
    older.flushResult = false;
    older.registerWith(coordinator, "old");
    older.duringFlush = [&] { newer.registerWith(coordinator, "new"); };
    EXPECT_EQ(coordinator.attemptSave(), PendingSaveAttempt::failed("old", true));
    EXPECT_EQ(newer.flushCalls, 0);
    EXPECT_TRUE(coordinator.attemptSave().isClear()) << "the newer editor flushes fine";
    EXPECT_EQ(newer.flushCalls, 1);
}

TEST(PendingSaveCoordinator, NestedAttemptFromInsideFlushEndsWithFlushingOff)
{
    PendingSaveCoordinator coordinator;
    int depth = 0;
    coordinator.registerEditor(
        "s",
        [&] {
            if (depth++ == 0)
                coordinator.attemptSave();
            return true;
        },
        [] { return true; }, [] { return false; });
    EXPECT_TRUE(coordinator.attemptSave().isClear());
    EXPECT_EQ(depth, 2);
    EXPECT_FALSE(coordinator.isSaving());
}

TEST(PendingSaveCoordinator, AnEditorThatAsksItselfDeclinesWithoutRecoveryAndStaysForItsOwnEntry)
{
    PendingSaveCoordinator coordinator;
    int flushes = 0;
    bool settles = false;
    coordinator.registerDocumentEditor([&] { return ++flushes, settles; },
        [](const std::optional<LibrarySelection> &to) { return to == LibrarySelection::skill("mine"); });
    const PendingSaveAttempt declined = coordinator.attemptSave();
    EXPECT_TRUE(declined.isDeclined());
    EXPECT_TRUE(declined.isFailed());
    EXPECT_FALSE(declined.recoveryWritten());
    EXPECT_TRUE(coordinator.attemptSaveBefore(LibrarySelection::skill("mine")).isClear());
    EXPECT_EQ(flushes, 1) << "staying on the editor's own entry settles nothing";
    EXPECT_TRUE(coordinator.attemptSaveBefore(LibrarySelection::skill("other")).isDeclined());
    settles = true;
    EXPECT_TRUE(coordinator.attemptSaveBefore(std::nullopt).isClear());
    EXPECT_EQ(flushes, 3);
    EXPECT_FALSE(coordinator.isSaving());
}
