#include "Platform/PulseCaptureTimes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

// libavdevice's pulse input gives each packet the server's capture moment
// smoothed by a delay-locked loop. Drawn sequences of packets (steady reads,
// backlogs after a stall, gaps of a suspended source) go through that loop
// as it is published (FFmpeg's timefilter: time base one sample period, 1000
// periods, bandwidth 1.5e-6); the server's moments come back out within a
// few microseconds, however the loop had smoothed them.
namespace {

constexpr int rate = 48000;

// The published loop, written out for the test.
class SmoothingLoop
{
public:
    SmoothingLoop()
    {
        auto expNeg = [](double x) { return 1 - 1 / (1 + x * (1 + x / 2 * (1 + x / 3))); };
        const double omega = 2 * M_PI * 1.5e-6 * 1000 * m_period;
        m_f2 = expNeg(M_SQRT2 * omega);
        m_f3 = expNeg(omega * omega) / 1000;
    }
    double update(double measured, double periods)
    {
        if (++m_count == 1)
            return m_cycle = measured;
        m_cycle += m_period * periods;
        const double error = measured - m_cycle;
        m_cycle += std::max(m_f2, 1.0 / m_count) * error;
        m_period += m_f3 * error;
        return m_cycle;
    }

private:
    double m_period = 1000000.0 / rate;
    double m_f2 = 0;
    double m_f3 = 0;
    double m_cycle = 0;
    int m_count = 0;
};

TEST(SoundPulseCaptureTimesTest, DrawnStallsAndGapsComeBackAtTheServersMoments)
{
    for (uint32_t seed = 1; seed <= 100; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937 random(seed);
        SmoothingLoop loop;
        PulseCaptureTimes times(rate);
        double captured = 1.7e15 + double(random() % 1000000);
        int lastSamples = 0;
        int64_t worst = 0;
        int64_t smoothedWorst = 0;
        for (int packet = 0; packet < 2000; ++packet) {
            const int samples = 256 + int(random() % 1800);
            const int kind = int(random() % 100);
            // A suspended source: seconds with no samples at all.
            if (kind < 2)
                captured += 100000 + double(random() % 3000000);
            // The server's reckoning wobbles by its own timing.
            const double server = captured + double(int(random() % 2001) - 1000);
            const int64_t pts = int64_t(loop.update(server, lastSamples));
            lastSamples = samples;
            // A stall's backlog arrives long after it was captured.
            const int64_t arrived = int64_t(server) + (kind < 5 ? int64_t(random() % 3000000) : 20000);
            const std::optional<int64_t> back = times.captured(pts, samples, arrived);
            ASSERT_TRUE(back.has_value()) << "packet " << packet;
            worst = std::max<int64_t>(worst, std::llabs(*back - int64_t(server)));
            smoothedWorst = std::max<int64_t>(smoothedWorst, std::llabs(pts - int64_t(server)));
            captured += samples * 1e6 / rate;
        }
        EXPECT_LE(worst, 20) << "µs from the server's moment";
        // The sequence did what the loop smooths away.
        EXPECT_GT(smoothedWorst, 100000);
    }
}

TEST(SoundPulseCaptureTimesTest, NoTimeOrAnImpossibleOneGoesByArrival)
{
    struct Case
    {
        const char *what;
        std::optional<int64_t> pts;
        int64_t arrived;
        bool timed;
    };
    const int64_t at = 1700000000000000;
    const Case cases[] = {
        { "a time before its arrival", at - 40000, at, true },
        { "no time (the latency could not be read)", std::nullopt, at, false },
        { "a time after its arrival", at + 500000, at, false },
        { "a latency of minutes", at - 120000000, at, false },
    };
    for (const Case &each : cases) {
        SCOPED_TRACE(each.what);
        PulseCaptureTimes times(rate);
        EXPECT_EQ(times.captured(each.pts, 1024, each.arrived).has_value(), each.timed);
        EXPECT_EQ(times.untimed(), each.timed ? 0 : 1);
    }
}

} // namespace
