#pragma once

#include <QDeadlineTimer>
#include <QFuture>
#include <QObject>
#include <QString>
#include <QThread>

#include <optional>

// Records the screen into <folder>/video/walkthrough.mov while a capture runs
// and leaves its stills beside it once stopped. One instance serves every capture.
class ScreenCaptureSource : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool isRecording READ isRecording NOTIFY isRecordingChanged)
    Q_PROPERTY(QString outputPath READ outputPath NOTIFY outputPathChanged)
    Q_PROPERTY(QString lastError READ lastError NOTIFY lastErrorChanged)

public:
    enum class MicrophoneAudio { excluded, included };

    using QObject::QObject;
    ~ScreenCaptureSource() override = default;

    virtual bool isRecording() const = 0;
    // The movie of the latest successful start (kept after stopping); empty before.
    virtual QString outputPath() const = 0;
    // The latest problem; empty after a successful start.
    virtual QString lastError() const = 0;

    // Called on the main thread. Resolves with the movie's path once frames are
    // being written; fails (exception in the future, a TandrelError) when the
    // recording cannot start ("Screen recording is already running", ...).
    // timeZeroUs is the moment the movie's time zero stands for, in wall-clock
    // microseconds since the epoch: the capture's start, from which every
    // timecode of its documents counts. Pictures taken before it are left out
    // and the first picture shows from zero on; 0 starts the movie with its
    // first picture instead.
    virtual QFuture<QString> start(const QString &folder, MicrophoneAudio microphone, qint64 timeZeroUs) = 0;
    // Finishes the movie and its stills; never fails. Resolves with the movie's
    // path, at once with outputPath() when nothing records.
    virtual QFuture<std::optional<QString>> stop() = 0;
    // The capture was stopped at atUs (wall-clock microseconds since the
    // epoch): the movie's sound keeps nothing after it, however late stop()
    // comes. Nothing when idle.
    virtual void endSoundAt(qint64 atUs) { Q_UNUSED(atUs); }
    // The end when the event loop no longer runs: the movie is finished (no
    // stills) on the recorder's own thread, and this returns as soon as the
    // file is closed, or false at the deadline. stop() answers through the
    // event loop; this asks nothing of it.
    // Where the last finished movie's sound turned to silence because its
    // server did not answer at the stop (wall-clock microseconds), known
    // only once stop() has resolved or closeWithoutEventLoop() has closed
    // it; none when its track ends as recorded.
    virtual std::optional<qint64> soundCutAtStop() const { return std::nullopt; }
    virtual bool closeWithoutEventLoop(QDeadlineTimer deadline)
    {
        if (!isRecording())
            return true;
        const QFuture<std::optional<QString>> stopped = stop();
        while (!stopped.isFinished() && !deadline.hasExpired())
            QThread::msleep(20);
        return stopped.isFinished();
    }

signals:
    void isRecordingChanged();
    void outputPathChanged();
    void lastErrorChanged();
    // The movie's sound ended before the stop, at atUs (wall-clock
    // microseconds): the microphone failed or went, or the sound server moved
    // its recording to another source. The movie goes on without sound.
    void soundEnded(const QString &why, qint64 atUs);
    // The movie's sound is silent by what it receives (`kind` a
    // SoundQuiet::Kind), sound came again, or its silence cannot be
    // explained; the movie and its sound track go on.
    void soundQuiet(int kind, const QString &why, qint64 atUs);
};
