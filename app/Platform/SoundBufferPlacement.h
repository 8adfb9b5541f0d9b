#pragma once

#include <cstdint>
#include <optional>

// Where a buffer read from a sound stream stands in wall-clock time, after
// the stream's first. A stream's samples are contiguous: each buffer goes on
// from the last, and the wall clock resyncs the track only where a buffer
// the read waited for in the stream's steady beat came later than that (the
// source gave nothing for a while; WallClockTrack then fills the gap). A
// buffer that ended a long wait (longer than itself and half the jitter) holds
// what the server kept back over a suspension or a stall, sampled before the
// wait and not at its end: it goes on from the sound before it, into the
// gap's start (no earlier than the read's start less its length: a track not
// yet caught up after a wake), and the next buffer shows how long the gap was. The server's
// time, when it gives one, says only that a buffer was held back: its
// latency runs on into a suspension and is stale for a while after a wake.
class SoundBufferPlacement
{
public:
    // Gaps no longer than `jitterUs` are the scheduler's, not the source's.
    explicit SoundBufferPlacement(int64_t jitterUs);

    struct Buffer
    {
        // When the read began, and when it returned with the buffer.
        int64_t askedUs = 0;
        int64_t arrivedUs = 0;
        int64_t lengthUs = 0;
        // The server's moment for its first sample, when it gave one.
        std::optional<int64_t> serverUs;
    };

    // The moment the buffer's first sample stands for, the track ending at `trackEndUs`.
    int64_t startOf(const Buffer &buffer, int64_t trackEndUs) const;

    // Where the buffer goes in a track that never holds more than the clock:
    // never before the track's end (what stands there is written), and no
    // sample placed later than the buffer came. A track ahead of the clock
    // (silence laid for a gap whose sound then came after all) drops the
    // buffer's head, whose place is already written, rather than add after it.
    struct Placed
    {
        int64_t startUs = 0;
        // Of the buffer's head, dropped.
        int64_t droppedUs = 0;
    };
    Placed place(const Buffer &buffer, int64_t trackEndUs) const;

private:
    int64_t m_jitterUs;
};
