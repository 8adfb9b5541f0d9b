#pragma once

#include "Platform/MediaModule.h"

// The media module inside the media library: FFmpeg's side of capture, voice
// notes and transcription.
class MediaEngineModule final : public MediaModule
{
public:
    void initializeCaptureDevices() override;
    std::unique_ptr<AudioFileWriter> makeCafWriter() override;
    bool hasAudioInput() override;
    void watchAudioInputs(QObject *context, std::function<void()> changed) override;
    std::unique_ptr<AudioInput> startAudioInput(AudioFileWriter &writer, const QString &path,
        std::function<void(const QString &)> stoppedBy) override;
    std::unique_ptr<SpeechAudio> openSpeechAudio(const QString &path) override;
    std::unique_ptr<ScreenRecording> makeScreenRecording(const QByteArray &displayName, const QString &folder,
        ScreenRecording::Microphone microphone, qint64 timeZeroUs) override;

private:
    // The sound server went away after answering; Qt does not connect again.
    bool m_soundServerLost = false;
};
