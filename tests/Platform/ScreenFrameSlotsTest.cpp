#include "Platform/ScreenFrameSlots.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <vector>

namespace {

constexpr int64_t intervalUs = 66667; // as the grab device rounds 1/15 s
constexpr int64_t openedUs = 1'797'000'000'000'000;
constexpr int64_t ms = 1000;

// The grab device as it paces itself: its n-th frame is due n + 1 intervals after
// it opened, a read waits for that time (waking up to wakeUs(n) late) and the
// frame is stamped with the time the wait ended. The reader then spends workUs(n)
// on the frame (a frozen X server adds its time here) before it reads again.
struct DeviceModel
{
    int frames = 0;
    int64_t firstReadUs = 0; // after the device opened
    std::function<int64_t(int)> workUs;
    std::function<int64_t(int)> wakeUs = [](int) { return int64_t(0); };

    std::vector<int64_t> captureTimes() const
    {
        std::vector<int64_t> times;
        int64_t due = openedUs;
        int64_t now = openedUs + firstReadUs;
        for (int n = 0; n < frames; ++n) {
            due += intervalUs;
            const int64_t stamped = std::max(now, due + wakeUs(n));
            times.push_back(stamped);
            now = stamped + workUs(n);
        }
        return times;
    }
};

struct Placement
{
    std::vector<int64_t> taken; // the slots of the frames placed
    int64_t dropped = 0;
};

Placement placeAll(ScreenFrameSlots &grid, const std::vector<int64_t> &times)
{
    Placement placement;
    for (const int64_t time : times) {
        if (const auto slot = grid.place(time))
            placement.taken.push_back(*slot);
        else
            ++placement.dropped;
    }
    return placement;
}

TEST(ScreenFrameSlots, PlacesEachFrameAtTheTimeItWasTaken)
{
    struct Case
    {
        const char *name;
        DeviceModel device;
        int64_t minimumLost;
        int64_t maximumLost;
        int64_t maximumDropped;
    };
    const std::vector<Case> cases {
        { "keeps up", { 150, 0, [](int) { return 12 * ms; } }, 0, 0, 0 },
        { "keeps up, waking up to 30 ms late",
            { 150, 0, [](int n) { return (5 + n * 37 % 55) * ms; }, [](int n) { return n * 13 % 31 * ms; } },
            0, 0, 0 },
        { "starts reading 2.3 intervals late and catches up", { 150, 153333, [](int) { return 10 * ms; } }, 0,
            0, 1 },
        // Each frame costs 2.4 intervals: 40 frames over 6.24 s.
        { "falls behind for good", { 40, 0, [](int) { return 160 * ms; } }, 52, 56, 0 },
        // Frozen for 1.5 s (22.5 intervals), then the device hands out the frames it
        // owes in quick succession until it is back on its schedule.
        { "freezes for 1.5 s and catches up",
            { 150, 0, [](int n) { return (n == 30 ? 1500 * ms : 0) + 10 * ms; } }, 21, 23, 30 },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<int64_t> times = c.device.captureTimes();
        ScreenFrameSlots grid(15);
        ASSERT_EQ(grid.intervalUs(), intervalUs);
        const Placement placement = placeAll(grid, times);
        ASSERT_FALSE(placement.taken.empty());
        EXPECT_EQ(placement.taken.front(), 0);
        EXPECT_EQ(grid.originUs(), times.front());
        EXPECT_TRUE(std::is_sorted(placement.taken.begin(), placement.taken.end(), std::less_equal<>()))
            << "two frames share a slot or go back";
        EXPECT_GE(grid.framesLost(), c.minimumLost);
        EXPECT_LE(grid.framesLost(), c.maximumLost);
        EXPECT_LE(placement.dropped, c.maximumDropped);
        // Slots without a frame of their own are the ones lost.
        EXPECT_EQ(
            grid.framesLost(), placement.taken.back() + 1 - static_cast<int64_t>(placement.taken.size()));
        // Every frame shows within one interval of the time it was taken.
        size_t placed = 0;
        ScreenFrameSlots again(15);
        for (const int64_t time : times) {
            if (const auto slot = again.place(time)) {
                const int64_t offsetUs = time - times.front();
                EXPECT_LE(std::llabs(*slot * intervalUs - offsetUs), intervalUs)
                    << "frame at " << offsetUs << " us in slot " << *slot;
                ++placed;
            }
        }
        EXPECT_EQ(placed, placement.taken.size());
        // The movie lasts as long as the frames took.
        EXPECT_NEAR(static_cast<double>(placement.taken.back() * intervalUs),
            static_cast<double>(times.back() - times.front()), intervalUs);
    }
}

// Given a time zero (the capture's start), the movie counts from it: the first
// frame goes to the slot of its own time after it, the slots before count as
// lost (the writer fills them with that picture), frames taken before time zero
// are left out, and the movie ends at the stop's time after it.
TEST(ScreenFrameSlots, CountsFromTheTimeZeroGiven)
{
    struct Case
    {
        const char *name;
        int64_t timeZeroUs;
        DeviceModel device;
        size_t takenBeforeTimeZero;
        int64_t firstSlot;
    };
    const std::vector<Case> cases {
        { "the recorder comes up 1.2 s after the start", openedUs - 1200 * ms,
            { 60, 0, [](int) { return 12 * ms; } }, 0, 19 },
        { "a starved screen hands out its first frame 1.45 s late, then catches up", openedUs,
            { 60, 0, [](int) { return 12 * ms; }, [](int n) { return n == 0 ? 1450 * ms : 0; } }, 0, 23 },
        { "the grab was already running at the start", openedUs + 400 * ms,
            { 60, 0, [](int) { return 12 * ms; } }, 5, 0 },
        { "the start is the first frame's time", openedUs + intervalUs,
            { 60, 0, [](int) { return 12 * ms; } }, 0, 0 },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<int64_t> times = c.device.captureTimes();
        ScreenFrameSlots grid(15, c.timeZeroUs);
        EXPECT_EQ(grid.originUs(), c.timeZeroUs);
        std::vector<int64_t> taken;
        for (size_t n = 0; n < times.size(); ++n) {
            const auto slot = grid.place(times[n]);
            if (n < c.takenBeforeTimeZero) {
                EXPECT_FALSE(slot.has_value()) << "a frame from before the start in slot " << *slot;
                continue;
            }
            if (!slot)
                continue;
            if (taken.empty()) {
                EXPECT_EQ(n, c.takenBeforeTimeZero) << "the first frame after the start was left out";
                EXPECT_EQ(*slot, c.firstSlot);
                EXPECT_EQ(grid.firstPictureDelayMs(), (times[n] - c.timeZeroUs) / 1000);
            }
            const int64_t offsetUs = times[n] - c.timeZeroUs;
            EXPECT_LE(std::llabs(*slot * intervalUs - offsetUs), intervalUs)
                << "frame at " << offsetUs << " us in slot " << *slot;
            taken.push_back(*slot);
        }
        ASSERT_FALSE(taken.empty());
        EXPECT_EQ(grid.slotsBeforeFirstPicture(), c.firstSlot);
        EXPECT_EQ(grid.framesLost(), taken.back() + 1 - static_cast<int64_t>(taken.size()));
        // Stopped a second after the last frame: the movie ends at the stop's time after time zero.
        const int64_t stopUs = times.back() + 1000 * ms;
        const auto last = grid.closingSlot(stopUs);
        ASSERT_TRUE(last.has_value());
        EXPECT_LE(std::llabs((*last + 1) * intervalUs - (stopUs - c.timeZeroUs)), intervalUs);
    }
}

TEST(ScreenFrameSlots, AMachineThatKeepsUpGetsOneFramePerSlot)
{
    const DeviceModel device { 60, 20 * ms, [](int n) { return (n % 2 ? 50 : 8) * ms; } };
    ScreenFrameSlots grid(15);
    const Placement placement = placeAll(grid, device.captureTimes());
    ASSERT_EQ(placement.taken.size(), 60u);
    for (size_t n = 0; n < placement.taken.size(); ++n)
        EXPECT_EQ(placement.taken[n], static_cast<int64_t>(n));
    EXPECT_EQ(grid.framesLost(), 0);
    EXPECT_EQ(grid.framesLate(), 0);
}

TEST(ScreenFrameSlots, TheLastPictureIsHeldUntilTheStop)
{
    // Three frames, each taking 2.4 intervals: slots 0, 2 and 5 (at 0, 160 and 320 ms).
    const DeviceModel device { 3, 0, [](int) { return 160 * ms; } };
    const std::vector<int64_t> times = device.captureTimes();
    ScreenFrameSlots grid(15);
    const Placement placement = placeAll(grid, times);
    EXPECT_EQ(placement.taken, (std::vector<int64_t> { 0, 2, 5 }));
    EXPECT_EQ(grid.framesLost(), 3);

    // A stop within the last frame's own interval adds nothing.
    EXPECT_FALSE(grid.closingSlot(times.back() + 20 * ms));
    EXPECT_EQ(grid.framesLost(), 3);
    // Stopped 1 s after the first frame: the movie ends at slot 15, so its last slot is 14.
    EXPECT_EQ(grid.closingSlot(times.front() + 1000 * ms), std::optional<int64_t>(14));
    EXPECT_EQ(grid.framesLost(), 3 + 9);
    // Nothing for a stop the movie already reaches, nor without any frame.
    EXPECT_FALSE(grid.closingSlot(times.front() + 900 * ms));
    ScreenFrameSlots empty(15);
    EXPECT_FALSE(empty.closingSlot(times.back()));
}

TEST(ScreenFrameSlots, AWallClockSetBackLosesNoFrames)
{
    std::vector<int64_t> times = DeviceModel { 20, 0, [](int) { return 10 * ms; } }.captureTimes();
    for (size_t n = 10; n < times.size(); ++n)
        times[n] -= 3600 * 1000 * ms;
    ScreenFrameSlots grid(15);
    const Placement placement = placeAll(grid, times);
    ASSERT_EQ(placement.taken.size(), 20u);
    EXPECT_TRUE(std::is_sorted(placement.taken.begin(), placement.taken.end(), std::less_equal<>()));
    EXPECT_EQ(placement.taken.back(), 19);
    EXPECT_EQ(grid.framesLost(), 0);
}

} // namespace
