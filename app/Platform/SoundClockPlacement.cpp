#include "Platform/SoundClockPlacement.h"

#include <algorithm>
#include <utility>

namespace {

// Buffers this close after one another came from a queue.
constexpr int64_t waitedUs = 3000;

} // namespace

SoundClockPlacement::SoundClockPlacement(int sampleRate, int64_t jitterUs, int64_t longestWaitUs)
    : m_rate(std::max(1, sampleRate))
    , m_jitterUs(std::max<int64_t>(0, jitterUs))
    , m_longestWaitUs(std::max<int64_t>(0, longestWaitUs))
{
}

int64_t SoundClockPlacement::durationUs(int64_t samples) const
{
    // Days of samples at 48 kHz times a million stay far inside 64 bits.
    return samples * 1000000 / m_rate;
}

void SoundClockPlacement::add(const Buffer &buffer)
{
    // A buffer that came half its length or more after the one before (and
    // more than a scheduler's hiccup) was waited for: the stream had nothing
    // more queued, so what came before it came as soon as it could.
    if (m_handed > 0 && buffer.arrivedUs - m_latestArrivalUs >= std::max(durationUs(buffer.samples) / 2, waitedUs))
        m_settled = m_waiting.size();
    Waiting waiting { buffer, m_handed, 0 };
    m_handed += std::max<int64_t>(0, buffer.samples);
    waiting.boundUs = buffer.arrivedUs - durationUs(m_handed);
    m_latestArrivalUs = std::max(m_latestArrivalUs, buffer.arrivedUs);
    m_waiting.push_back(waiting);
}

bool SoundClockPlacement::ready(bool all) const
{
    if (m_waiting.empty())
        return false;
    return all || m_settled > 0 || m_latestArrivalUs > m_waiting.front().buffer.arrivedUs + m_longestWaitUs;
}

int64_t SoundClockPlacement::placeNext(int64_t trackEndUs)
{
    if (m_waiting.empty())
        return trackEndUs;
    const Waiting next = m_waiting.front();
    m_waiting.pop_front();
    if (m_settled > 0)
        --m_settled;
    // The lowest bound of the buffers come since: a later arrival bounds
    // every sample before it.
    int64_t boundUs = next.boundUs;
    for (const Waiting &after : m_waiting)
        boundUs = std::min(boundUs, after.boundUs);
    int64_t startUs = boundUs + durationUs(next.handedBefore);
    if (!std::exchange(m_placedAny, true)) {
        // The track's first sound: where the source says, no later than its bound.
        return next.buffer.takenUs ? std::min(startUs, *next.buffer.takenUs) : startUs;
    }
    if (startUs <= trackEndUs + m_jitterUs)
        return trackEndUs;
    // A buffer that ended a long wait holds what the server kept back over
    // it (a suspension, a stall), taken before the wait, not at its end: it
    // goes on from the sound before it, no earlier than the read began less
    // its length (a track not yet caught up after a wake), and the buffers
    // after it show how long the wait was.
    const Buffer &buffer = next.buffer;
    const int64_t lengthUs = durationUs(buffer.samples);
    if (buffer.arrivedUs - buffer.askedUs > lengthUs + m_jitterUs / 2)
        startUs = std::min(startUs, buffer.askedUs - lengthUs);
    return std::max(startUs, trackEndUs);
}
