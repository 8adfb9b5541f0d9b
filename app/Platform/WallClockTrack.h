#pragma once

#include <cstdint>

// Where a sound track's samples stand in wall-clock time. A buffer goes to
// the moment it was sampled: when nothing came for a while (a source
// suspended, a server that held its buffers back), the moments missing become
// silence rather than be closed up, so that the sound after them stays in
// step with the pictures and with the record's times. Samples themselves are
// never dropped or moved back.
class WallClockTrack
{
public:
    // Gaps no longer than `toleranceUs` are a server's timing jitter, not lost time.
    WallClockTrack(int sampleRate, int64_t toleranceUs);

    // The track's first sample stands at `us`.
    void openAt(int64_t us);
    bool isOpen() const { return m_open; }

    // The samples of silence that put a buffer sampled from `startUs` at its
    // time: the whole gap after the last sample written, once it is longer
    // than the tolerance (the first buffer after openAt() exactly), never past
    // `nowUs` (a time from the future adds nothing). A buffer from before the
    // track's end means the track ran ahead of the clock: its end is taken as
    // that buffer's start from then on, without moving any sample.
    int64_t silenceBefore(int64_t startUs, int64_t nowUs);
    // The samples of silence that carry the track to `endUs`, bounded by `nowUs` alike.
    int64_t silenceUntil(int64_t endUs, int64_t nowUs) const;
    // `samples` more were written.
    void wrote(int64_t samples);

    // The wall-clock moment just after the last sample written.
    int64_t endUs() const;
    int64_t samplesWritten() const { return m_samples; }
    int64_t durationUs(int64_t samples) const;

private:
    int64_t samplesFor(int64_t us) const;

    int m_rate;
    int64_t m_toleranceUs;
    bool m_open = false;
    int64_t m_baseUs = 0;
    int64_t m_samples = 0;
};
