#include "Platform/MediaEngineModule.h"

#include "Platform/CafFileWriter.h"
#include "Platform/Ffmpeg.h"
#include "Platform/QtAudioInput.h"
#include "Platform/ScreenRecordingRun.h"
#include "Platform/SpeechAudioReader.h"

void MediaEngineModule::initializeCaptureDevices()
{
    Ffmpeg::initialize();
}

std::unique_ptr<AudioFileWriter> MediaEngineModule::makeCafWriter()
{
    return std::make_unique<CafFileWriter>();
}

bool MediaEngineModule::hasAudioInput()
{
    return QtAudioInput::hasInput();
}

std::unique_ptr<AudioInput> MediaEngineModule::startAudioInput(
    AudioFileWriter &writer, const QString &path, std::function<void(const QString &)> stoppedBy)
{
    return QtAudioInput::start(writer, path, std::move(stoppedBy));
}

std::unique_ptr<SpeechAudio> MediaEngineModule::openSpeechAudio(const QString &path)
{
    return std::make_unique<SpeechAudioReader>(path);
}

std::unique_ptr<ScreenRecording> MediaEngineModule::makeScreenRecording(const QByteArray &displayName,
    const QString &folder, ScreenRecording::Microphone microphone, qint64 timeZeroUs)
{
    return std::make_unique<ScreenRecordingRun>(displayName, folder, microphone, timeZeroUs);
}

extern "C" __attribute__((visibility("default"))) MediaModule *tandrelMediaModule()
{
    static MediaEngineModule module;
    return &module;
}
