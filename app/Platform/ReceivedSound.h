#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

// What a recording stream actually receives, as its buffers arrive: the last
// moment a buffer held sound. The sound server's settings only say why a
// stream may be silent; whether it is, is read here. Written by the thread
// that reads the stream, read by any.
class ReceivedSound
{
public:
    enum class Format { u8, s16, s32, f32 };

    // A buffer of interleaved samples read at `atUs` (wall-clock microseconds).
    void heard(const void *data, size_t bytes, Format format, int64_t atUs);

    // A buffer whose samples cannot be read counts as sound: nothing is told on a guess.
    void heardUnread(int64_t atUs);

    // When a buffer last held a sample above silence; 0 when none has.
    int64_t lastSoundUs() const { return m_lastSoundUs.load(); }

    // Above this (in 16-bit steps) a sample is sound: what a volume at -90 dB
    // or below leaves of a full-scale signal, and a muted or suspended stream's
    // zeros, stay under it.
    static constexpr int silentSteps = 3;
    // Whether a buffer holds any sample above silence.
    static bool holdsSound(const void *data, size_t bytes, Format format);

private:
    std::atomic<int64_t> m_lastSoundUs { 0 };
};
