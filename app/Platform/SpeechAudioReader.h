#pragma once

#include <QString>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

// Decodes any audio file libavformat reads and hands it on as 16 kHz mono
// signed 16-bit samples, the input the speech model was trained on.
class SpeechAudioReader
{
public:
    static constexpr int kSampleRate = 16000;
    using Sink = std::function<void(const int16_t *samples, std::size_t count)>;

    // Opens the file and prepares the decoder and resampler. Raises TandrelError
    // with FFmpeg's reason ("No such file or directory", ...).
    explicit SpeechAudioReader(const QString &path);
    ~SpeechAudioReader();
    SpeechAudioReader(const SpeechAudioReader &) = delete;
    SpeechAudioReader &operator=(const SpeechAudioReader &) = delete;

    // Feeds the whole file to the sink in chunks. Raises TandrelError when
    // reading or decoding fails part-way; what was fed until then stays fed.
    void readAll(const Sink &sink);

    // Length of the source: what its header declares, or what was decoded
    // when that is longer (or nothing was declared).
    double durationSeconds() const;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};
