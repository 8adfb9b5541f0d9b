#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <utility>

// Where the buffers of a sound stream stand in wall-clock time, from the
// source's own clock rather than from when each buffer came. A source takes
// its samples one after the other at the stream's rate, and no sample comes
// before it was taken: a buffer's arrival less the samples handed over up to
// its end bounds the moment the stream's first sample would have been taken,
// for every sample before it, however the source delivers (steadily, in
// bursts, a stalled server's backlog at once), and time the source lost (a
// freeze, a suspension) only raises that bound. So each buffer waits until a
// later buffer was waited for (the stream had nothing more queued: the buffer
// before it came as soon as it could), or at most two seconds, and goes to the lowest bound of the buffers come by then plus its
// own count: never before it was taken, nothing dropped, and a burst goes on
// from the sound before it. Only
// where that bound stands later than the track's end by more than the jitter
// did the source lose time: silence goes there. Where it stands earlier (a
// source faster than the wall clock) the buffer goes on from the track's end,
// and the next silence is shorter by as much.
class SoundClockPlacement
{
public:
    // Gaps no longer than `jitterUs` are the scheduler's, not the source's.
    SoundClockPlacement(int sampleRate, int64_t jitterUs, int64_t longestWaitUs = defaultLongestWaitUs);

    // A buffer waits no longer than this for a read that waits.
    static constexpr int64_t defaultLongestWaitUs = 2000000;

    struct Buffer
    {
        // When the read began, and when it returned with the buffer.
        int64_t askedUs = 0;
        int64_t arrivedUs = 0;
        int64_t samples = 0;
        // Where the source says its first sample was taken, when it does:
        // taken only for the stream's first buffer, and never later than its bound.
        std::optional<int64_t> takenUs;
    };
    void add(const Buffer &buffer);

    // Whether the oldest buffer not yet placed can be: a buffer after it
    // was waited for, it waited its longest, or `all` (the stream ended).
    bool ready(bool all = false) const;
    bool isEmpty() const { return m_waiting.empty(); }

    // Where the oldest buffer not yet placed goes in a track ending at
    // `trackEndUs` (never before it), and forgets it.
    int64_t placeNext(int64_t trackEndUs);

private:
    struct Waiting
    {
        Buffer buffer;
        // Samples handed over before this buffer, and its bound on the stream's first sample.
        int64_t handedBefore = 0;
        int64_t boundUs = 0;
    };
    int64_t durationUs(int64_t samples) const;

    int m_rate;
    int64_t m_jitterUs;
    int64_t m_longestWaitUs;
    int64_t m_handed = 0;
    // Of the buffers waiting, from the oldest, those a later read that waited settled.
    size_t m_settled = 0;
    int64_t m_latestArrivalUs = 0;
    bool m_placedAny = false;
    std::deque<Waiting> m_waiting;
};
