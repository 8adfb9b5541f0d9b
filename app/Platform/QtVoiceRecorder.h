#pragma once

#include "Platform/MicrophoneInput.h"
#include "Platform/SpeechTranscriber.h"
#include "Platform/WallClockTrack.h"

#include <QPointer>
#include <QString>

#include <memory>
#include <optional>

class AudioFileWriter;
class AudioInput;
class QIODevice;

// The microphone through the media library's input (QtAudioInput),
// written untouched, in the input's own format, to a .caf file; transcribed
// when stopped. Errors of domain "Tandrel.Voice": code 1 "Already recording",
// code 2 no input device, code 3 the input did not start; a TandrelError when
// the media library that writes the file cannot be loaded.
class QtVoiceRecorder : public MicrophoneInput
{
    Q_OBJECT
    Q_PROPERTY(QString lastTranscript READ lastTranscript NOTIFY lastTranscriptChanged)
    Q_PROPERTY(
        QString lastTranscriptionStatus READ lastTranscriptionStatus NOTIFY lastTranscriptionStatusChanged)

public:
    static constexpr int kAlreadyRecording = 1;
    static constexpr int kNoMicrophone = 2;
    static constexpr int kMicrophoneDidNotStart = 3;

    explicit QtVoiceRecorder(std::shared_ptr<SpeechTranscriber> transcriber, QObject *parent = nullptr);
    ~QtVoiceRecorder() override;

    // Until stop() or cancel(), also after endSoundAt() has closed the file.
    bool isRecording() const override { return !m_currentPath.isEmpty(); }
    QString start(
        const QString &folder, const QString &folderName, const std::optional<QString> &fileName) override;
    QFuture<std::optional<VoiceRecordingResult>> stop() override;
    void cancel() override;
    // Stops the input and closes the file at once. The sound server's own
    // buffer (a few tens of milliseconds) is all that may be lost before atUs.
    void endSoundAt(qint64 atUs) override;
    void closeFileAtEnd(qint64 atUs) override;

    // Linux asks no one: the microphone is usable when an input device exists.
    MicrophoneAuthorization authorizationStatus() const override;
    SoundServerState soundServerNow() const override;
    QFuture<bool> requestMic() override;
    // Speech "authorization" here means the on-device model is installed.
    static QFuture<bool> requestSpeech();
    static bool hasMicrophone();

    const QString &lastTranscript() const { return m_lastTranscript; }
    const QString &lastTranscriptionStatus() const { return m_lastTranscriptionStatus; }

    // The file a recording started now would get ("note-%03d.caf" after the
    // .caf files already in folder, skipping names that are taken).
    static QString nextNoteName(const QString &folder);

signals:
    void lastTranscriptChanged();
    void lastTranscriptionStatusChanged();

private:
    void writeAvailableAudio();
    // Writes `data`, read at `arrivedUs`, at the time it was sampled: the
    // moments no sound came before it (the stream's opening, a source
    // suspended) become silence.
    void writePlaced(const QByteArray &data, qint64 arrivedUs);
    void writeSilence(qint64 frames);
    // Writes what the input still buffers, up to soundEndUs (0: all of it),
    // closes the file and lets go of the input's signals; the input runs on.
    void closeFile(qint64 soundEndUs);
    // Stops the input and closes the file, once; sound after soundEndUs
    // (wall-clock microseconds, 0: none) is left out.
    void endInput(qint64 soundEndUs);
    // endInput(), then forgets the recording; returns the file's path.
    QString endCapture();
    // The input of recording number `recording` ended by itself at atUs.
    void inputLost(quint64 recording, const QString &reason, qint64 atUs);

    std::shared_ptr<SpeechTranscriber> m_transcriber;
    std::unique_ptr<AudioInput> m_source;
    // Qt deletes the stream when its input stops by an error.
    QPointer<QIODevice> m_input;
    std::unique_ptr<AudioFileWriter> m_writer;
    // Where the file's samples stand in wall-clock time; none when the
    // input's format does not say how long a byte lasts.
    std::optional<WallClockTrack> m_track;
    // The wall-clock moments the file's first sample stands for (the start
    // asked) and the earliest its stream can have sampled; when the last read
    // returned; whether any sound came yet.
    qint64 m_openedUs = 0;
    qint64 m_streamAskedUs = 0;
    qint64 m_lastReadUs = 0;
    bool m_heardSound = false;
    // Bytes of a frame the file holds only in part.
    qint64 m_partialBytes = 0;
    QString m_currentPath;
    quint64 m_recordingNumber = 0;
    QString m_lastTranscript;
    QString m_lastTranscriptionStatus;
};
