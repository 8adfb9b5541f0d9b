#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

// What a recording stream actually receives, as its buffers arrive: when a
// sample last held sound, and since when sound has come without a break.
// Times are where the samples stand in the recording (wall-clock), not when
// their buffer arrived: a buffer held back by the server is judged at its
// place. The sound server's settings only say why a stream may be silent;
// whether it is, is read here. Written by the thread that reads the stream,
// read by any.
class ReceivedSound
{
public:
    enum class Format { u8, s16, s32, f32 };

    // A buffer of interleaved samples standing from `fromUs` to `untilUs`.
    void heard(const void *data, size_t bytes, Format format, int64_t fromUs, int64_t untilUs);

    // A buffer whose samples cannot be read counts as sound: nothing is told on a guess.
    void heardUnread(int64_t fromUs, int64_t untilUs);

    // When a sample last held sound; 0 when none has.
    int64_t lastSoundUs() const { return m_lastSoundUs.load(); }
    // When the sound that lastSoundUs() ends began: its first sample after a
    // break of at least runBreakUs; 0 when none has.
    int64_t soundSinceUs() const { return m_soundSinceUs.load(); }
    // A pause shorter than this is part of the sound around it.
    static constexpr int64_t runBreakUs = 500000;

    // Above this (in 16-bit steps, -80.8 dBFS) a sample is sound: a muted or
    // suspended stream's zeros, and what a gain under
    // SoundStreamWatch::silentBelowDb leaves of a microphone's loudest, stay under it.
    static constexpr int silentSteps = 3;
    // Whether a buffer holds any sample above silence.
    static bool holdsSound(const void *data, size_t bytes, Format format);

private:
    void soundBetween(int64_t firstUs, int64_t lastUs);

    std::atomic<int64_t> m_lastSoundUs { 0 };
    std::atomic<int64_t> m_soundSinceUs { 0 };
};
