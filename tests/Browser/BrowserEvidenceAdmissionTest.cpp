#include "Browser/BrowserEvidenceAdmission.h"

#include <gtest/gtest.h>

namespace {

const BrowserEvidenceSession kSessionA { "A", "/tmp/a" };
const BrowserEvidenceSession kSessionB { "B", "/tmp/b" };
const BrowserEvidenceDrainPolicy kPolicy { 0.6, 2.0 };

BrowserConnectionRegistry::Snapshot connections(std::uint64_t epoch = 0, std::int64_t healthy = 0,
                                                std::int64_t pendingAccepts = 0)
{
    return { epoch, pendingAccepts, healthy, healthy };
}

using Outcome = BrowserEvidenceDrainOutcome;

} // namespace

TEST(BrowserEvidenceAdmission, FreshAdmissionAdmitsNothing)
{
    BrowserEvidenceAdmission admission;
    EXPECT_FALSE(admission.admitFrame(1));
    EXPECT_TRUE(admission.snapshot().isSealed);
}

TEST(BrowserEvidenceAdmission, CountsFollowTheFramePhases)
{
    BrowserEvidenceAdmission admission;
    admission.open(kSessionA, 0);
    const auto t1 = admission.admitFrame(1);
    const auto t2 = admission.admitFrame(1);
    const auto t3 = admission.admitFrame(1);
    ASSERT_TRUE(t1 && t2 && t3);
    EXPECT_EQ(t3->frameID, t1->frameID + 2);
    EXPECT_EQ(admission.snapshot().inFlightCount, 3);
    admission.finishFrame(*t1, 2);
    admission.finishFrame(*t1, 2); // twice: no change
    EXPECT_EQ(admission.snapshot().inFlightCount, 2);
    EXPECT_EQ(admission.snapshot().pendingFrameCount, 2);
    const auto lease = admission.acquireCommitLease(*t2);
    ASSERT_TRUE(lease);
    admission.finishFrame(*t2, 2); // finishing after the lease is harmless
    auto snapshot = admission.snapshot();
    EXPECT_EQ(snapshot.pendingFrameCount, 1);
    EXPECT_EQ(snapshot.commitInProgressCount, 1);
    EXPECT_EQ(snapshot.inFlightCount, 2);
    admission.releaseCommitLease(*lease, 3);
    snapshot = admission.snapshot();
    EXPECT_EQ(snapshot.inFlightCount, 1);
    EXPECT_EQ(snapshot.commitInProgressCount, 0);
    EXPECT_EQ(admission.outstandingWorkCount("A"), 1);
}

TEST(BrowserEvidenceAdmission, FrameOfAnEarlierCaptureStillCommitsUnderItsSession)
{
    BrowserEvidenceAdmission admission;
    admission.open(kSessionA, 0);
    const auto token = admission.admitFrame(1);
    admission.open(kSessionB, 2);
    const auto lease = admission.acquireCommitLease(*token);
    ASSERT_TRUE(lease);
    EXPECT_EQ(lease->sessionID, "A");
    EXPECT_EQ(admission.outstandingWorkCount("A"), 1);
    admission.releaseCommitLease(*lease, 3);
    EXPECT_EQ(admission.outstandingWorkCount("A"), 0);
    EXPECT_EQ(admission.snapshot().inFlightCount, 0);
}

TEST(BrowserEvidenceAdmission, DrainOutcomes)
{
    const struct {
        const char *name;
        std::int64_t healthy;
        Outcome expected;
    } cases[] = { { "with a companion", 1, Outcome::drained() }, { "without", 0, Outcome::noCompanion() } };
    for (const auto &c : cases) {
        BrowserEvidenceAdmission admission;
        admission.open(kSessionA, 0);
        EXPECT_EQ(admission.pollAndSeal("A", connections(5, c.healthy), 10.0, kPolicy), Outcome::waiting()) << c.name;
        EXPECT_EQ(admission.pollAndSeal("A", connections(5, c.healthy), 10.3, kPolicy), Outcome::waiting()) << c.name;
        EXPECT_EQ(admission.pollAndSeal("A", connections(5, c.healthy), 10.6, kPolicy), c.expected) << c.name;
        EXPECT_EQ(admission.pollAndSeal("A", connections(5, c.healthy), 11.0, kPolicy), c.expected) << c.name;
        EXPECT_FALSE(admission.admitFrame(11.1)) << c.name;
    }
}

