#include "Platform/MediaEngineModule.h"

#include "Platform/CafFileWriter.h"
#include "Platform/Ffmpeg.h"
#include "Platform/QtAudioInput.h"
#include "Platform/ScreenRecordingRun.h"
#include "Platform/SpeechAudioReader.h"

#include <QAudioDevice>
#include <QMediaDevices>
#include <QTimer>

#include <chrono>
#include <memory>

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

namespace {

QList<QByteArray> audioInputIds()
{
    QList<QByteArray> ids;
    for (const QAudioDevice &device : QMediaDevices::audioInputs())
        ids << device.id();
    return ids;
}

} // namespace

void MediaEngineModule::watchAudioInputs(QObject *context, std::function<void()> changed)
{
    // Qt's list follows the sound server's events, but its change signal does
    // not reach every version's listeners: the list is also compared every
    // couple of seconds (a copy in memory, no call to the server). Both are
    // owned by the context, so the watch ends with it.
    auto *devices = new QMediaDevices(context);
    auto *look = new QTimer(context);
    auto last = std::make_shared<QList<QByteArray>>(audioInputIds());
    const auto compare = [last, changed] {
        QList<QByteArray> now = audioInputIds();
        if (now == *last)
            return;
        *last = std::move(now);
        changed();
    };
    QObject::connect(devices, &QMediaDevices::audioInputsChanged, context, compare);
    QObject::connect(look, &QTimer::timeout, context, compare);
    look->start(std::chrono::seconds(2));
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
