#pragma once

#include "Platform/MediaModule.h"

#include <atomic>

// The media module inside the media library: FFmpeg's side of capture, voice
// notes and transcription.
class MediaEngineModule final : public MediaModule
{
public:
    void initializeCaptureDevices() override;
    std::unique_ptr<AudioFileWriter> makeCafWriter() override;
    bool hasAudioInput() override;
    SoundServerState soundServer() override;
    SoundServerState soundServerNow() override;
    void watchAudioInputs(QObject *context, std::function<void()> changed) override;
    std::unique_ptr<AudioInput> startAudioInput(AudioFileWriter &writer, const QString &path,
        std::function<void(const QString &)> stoppedBy) override;
    std::unique_ptr<SpeechAudio> openSpeechAudio(const QString &path) override;
    std::unique_ptr<ScreenRecording> makeScreenRecording(const QByteArray &displayName, const QString &folder,
        ScreenRecording::Microphone microphone, qint64 timeZeroUs) override;

private:
    // A server answers the watch now (as far as it knows yet).
    std::atomic<bool> m_serverRunning { true };
    // Qt's sound client lost its server, or found none at its first look: it
    // does not connect again, so nothing on its list can be recorded.
    std::atomic<bool> m_qtWithoutServer { false };
};
