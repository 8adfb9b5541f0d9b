#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

// An audio file decoded for the speech model: 16 kHz mono signed 16-bit
// samples, the input the model was trained on.
class SpeechAudio
{
public:
    static constexpr int kSampleRate = 16000;
    using Sink = std::function<void(const int16_t *samples, std::size_t count)>;

    virtual ~SpeechAudio() = default;

    // Feeds the whole file to the sink in chunks. Raises TandrelError when
    // reading or decoding fails part-way; what was fed until then stays fed.
    virtual void readAll(const Sink &sink) = 0;

    // Length of the source: what its header declares, or what was decoded
    // when that is longer (or nothing was declared).
    virtual double durationSeconds() const = 0;
};
