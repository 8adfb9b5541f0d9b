#include "Platform/ScreenFrameSlots.h"

#include <algorithm>

namespace {

// The multiple of divisor nearest to value, counted in divisors; value may be
// negative (time zero comes before the device's schedule).
int64_t nearestMultiple(int64_t value, int64_t divisor)
{
    const int64_t shifted = value + divisor / 2;
    return shifted >= 0 ? shifted / divisor : -((-shifted + divisor - 1) / divisor);
}

} // namespace

// The device keeps its interval in whole microseconds, rounded; the grid uses the
// same, so that a long recording does not drift against the device's schedule.
ScreenFrameSlots::ScreenFrameSlots(int framesPerSecond, int64_t timeZeroUs)
    : m_intervalUs((1000000 + framesPerSecond / 2) / std::max(1, framesPerSecond))
    , m_originUs(std::max<int64_t>(0, timeZeroUs))
{
}

int64_t ScreenFrameSlots::slotAt(int64_t timeUs) const
{
    return nearestMultiple(timeUs - m_scheduleUs, m_intervalUs)
        - nearestMultiple(m_originUs - m_scheduleUs, m_intervalUs);
}

std::optional<int64_t> ScreenFrameSlots::place(int64_t captureUs)
{
    const int64_t read = m_reads++;
    if (read == 0) {
        if (m_originUs == 0)
            m_originUs = captureUs;
        m_scheduleUs = captureUs;
    } else if (captureUs < m_lastCaptureUs) {
        // The wall clock was set back: carry on from the last frame rather than
        // leave every slot up to the old time taken.
        const int64_t stepUs = m_lastCaptureUs - captureUs + m_intervalUs;
        m_originUs -= stepUs;
        m_scheduleUs -= stepUs;
    }
    m_lastCaptureUs = captureUs;
    // A frame is never taken before its scheduled time, so the earliest schedule
    // its capture time allows is the closest guess of the device's own.
    m_scheduleUs = std::min(m_scheduleUs, captureUs - read * m_intervalUs);
    const int64_t lagUs = captureUs - (m_scheduleUs + read * m_intervalUs);
    if (lagUs > m_intervalUs)
        ++m_framesLate;
    m_maximumLagUs = std::max(m_maximumLagUs, lagUs);

    const int64_t slot = slotAt(captureUs);
    if (slot <= m_lastSlot)
        return std::nullopt;
    if (m_lastSlot < 0) {
        m_firstPictureDelayUs = captureUs - m_originUs;
        m_slotsBeforeFirstPicture = slot;
    }
    m_framesLost += slot - m_lastSlot - 1;
    m_lastSlot = slot;
    return slot;
}

std::optional<int64_t> ScreenFrameSlots::closingSlot(int64_t stopUs)
{
    if (m_lastSlot < 0 || stopUs <= m_lastCaptureUs)
        return std::nullopt;
    // The last slot lasts one interval: the movie ends at the grid point nearest the stop.
    const int64_t last = slotAt(stopUs) - 1;
    if (last <= m_lastSlot)
        return std::nullopt;
    m_framesLost += last - m_lastSlot;
    m_lastSlot = last;
    return last;
}
