#pragma once

#include "Library/Session.h"
#include "Platform/SoundQuiet.h"
#include "Platform/VoiceRecordingResult.h"

#include <QFuture>
#include <QString>
#include <QStringList>

#include <optional>

class CaptureCoordinator;

// The coordinator's side of the microphone: continuous narration of review and
// SOP captures, and the voice notes of workflow captures.
class CaptureNarration
{
public:
    explicit CaptureNarration(CaptureCoordinator &coordinator)
        : m_coordinator(coordinator)
    {
    }

    void toggleVoiceNote();
    // The narration Record + Narration asked for, once its capture runs: the
    // sound server is read again, since it may have gone during the countdown.
    void startAskedNarration();
    void startCaptureNarration(const Session &session);
    // Stops continuous narration, logs its voice_note line; no result when
    // nothing was recording. finishedAt (seconds since 1970) is when the
    // recording ended: the line's time, not when its transcript came.
    QFuture<std::optional<VoiceRecordingResult>> finishCaptureNarration(const std::optional<QString> &app,
        const std::optional<QString> &window, const std::optional<QString> &url, double finishedAt);
    void startVoiceNote(const Session &session);
    // At most one note is finished at a time: a running finish is returned as is.
    QFuture<bool> startFinishingVoiceNote(const std::optional<QString> &app,
        const std::optional<QString> &window, const std::optional<QString> &url, double finishedAt);

    std::optional<QFuture<bool>> voiceFinishTask() const { return m_voiceFinishTask; }
    std::optional<double> narrationStartedAt() const { return m_narrationStartedAt; }
    const std::optional<VoiceRecordingResult> &captureVoiceResult() const { return m_captureVoiceResult; }
    void setCaptureVoiceResult(std::optional<VoiceRecordingResult> result)
    {
        m_captureVoiceResult = std::move(result);
    }
    // The microphone ended by itself during the capture (atUs: wall-clock
    // microseconds): the record says so at that time, a voice note is
    // finished there as any note is, a capture's narration keeps that end,
    // and the person is told; the capture goes on.
    void microphoneEnded(const QString &why, qint64 atUs);
    // The same for the screen movie's sound: the record says when it ended,
    // and the person is told; the movie goes on without sound.
    void movieSoundEnded(const QString &why, qint64 atUs);
    // The narration's (or, `movie`, the movie's) silence by what it
    // receives, sound come again, or silence unexplained: the record says so
    // at its moment and the person is told; both record on.
    void soundQuiet(bool movie, const SoundQuiet &news);
    // An end that leaves no time to transcribe (the X server gone, a signal's
    // time up): the recording still owed its voice_note line gets it now,
    // untranscribed, naming its file, timed where it ended (at stoppedAt, or
    // earlier when it ended earlier). Nothing when every line is written.
    void logUntranscribedAtEnd(double stoppedAt, const std::optional<QString> &app,
        const std::optional<QString> &window, const std::optional<QString> &url);
    // Forgets the narration of the capture that ended.
    void resetCapture();
    // Each sound track of this capture that ended before its stop, as
    // "<track> from <UTC time>", in the order they ended.
    const QStringList &soundCuts() const { return m_soundCuts; }
    // One of those: "<track> from <UTC time>".
    static QString cutLine(const QString &track, qint64 atUs);

private:
    // A narration the capture was started with did not start: said where the
    // person looks, not only on the status line; the capture goes on.
    void narrationDidNotStart(const QString &why);
    // Why no narration can start now, or nothing when the sound server runs
    // and offers a microphone.
    std::optional<QString> whyNoNarration() const;

    void appendVoiceNoteEvent(const VoiceRecordingResult &result, const QString &audioFolder,
        const std::optional<QString> &app, const std::optional<QString> &window,
        const std::optional<QString> &url, bool withMode, double finishedAt);

    // A recording started (a voice note, or a capture's narration) whose line
    // is not written yet: from its start until its transcript is logged.
    struct OwedLine
    {
        QString audioFile;
        bool withMode = false;
        // When it ended, once it has.
        std::optional<double> endedAt;
    };
    void owe(const QString &audioFile, bool withMode);
    void owedEndsAt(double at);

    CaptureCoordinator &m_coordinator;
    std::optional<OwedLine> m_owedLine;
    std::optional<QFuture<bool>> m_voiceFinishTask;
    std::optional<double> m_narrationStartedAt;
    std::optional<double> m_narrationEndedAt;
    std::optional<VoiceRecordingResult> m_captureVoiceResult;
    QString m_narrationFile;
    QStringList m_soundCuts;
};
