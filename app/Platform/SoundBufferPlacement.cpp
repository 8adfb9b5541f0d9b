#include "Platform/SoundBufferPlacement.h"

#include <algorithm>
#include <cstdlib>

namespace {

// A read that took this long waited for its buffer.
constexpr int64_t waitedUs = 3000;

} // namespace

SoundBufferPlacement::SoundBufferPlacement(int64_t jitterUs)
    : m_jitterUs(std::max<int64_t>(0, jitterUs))
{
}

int64_t SoundBufferPlacement::startOf(const Buffer &buffer, int64_t trackEndUs) const
{
    const int64_t waitUs = buffer.arrivedUs - buffer.askedUs;
    const int64_t byArrivalUs = buffer.arrivedUs - buffer.lengthUs;
    const bool endedLongWait = waitUs > buffer.lengthUs + m_jitterUs / 2;
    const bool heldBack = buffer.serverUs && *buffer.serverUs < byArrivalUs - m_jitterUs
        && std::abs(*buffer.serverUs - trackEndUs) <= m_jitterUs;
    // Held back over a long wait: sampled straight after the buffer before
    // it, which had come by the time the read began; right after a wake the
    // track may not have caught up with that yet.
    if (endedLongWait)
        return std::max(trackEndUs, buffer.askedUs - buffer.lengthUs);
    // The server's time says the source gave nothing for a while before this
    // buffer (a wake in a stall's backlog): it stands there, never later than it came.
    if (buffer.serverUs && *buffer.serverUs > trackEndUs + m_jitterUs && *buffer.serverUs <= byArrivalUs)
        return *buffer.serverUs;
    // A buffer that was waiting already goes on from the last.
    return waitUs >= waitedUs && !heldBack ? byArrivalUs : trackEndUs;
}

SoundBufferPlacement::Placed SoundBufferPlacement::place(const Buffer &buffer, int64_t trackEndUs) const
{
    const int64_t startUs = std::max(startOf(buffer, trackEndUs), trackEndUs);
    if (startUs > trackEndUs)
        return { startUs, 0 };
    const int64_t aheadUs = trackEndUs + buffer.lengthUs - buffer.arrivedUs;
    if (aheadUs <= m_jitterUs / 2)
        return { startUs, 0 };
    return { startUs, std::min(aheadUs, buffer.lengthUs) };
}
