#pragma once

#include "Platform/SoundQuiet.h"

#include <QtGlobal>

#include <functional>

class QIODevice;

// A microphone input that the media library started (MediaModule::startAudioInput):
// raw PCM in the format its file was opened with. Qt Multimedia and the sound
// server's libraries stay behind it, so that starting Tandrel never maps them.
class AudioInput
{
public:
    virtual ~AudioInput() = default;

    // Where the samples arrive (readyRead); owned by the input.
    virtual QIODevice *stream() const = 0;
    // How many bytes of sound last `us` microseconds; 0 when the format says nothing.
    virtual qint64 bytesFor(qint64 us) const = 0;
    // The format's frames: samples a second, and bytes a frame (0 when unknown).
    virtual int sampleRate() const = 0;
    virtual int bytesPerFrame() const = 0;
    // The byte that fills silence in this format (unsigned 8-bit samples rest at 128).
    virtual char silentByte() const = 0;
    // Stops the input; nothing is reported after this.
    virtual void stop() = 0;
    // Reports nothing more about the input stopping (it runs on).
    virtual void stopReporting() = 0;
    // The samples just read from stream(), whose last one stands for
    // `sampledUntilUs` (wall-clock) in the recording, so that silence is
    // judged by what the input receives, at its place in the file.
    virtual void heard(const char *data, qint64 bytes, qint64 sampledUntilUs)
    {
        static_cast<void>(data), static_cast<void>(bytes), static_cast<void>(sampledUntilUs);
    }
    // Told, on the input's thread, of the input's silence and its end; the
    // input records on.
    virtual void tellQuiet(std::function<void(const SoundQuiet &)> told) { static_cast<void>(told); }
};
