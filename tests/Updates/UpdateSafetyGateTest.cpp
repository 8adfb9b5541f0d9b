#include "Support/Capture/WaitUntil.h"
#include "Updates/UpdateSafetyGate.h"

#include <QTest>
#include <gtest/gtest.h>

namespace {

struct GateFixture
{
    bool busy = false;
    UpdateSafetyGate gate { [this] {
        UpdateActivity activity;
        activity.isTransferring = busy;
        return activity;
    } };
};

TEST(UpdateActivityTest, AnySingleFieldMakesItBusy)
{
    EXPECT_FALSE(UpdateActivity {}.isBusy());
    bool UpdateActivity::*fields[] = { &UpdateActivity::isCountingDown, &UpdateActivity::isRecording,
        &UpdateActivity::isStopping, &UpdateActivity::isTranscribing, &UpdateActivity::isEnriching,
        &UpdateActivity::isTransferring, &UpdateActivity::isSaving };
    for (auto field : fields) {
        UpdateActivity activity;
        activity.*field = true;
        EXPECT_TRUE(activity.isBusy());
    }
}

TEST(UpdateSafetyGateTest, RunsAtOnceWhenIdleAndLeavesNothingWaiting)
{
    GateFixture f;
    int runs = 0;
    f.gate.whenIdle([&] { ++runs; });
    EXPECT_EQ(runs, 1);
    EXPECT_FALSE(f.gate.isWaiting());
}

TEST(UpdateSafetyGateTest, WaitsWhileBusyAndRunsAtTheFirstIdleWakeUp)
{
    GateFixture f;
    f.busy = true;
    int runs = 0;
    f.gate.whenIdle([&] { ++runs; });
    EXPECT_TRUE(f.gate.isWaiting());
    QTest::qWait(1100); // clock: a quiet while past the gate's look shows that nothing runs
    EXPECT_EQ(runs, 0);
    f.busy = false;
    EXPECT_TRUE(tandrel::test::waitUntil([&] { return runs == 1; }, 10000));
    EXPECT_FALSE(f.gate.isWaiting());
}

TEST(UpdateSafetyGateTest, AReplacedStepIsAnsweredThroughItsDroppedHandlerAndNeverRuns)
{
    GateFixture f;
    f.busy = true;
    std::vector<QString> log;
    f.gate.whenIdle([&] { log.push_back(QStringLiteral("first ran")); },
        [&] { log.push_back(QStringLiteral("first dropped")); });
    f.gate.whenIdle([&] { log.push_back(QStringLiteral("second ran")); },
        [&] { log.push_back(QStringLiteral("second dropped")); });
    EXPECT_EQ(log, std::vector<QString> { QStringLiteral("first dropped") });
    f.busy = false;
    EXPECT_TRUE(tandrel::test::waitUntil([&] { return log.size() == 2; }, 10000));
    EXPECT_EQ(log.back(), QStringLiteral("second ran"));
}

TEST(UpdateSafetyGateTest, CancelDropsTheStepSilently)
{
    GateFixture f;
    f.busy = true;
    int runs = 0;
    int dropped = 0;
    f.gate.whenIdle([&] { ++runs; }, [&] { ++dropped; });
    f.gate.cancel();
    f.busy = false;
    QTest::qWait(1300); // clock: a quiet while past the gate's look shows that nothing runs
    EXPECT_EQ(runs, 0);
    EXPECT_EQ(dropped, 0);
    EXPECT_FALSE(f.gate.isWaiting());
}

TEST(UpdateSafetyGateTest, AFollowUpInstalledByTheRunningStepSurvives)
{
    GateFixture f;
    int followUps = 0;
    f.gate.whenIdle([&] {
        f.busy = true;
        f.gate.whenIdle([&] { ++followUps; });
    });
    EXPECT_TRUE(f.gate.isWaiting());
    f.busy = false;
    EXPECT_TRUE(tandrel::test::waitUntil([&] { return followUps == 1; }, 10000));
}

} // namespace
