#pragma once

#include "Platform/Ffmpeg.h"
#include "Platform/H264MovieWriter.h"

#include <atomic>
#include <cstdint>

// The default PulseAudio source through libavdevice, converted to the movie's
// AAC input. Runs on a thread of its own beside the screen grab.
class PulseMicrophoneCapture
{
public:
    // Raises TandrelError when no PulseAudio source can be opened.
    PulseMicrophoneCapture();

    // Reads until stopRequested is set, the sound reaches endUs (wall-clock
    // time; 0 while open) or the source fails. Audio before originUs (the
    // movie's time zero in wall-clock time; 0 while unknown) and from endUs on
    // is left out, and silence stands for the moments between originUs and the
    // first sound.
    void run(H264MovieWriter &writer, const std::atomic<bool> &stopRequested,
        const std::atomic<int64_t> &originUs, const std::atomic<int64_t> &endUs);

private:
    Ffmpeg::Input m_input;
    Ffmpeg::Resampler m_resampler;
};
