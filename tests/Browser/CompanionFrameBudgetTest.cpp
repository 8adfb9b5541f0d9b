#include "Browser/CompanionFrameBudget.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

constexpr std::int64_t kMiB = 1024 * 1024;
constexpr std::int64_t kBudget = 64 * kMiB;

// A frame's charges: what it holds now and its whole charge once read.
struct Holding
{
    std::uint64_t id;
    std::int64_t charge;
    std::int64_t finalCharge;
};

// Frames already charged, then whether a frame may take a new charge.
struct Admission
{
    const char *name;
    std::vector<Holding> held;
    Holding asked;
    bool allowed;
};

template <typename MakeBudget> void expectAdmissions(MakeBudget makeBudget, const std::vector<Admission> &cases)
{
    for (const Admission &c : cases) {
        CompanionFrameBudget budget = makeBudget();
        for (const Holding &held : c.held)
            budget.charge(held.id, held.charge, held.finalCharge);
        EXPECT_EQ(budget.mayCharge(c.asked.id, c.asked.charge, c.asked.finalCharge), c.allowed) << c.name;
    }
}

} // namespace

TEST(CompanionFrameBudgetTest, WholeChargeIsTheFootprintCappedAtTheBudget)
{
    const CompanionFrameBudget budget(kBudget);
    EXPECT_EQ(budget.finalCharge(100, 4), 400);
    EXPECT_EQ(budget.finalCharge(16777216, 4), kBudget);
}

TEST(CompanionFrameBudgetTest, FramesThatFitGoOnWhateverOthersHold)
{
    expectAdmissions([] { return CompanionFrameBudget(kBudget); }, {
        { "a stalled 16 MiB frame holding 11 bytes leaves room for a hello", { { 1, 11, kBudget } },
            { 2, 400, 400 }, true },
        { "and for a 4 MiB frame read step by step", { { 1, 11, kBudget } }, { 2, kMiB, 16 * kMiB }, true },
        { "a second full-budget frame cannot start while one is half read", { { 1, 11, kBudget } },
            { 2, 256 * 1024, kBudget }, false },
        { "two large frames being read may share while both can still finish",
            { { 1, 10 * kMiB, 40 * kMiB } }, { 2, 5 * kMiB, 20 * kMiB }, true },
        { "but not when neither could finish", { { 1, 10 * kMiB, 60 * kMiB } }, { 2, 10 * kMiB, 60 * kMiB },
            false },
        { "a whole frame being processed gives its memory back in time", { { 1, 60 * kMiB, 60 * kMiB } },
            { 2, 4 * kMiB, 60 * kMiB }, true },
        { "yet the total never goes over the budget", { { 1, 60 * kMiB, 60 * kMiB } },
            { 2, 5 * kMiB, 60 * kMiB }, false },
        { "a frame growing its own charge is counted once", { { 1, 40 * kMiB, kBudget } },
            { 1, 60 * kMiB, kBudget }, true },
        { "a frame that fits alone always goes on", {}, { 1, kBudget, kBudget }, true },
    });
}

TEST(CompanionFrameBudgetTest, ReleaseGivesBackWhatWasHeld)
{
    CompanionFrameBudget budget(kBudget);
    budget.charge(1, 11, kBudget);
    budget.charge(1, 300, kBudget);
    budget.charge(2, 400, 400);
    EXPECT_EQ(budget.inUse(), 700);
    EXPECT_FALSE(budget.mayCharge(3, kMiB, kBudget));
    EXPECT_TRUE(budget.release(1));
    EXPECT_TRUE(budget.mayCharge(3, kMiB, kBudget));
    EXPECT_TRUE(budget.release(2));
    EXPECT_FALSE(budget.release(2));
    EXPECT_EQ(budget.inUse(), 0);
}

// With 4 MiB of the budget kept for frames whose whole charge is at most
// 256 KiB: large frames never hold so much that a hello must wait.
TEST(CompanionFrameBudgetTest, HelloBesideALargePinFitsInTheReserve)
{
    constexpr std::int64_t kReserve = 4 * kMiB;
    constexpr std::int64_t kSmall = 256 * 1024;
    const CompanionFrameBudget empty(kBudget, kReserve, kSmall);
    EXPECT_EQ(empty.finalCharge(16777216, 4), kBudget - kReserve);
    EXPECT_EQ(empty.finalCharge(100, 4), 400);

    expectAdmissions([&] { return CompanionFrameBudget(kBudget, kReserve, kSmall); }, {
        { "a hello beside the largest pin being stored", { { 1, 60 * kMiB, 60 * kMiB } }, { 2, 400, 400 }, true },
        { "a hello beside two large pins being stored", { { 1, 30 * kMiB, 30 * kMiB }, { 2, 30 * kMiB, 30 * kMiB } },
            { 3, 400, 400 }, true },
        { "a small pin beside them", { { 1, 60 * kMiB, 60 * kMiB } }, { 2, kSmall, kSmall }, true },
        { "but not when small frames already fill the reserve",
            { { 1, 60 * kMiB, 60 * kMiB }, { 2, kSmall, kSmall }, { 3, 4 * kMiB - kSmall, 4 * kMiB - kSmall } },
            { 4, 400, 400 }, false },
        { "a large frame never takes the reserve", { { 1, 40 * kMiB, 40 * kMiB } }, { 2, 20 * kMiB + 1, 30 * kMiB },
            false },
        { "up to its edge", { { 1, 40 * kMiB, 40 * kMiB } }, { 2, 20 * kMiB, 30 * kMiB }, true },
        { "two large frames being read must be able to finish outside the reserve", { { 1, 10 * kMiB, 60 * kMiB } },
            { 2, 4 * kMiB, 58 * kMiB }, false },
        { "while a hello beside it may use the reserve", { { 1, 10 * kMiB, 60 * kMiB } }, { 2, 400, 400 }, true },
        { "small frames in the reserve leave a large one room to finish", { { 1, 58 * kMiB, 60 * kMiB } },
            { 2, kSmall, kSmall }, true },
    });
}
