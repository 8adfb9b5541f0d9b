#pragma once

#include "Platform/H264MovieWriter.h"
#include "Platform/PulseMicrophoneCapture.h"
#include "Platform/ReceivedSound.h"
#include "Platform/RecordingSize.h"
#include "Platform/ScreenRecording.h"
#include "Platform/SoundStreamWatch.h"
#include "Platform/X11ScreenGrab.h"

#include <QByteArray>
#include <QRect>
#include <QString>

#include <atomic>
#include <memory>

// A screen recording through FFmpeg: x11grab of the primary screen, the
// default PulseAudio source when asked for, H.264 in a QuickTime movie whose
// time zero is the wall-clock moment given (ScreenCaptureSource::start).
struct SoundThreadShare;

class ScreenRecordingRun final : public ScreenRecording
{
public:
    using Outcome = ScreenRecordingOutcome;

    ScreenRecordingRun(QByteArray displayName, QString folder, Microphone microphone, int64_t timeZeroUs);

    QString open() override;
    Outcome record() override;
    void requestStop() override;
    void endSoundAt(int64_t atUs) override;
    void tellSoundEnded(SoundEnded told) override { m_soundEndedTold = std::move(told); }
    void tellSoundQuiet(SoundQuietTold told) override { m_soundQuietTold = std::move(told); }

    RecordingSize recordingSize() const { return m_size; }
    QRect grabbedArea() const { return m_area; }

private:
    // The sound ends early, at `atUs`: the track keeps nothing after it, and it is told once.
    void soundEnded(const QString &why, int64_t atUs);
    // The stop goes on without the sound's thread (its server frozen): the
    // track is cut at the stop, padded with silence; what was cut, for the record.
    QString letSoundThreadGo(SoundThreadShare &sound, int64_t &silentFromUs);

    QByteArray m_displayName;
    QString m_folder;
    Microphone m_microphone;
    int64_t m_timeZeroUs;
    QString m_moviePath;
    QRect m_area;
    RecordingSize m_size;
    std::unique_ptr<X11ScreenGrab> m_grab;
    // Shared with the sound's thread, which a frozen server can outlast the stop.
    std::shared_ptr<H264MovieWriter> m_writer;
    std::unique_ptr<PulseMicrophoneCapture> m_mic;
    // wall-clock microseconds, as the frames' times; shared with a sound thread that may outlive the run
    std::shared_ptr<std::atomic<int64_t>> m_stopUs = std::make_shared<std::atomic<int64_t>>(0);
    std::atomic<bool> m_stopRequested { false };
    // Wall-clock microseconds; 0 while the sound goes on. Read by the sound's thread.
    std::shared_ptr<std::atomic<int64_t>> m_soundEndUs = std::make_shared<std::atomic<int64_t>>(0);
    SoundEnded m_soundEndedTold;
    SoundQuietTold m_soundQuietTold;
    // What the microphone's stream receives, read by its watch.
    std::shared_ptr<ReceivedSound> m_received;
    std::atomic<bool> m_soundEndTold { false };
    // Why the microphone asked for could not be opened; empty when it was.
    QString m_microphoneMissing;
    // Last: it tells the members above, so it goes first.
    std::unique_ptr<SoundStreamWatch> m_micWatch;
};
