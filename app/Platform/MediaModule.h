#pragma once

#include "Platform/AudioFileWriter.h"
#include "Platform/AudioInput.h"
#include "Platform/ScreenRecording.h"
#include "Platform/SoundServerState.h"
#include "Platform/SpeechAudio.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

// What Tandrel does with FFmpeg and the microphone, as the rest of the program
// sees it. FFmpeg, Qt Multimedia and the codec and sound server libraries behind
// them live in a library of their own that is loaded at the first use
// (MediaModuleLoader), so starting Tandrel never maps them.
// Safe to call from any thread.
class MediaModule
{
public:
    virtual ~MediaModule() = default;

    // Registers the capture devices (x11grab, pulse) and keeps the libraries'
    // chatter out of the log; once per process, later calls return at once.
    virtual void initializeCaptureDevices() = 0;
    // An empty writer of Core Audio Format files.
    virtual std::unique_ptr<AudioFileWriter> makeCafWriter() = 0;
    // Whether the sound server offers an audio input.
    virtual bool hasAudioInput() = 0;
    // Whether there is a sound server to record from, as the input watch
    // (watchAudioInputs) last heard; running until it has heard.
    virtual SoundServerState soundServer() = 0;
    // The same, read now: a server that answers at its socket this moment is
    // found even before the watch hears of it, one that stopped answering is
    // gone. Where only a network address names the server, the watch's word.
    virtual SoundServerState soundServerNow() = 0;
    // Calls `changed` on `context`'s thread whenever the sound server's audio
    // inputs come or go (a microphone plugged in, a source added), until
    // `context` is gone. Call on the application's thread.
    virtual void watchAudioInputs(QObject *context, std::function<void()> changed) = 0;
    // Opens `writer` on `path` in the format of the default input (of the first
    // input where there is no default) and starts that input. Raises DomainError
    // "Tandrel.Voice" 2 when there is no input and 3 when it does not start (the
    // file then holds its header only), FileError when the file cannot be made.
    // `stoppedBy` hears why, should the input later stop by an error.
    virtual std::unique_ptr<AudioInput> startAudioInput(
        AudioFileWriter &writer, const QString &path, std::function<void(const QString &)> stoppedBy)
        = 0;
    // Opens any audio file FFmpeg reads, for transcription. Raises TandrelError
    // with FFmpeg's reason ("No such file or directory", ...).
    virtual std::unique_ptr<SpeechAudio> openSpeechAudio(const QString &path) = 0;
    // A recording of the display's primary screen into `folder` (not opened yet);
    // an empty display name means $DISPLAY. timeZeroUs: the wall-clock moment of
    // the movie's time zero (ScreenCaptureSource::start).
    virtual std::unique_ptr<ScreenRecording> makeScreenRecording(const QByteArray &displayName,
        const QString &folder, ScreenRecording::Microphone microphone, qint64 timeZeroUs)
        = 0;
};

// The one symbol the media library exports: its module, owned by the library.
extern "C" {
using MediaModuleEntry = MediaModule *(*)();
}
#define TANDREL_MEDIA_ENTRY "tandrelMediaModule"
