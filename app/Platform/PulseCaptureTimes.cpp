#include "Platform/PulseCaptureTimes.h"

#include <algorithm>
#include <cmath>

namespace {

// 1 - e^-x to the third order, as the loop computes its factors.
double oneLessExpOfMinus(double x)
{
    return 1 - 1 / (1 + x * (1 + x / 2 * (1 + x / 3)));
}

constexpr double loopPeriods = 1000;
constexpr double loopBandwidth = 1.5e-6;
// A latency longer than this is no server's: the time undone is wrong.
constexpr int64_t longestLatencyUs = 30000000;
// The read's own moment is taken a little before the caller's.
constexpr int64_t arrivalSlackUs = 2000;

} // namespace

PulseCaptureTimes::PulseCaptureTimes(int sampleRate)
    : m_period(1000000.0 / std::max(1, sampleRate))
{
    const double omega = 2 * M_PI * loopBandwidth * loopPeriods * m_period;
    m_feedback2 = oneLessExpOfMinus(M_SQRT2 * omega);
    m_feedback3 = oneLessExpOfMinus(omega * omega) / loopPeriods;
}

std::optional<int64_t> PulseCaptureTimes::captured(std::optional<int64_t> pts, int samples, int64_t arrivedUs)
{
    // A packet with no time did not step the loop either.
    if (!pts) {
        ++m_untimed;
        return std::nullopt;
    }
    double server = double(*pts);
    if (++m_count == 1) {
        m_cycle = server + 0.5;
    } else {
        const double predicted = m_cycle + m_period * m_lastSamples;
        const double weight = std::max(m_feedback2, 1.0 / double(m_count));
        const double error = (double(*pts) - predicted) / weight;
        server = predicted + error;
        // The loop's state follows what it gave out (cut to whole
        // microseconds), so that rounding never adds up.
        m_cycle = double(*pts) + 0.5;
        m_period += m_feedback3 * error;
    }
    m_lastSamples = samples;
    const int64_t us = std::llround(server);
    if (us > arrivedUs + arrivalSlackUs || us < arrivedUs - longestLatencyUs) {
        ++m_untimed;
        return std::nullopt;
    }
    ++m_timed;
    return us;
}
