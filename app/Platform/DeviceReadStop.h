#pragma once

extern "C" {
#include <libavformat/avformat.h>
}

#include <atomic>

// Asks a libav device's read to give up once `stop` is set (AVERROR_EXIT),
// where the device's reader asks its interrupt callback. Not every reader
// does (PulseAudio's waits on its server): a reader that may wait for ever
// needs a wake of its own as well.
inline void stopReadingWhen(AVFormatContext *input, const std::atomic<bool> &stop)
{
    input->interrupt_callback.callback = [](void *flag) {
        return static_cast<const std::atomic<bool> *>(flag)->load() ? 1 : 0;
    };
    input->interrupt_callback.opaque = const_cast<std::atomic<bool> *>(&stop);
}

// Leaves the reader uninterruptible again: for a flag that goes before the input.
inline void readUntilEnd(AVFormatContext *input)
{
    input->interrupt_callback = { nullptr, nullptr };
}
