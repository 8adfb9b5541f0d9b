#pragma once

#include "Platform/SpeechAudio.h"

#include <QString>

#include <memory>

// Decodes any audio file libavformat reads and hands it on as 16 kHz mono
// signed 16-bit samples, the input the speech model was trained on.
class SpeechAudioReader final : public SpeechAudio
{
public:
    // Opens the file and prepares the decoder and resampler. Raises TandrelError
    // with FFmpeg's reason ("No such file or directory", ...).
    explicit SpeechAudioReader(const QString &path);
    ~SpeechAudioReader() override;
    SpeechAudioReader(const SpeechAudioReader &) = delete;
    SpeechAudioReader &operator=(const SpeechAudioReader &) = delete;

    void readAll(const Sink &sink) override;
    double durationSeconds() const override;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};