TEST(BrowserEvidenceAdmission, ActivityMovesTheQuietWindow)
{
    BrowserEvidenceAdmission admission;
    admission.open(kSessionA, 0);
    EXPECT_EQ(admission.pollAndSeal("A", connections(), 10.0, kPolicy), Outcome::waiting());
    const auto token = admission.admitFrame(10.5);
    admission.finishFrame(*token, 10.7);
    EXPECT_EQ(admission.pollAndSeal("A", connections(), 11.2, kPolicy), Outcome::waiting());
    EXPECT_EQ(admission.pollAndSeal("A", connections(), 11.3, kPolicy), Outcome::noCompanion());
}

TEST(BrowserEvidenceAdmission, ConnectionChangesAndAcceptsCountAsActivity)
{
    BrowserEvidenceAdmission admission;
    admission.open(kSessionA, 0);
    EXPECT_EQ(admission.pollAndSeal("A", connections(1), 10.0, kPolicy), Outcome::waiting());
    EXPECT_EQ(admission.pollAndSeal("A", connections(2), 10.5, kPolicy), Outcome::waiting());
    EXPECT_EQ(admission.pollAndSeal("A", connections(2, 0, 1), 11.2, kPolicy), Outcome::waiting());
    EXPECT_EQ(admission.pollAndSeal("A", connections(2), 11.1 + 0.05, kPolicy), Outcome::noCompanion());
}

TEST(BrowserEvidenceAdmission, TimeOutAbandonsPendingFrames)
{
    BrowserEvidenceAdmission admission;
    admission.open(kSessionA, 0);
    const auto token = admission.admitFrame(9.9);
    EXPECT_EQ(admission.pollAndSeal("A", connections(), 10.0, kPolicy), Outcome::waiting());
    EXPECT_EQ(admission.pollAndSeal("A", connections(), 12.0, kPolicy), Outcome::timedOut(1));
    EXPECT_FALSE(admission.acquireCommitLease(*token));
    EXPECT_EQ(admission.outstandingWorkCount("A"), 0);
    EXPECT_EQ(admission.pollAndSeal("B", connections(), 12.1, kPolicy), Outcome::noActiveSession());
}

TEST(BrowserEvidenceAdmission, AbandoningAnotherSessionChangesNothing)
{
    BrowserEvidenceAdmission admission;
    admission.open(kSessionA, 0);
    admission.admitFrame(1);
    const auto abandonment = admission.abandonFrames("B");
    EXPECT_EQ(abandonment.frameCount, 0);
    EXPECT_FALSE(abandonment.generation);
    EXPECT_FALSE(admission.snapshot().isSealed);
    const auto current = admission.abandonFrames("A");
    EXPECT_EQ(current.frameCount, 1);
    EXPECT_TRUE(admission.snapshot().isSealed);
}

TEST(BrowserConnectionRegistry, EpochCountsEveryChange)
{
    BrowserConnectionRegistry registry;
    const auto attempt = registry.beginAcceptAttempt();
    EXPECT_EQ(registry.snapshot().pendingAcceptCount, 1);
    const auto token = registry.completeAccepted(attempt, 42);
    ASSERT_TRUE(token);
    EXPECT_FALSE(registry.completeAccepted(attempt, 43));
    EXPECT_EQ(registry.snapshot().healthyConnectionCount, 1);
    const auto epoch = registry.snapshot().connectionEpoch;
    std::vector<int> shut;
    EXPECT_EQ(registry.shutdownAllHealthy([&](int fd) { shut.push_back(fd); }), std::vector<int> { 42 });
    EXPECT_EQ(registry.snapshot().connectionEpoch, epoch + 1);
    EXPECT_TRUE(registry.shutdownAllHealthy([](int) {}).empty());
    EXPECT_EQ(registry.snapshot().connectionEpoch, epoch + 1);
    registry.unregister(*token);
    EXPECT_EQ(registry.snapshot().connectionCount, 0);
}
