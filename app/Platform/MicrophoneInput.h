#pragma once

#include "Platform/MicrophoneAuthorization.h"
#include "Platform/SoundServerState.h"
#include "Platform/VoiceRecordingResult.h"

#include <QFuture>
#include <QObject>
#include <QString>
#include <QStringList>

#include <optional>

// The one microphone recorder: continuous narration and voice notes, never
// both at once. Transcribes on the device when stopped.
class MicrophoneInput : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool isRecording READ isRecording NOTIFY isRecordingChanged)

public:
    using QObject::QObject;
    ~MicrophoneInput() override = default;

    virtual bool isRecording() const = 0;

    // Creates <folder>/<folderName>/ and records into fileName there (an old
    // file of that name and its .txt are removed first) or, without a name,
    // into "note-%03d.caf" numbered after the .caf files already there.
    // Returns the audio file's path. Throws a DomainError "Tandrel.Voice"
    // (code 1 "Already recording") or the folder's FileError.
    virtual QString start(
        const QString &folder, const QString &folderName, const std::optional<QString> &fileName)
        = 0;
    // Stops, transcribes, writes the .txt sidecar; no result when idle.
    virtual QFuture<std::optional<VoiceRecordingResult>> stop() = 0;
    // Stops without transcription; the audio written so far stays.
    virtual void cancel() = 0;
    // The capture was stopped at atUs (wall-clock microseconds since the
    // epoch): the microphone takes no more sound, while the recording is still
    // finished (and transcribed) by a later stop(). Nothing when idle.
    virtual void endSoundAt(qint64 atUs) { Q_UNUSED(atUs); }
    // The process ends without its event loop (the X server is gone): the
    // sound up to atUs is kept and the file closed, and the input is left to
    // the process's end, since stopping it asks the sound server and may turn
    // the event loop, which then ends the process at once. Nothing is
    // recording afterwards, and nothing is transcribed.
    virtual void closeFileAtEnd(qint64 atUs) { Q_UNUSED(atUs); }

    // The sound server as it is now, read afresh: why there is no microphone
    // to record, when there is none.
    virtual SoundServerState soundServerNow() const { return SoundServerState::running; }
    // The standing decision, read before every narrated start and voice note.
    virtual MicrophoneAuthorization authorizationStatus() const = 0;
    // Asks for access; resolves with whether it was granted.
    virtual QFuture<bool> requestMic() = 0;

    // True when a transcription status text reports a problem.
    static bool statusIndicatesTrouble(const QString &status)
    {
        const QString lower = status.toLower();
        static const QStringList markers { QStringLiteral("incomplete"), QStringLiteral("truncat"),
            QStringLiteral("failed"), QStringLiteral("unavailable"), QStringLiteral("not authorized"),
            QStringLiteral("not supported"), QStringLiteral("no text") };
        for (const auto &marker : markers)
            if (lower.contains(marker))
                return true;
        return false;
    }

signals:
    void isRecordingChanged();
    // The input ended by itself at atUs (wall-clock microseconds): the sound
    // server went, or the device it recorded from. The file holds the sound
    // until then; the recording is still finished by stop().
    void inputEnded(const QString &why, qint64 atUs);
    // The input receives only silence (`kind` a SoundQuiet::Kind), sound came
    // again, or its silence cannot be explained; it records on throughout.
    void inputQuiet(int kind, const QString &why, qint64 atUs);
    // How much of the stopped recording is transcribed, in percent.
    void transcriptionProgress(int percent);
};
