#pragma once

#include "Platform/Ffmpeg.h"
#include "Platform/H264MovieWriter.h"
#include "Platform/ReceivedSound.h"

#include <QByteArray>
#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>

// The default PulseAudio source through libavdevice, converted to the movie's
// AAC input. Runs on a thread of its own beside the screen grab.
class PulseMicrophoneCapture
{
public:
    // A stream name no other capture of this process carries.
    static QByteArray newStreamName();
    // Opens the stream under `streamName`; raises TandrelError when no
    // PulseAudio source can be opened.
    explicit PulseMicrophoneCapture(QByteArray streamName);

    // The stream's name on the sound server, this process's and this capture's own.
    const QByteArray &streamName() const { return m_streamName; }

    // Reads until stopRequested is set, the sound reaches endUs (wall-clock
    // time; 0 while open) or the source fails; a failure is told to `failed`,
    // on this thread, with the moment it was read. Audio before originUs (the
    // movie's time zero in wall-clock time; 0 while unknown) and from endUs on
    // is left out. Each buffer stands at the time it was sampled, and silence
    // for every moment between originUs and stopUs no buffer covers (before the
    // first sound, a source suspended, the sound ended early or nothing sent at
    // the end): whatever ended the sound, the track lasts as long as the
    // pictures. Returns once stopRequested is set (notified). Every buffer
    // read is told to `received` with the time its samples stand for. Returns
    // where the silence padded up to the stop begins (wall-clock), 0 with none.
    int64_t run(H264MovieWriter &writer, ReceivedSound &received, const std::atomic<bool> &stopRequested,
        const std::atomic<int64_t> &originUs, const std::atomic<int64_t> &endUs, const std::atomic<int64_t> &stopUs,
        const std::function<void(const QString &why, int64_t atUs)> &failed);

private:
    QByteArray m_streamName;
    Ffmpeg::Input m_input;
    Ffmpeg::Resampler m_resampler;
};
