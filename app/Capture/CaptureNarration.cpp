#include "Capture/CaptureNarration.h"

#include "Capture/CaptureCoordinator.h"
#include "Capture/FutureSteps.h"
#include "Core/TandrelLog.h"
#include "Platform/MicrophoneMissing.h"
#include "Platform/TranscriptionStatus.h"

#include <QDateTime>
#include <QFileInfo>
#include <QPointer>
#include <QPromise>

#include <algorithm>

namespace {

double nowSeconds()
{
    return QDateTime::currentMSecsSinceEpoch() / 1000.0;
}

const QString kNoTranscriptNote = QStringLiteral("(audio only - no transcript)");

} // namespace

void CaptureNarration::toggleVoiceNote()
{
    CaptureCoordinator &c = m_coordinator;
    // A stopping capture takes no new note: its sound has ended.
    if (!c.m_isRecording || c.m_isStopping || !c.m_currentSession)
        return;
    switch (c.m_currentSessionKind) {
    case SessionKind::feedback:
    case SessionKind::webFeedback:
        c.setLastEventDescription(QStringLiteral("review narration records until you stop capture"));
        return;
    case SessionKind::sop:
        c.setLastEventDescription(QStringLiteral("SOP narration records until you stop capture"));
        return;
    case SessionKind::workflow:
        break;
    }
    MicrophoneInput &voice = *c.m_sources.microphone;
    if (voice.isRecording()) {
        startFinishingVoiceNote(c.m_lastApp, c.m_lastWindow, c.m_lastURL, nowSeconds());
        return;
    }
    if (c.m_isTranscribingVoice) {
        c.setLastEventDescription(QStringLiteral("finishing previous narration transcript..."));
        return;
    }
    switch (voice.authorizationStatus()) {
    case MicrophoneAuthorization::authorized:
        startVoiceNote(*c.m_currentSession);
        return;
    case MicrophoneAuthorization::denied:
    case MicrophoneAuthorization::restricted:
        c.setLastEventDescription(
            QStringLiteral("microphone access is disabled; open Permissions from the toolbar"));
        return;
    case MicrophoneAuthorization::notDetermined:
        c.setLastEventDescription(QStringLiteral("requesting microphone permission..."));
        FutureSteps::whenFinished(voice.requestMic(), &c, [this](const QFuture<bool> &answer) {
            CaptureCoordinator &c = m_coordinator;
            if (!FutureSteps::valueOf(answer).value_or(false)) {
                c.setLastEventDescription(QStringLiteral("microphone access is required for voice notes"));
                return;
            }
            // The capture may have ended while the question was open.
            if (c.m_isRecording && c.m_currentSession)
                startVoiceNote(*c.m_currentSession);
        });
        return;
    case MicrophoneAuthorization::unknown:
        c.setLastEventDescription(
            QStringLiteral("microphone permission status is unknown; open Permissions from the toolbar"));
        return;
    }
}

std::optional<QString> CaptureNarration::whyNoNarration() const
{
    MicrophoneInput &voice = *m_coordinator.m_sources.microphone;
    const SoundServerState server = voice.soundServerNow();
    const MicrophoneAuthorization allowed = voice.authorizationStatus();
    if (server != SoundServerState::running || allowed == MicrophoneAuthorization::denied
        || allowed == MicrophoneAuthorization::restricted)
        return MicrophoneMissing::reason(server);
    return std::nullopt;
}

void CaptureNarration::narrationDidNotStart(const QString &why)
{
    CaptureCoordinator &c = m_coordinator;
    TandrelLog::line(QStringLiteral("narration did not start; the capture goes on without it: ") + why);
    c.setLastEventDescription(QStringLiteral("recording without narration: ") + why);
    emit c.narrationFailed(why);
}

void CaptureNarration::startAskedNarration()
{
    CaptureCoordinator &c = m_coordinator;
    if (!c.m_isRecording || c.m_isStopping || !c.m_currentSession || c.m_sources.microphone->isRecording())
        return;
    if (const auto why = whyNoNarration()) {
        narrationDidNotStart(*why);
        return;
    }
    try {
        const QString path
            = c.m_sources.microphone->start(c.m_currentSession->folder, QStringLiteral("voice"), std::nullopt);
        m_narrationFile = QStringLiteral("voice/") + QFileInfo(path).fileName();
        owe(m_narrationFile, false);
    } catch (const TandrelError &error) {
        narrationDidNotStart(QStringLiteral("The microphone did not start: ") + error.description()
            + QStringLiteral("."));
        return;
    }
    c.setLastEventDescription(QStringLiteral("🎤 recording voice note… (Ctrl+Alt+V to stop)"));
}

void CaptureNarration::startCaptureNarration(const Session &session)
{
    CaptureCoordinator &c = m_coordinator;
    m_narrationStartedAt = nowSeconds();
    // Allowed at the press; the sound server may have gone during the countdown.
    if (const auto why = whyNoNarration()) {
        narrationDidNotStart(*why);
        return;
    }
    try {
        // The file's first sample stands for the moment its recording is asked for.
        m_narrationStartedAt = nowSeconds();
        const QString path = c.m_sources.microphone->start(
            session.folder, QStringLiteral("narration"), QStringLiteral("narration.caf"));
        m_narrationFile = QStringLiteral("narration/") + QFileInfo(path).fileName();
        owe(m_narrationFile, true);
    } catch (const TandrelError &error) {
        narrationDidNotStart(QStringLiteral("The microphone did not start: ") + error.description()
            + QStringLiteral("."));
        return;
    }
    c.setLastEventDescription(QStringLiteral("capturing ")
        + (c.m_currentSessionKind == SessionKind::sop ? QStringLiteral("SOP")
                                                      : QStringLiteral("Review Brief"))
        + QStringLiteral(" with narration..."));
}

void CaptureNarration::appendVoiceNoteEvent(const VoiceRecordingResult &result, const QString &audioFolder,
    const std::optional<QString> &app, const std::optional<QString> &window,
    const std::optional<QString> &url, bool withMode, double finishedAt)
{
    CaptureCoordinator &c = m_coordinator;
    Event event;
    // Transcription takes seconds and may end after the capture stopped.
    event.ts = finishedAt;
    event.kind = Event::Kind::voiceNote;
    event.app = app;
    event.window = window;
    event.url = url;
    event.note = result.transcript.isEmpty() ? kNoTranscriptNote : result.transcript;
    QMap<QString, QString> meta { { QStringLiteral("audioFile"),
                                      audioFolder + QLatin1Char('/')
                                          + QFileInfo(result.audioPath).fileName() },
        { QStringLiteral("transcriptionStatus"), result.status } };
    if (withMode)
        meta.insert(QStringLiteral("mode"), rawValue(c.m_currentSessionKind));
    if (m_owedLine && m_owedLine->audioFile == meta.value(QStringLiteral("audioFile")))
        m_owedLine.reset();
    event.meta = meta;
    c.appendEvent(event);
}

QFuture<std::optional<VoiceRecordingResult>> CaptureNarration::finishCaptureNarration(
    const std::optional<QString> &app, const std::optional<QString> &window,
    const std::optional<QString> &url, double finishedAt)
{
    auto promise = std::make_shared<QPromise<std::optional<VoiceRecordingResult>>>();
    promise->start();
    QFuture<std::optional<VoiceRecordingResult>> future = promise->future();
    MicrophoneInput &microphone = *m_coordinator.m_sources.microphone;
    // A narration the microphone ended earlier ends there, not at the stop.
    if (m_narrationEndedAt)
        finishedAt = std::min(finishedAt, *m_narrationEndedAt);
    owedEndsAt(finishedAt);
    // A long narration takes a while to transcribe: its progress shows on the status line.
    const QMetaObject::Connection progress = QObject::connect(
        &microphone, &MicrophoneInput::transcriptionProgress, &m_coordinator, [this](int percent) {
            m_coordinator.setLastEventDescription(QStringLiteral("Transcribing narration… %1%").arg(percent));
        });
    FutureSteps::whenFinished(microphone.stop(), &m_coordinator,
        [this, promise, app, window, url, finishedAt, progress](
            const QFuture<std::optional<VoiceRecordingResult>> &stopped) {
            QObject::disconnect(progress);
            const auto result = FutureSteps::valueOf(stopped).value_or(std::nullopt);
            if (result) {
                appendVoiceNoteEvent(
                    *result, QStringLiteral("narration"), app, window, url, true, finishedAt);
                CaptureCoordinator &c = m_coordinator;
                if (result->transcript.isEmpty())
                    c.setLastEventDescription(
                        QStringLiteral("capture narration saved (no transcript) — ") + result->status);
                else if (MicrophoneInput::statusIndicatesTrouble(result->status))
                    c.setLastEventDescription(
                        QStringLiteral("⚠️ capture narration partial — ") + result->status);
                else
                    c.setLastEventDescription(
                        QStringLiteral("capture narration transcribed: ") + result->transcript.left(60));
            }
            promise->addResult(result);
            promise->finish();
        });
    return future;
}

void CaptureNarration::startVoiceNote(const Session &session)
{
    CaptureCoordinator &c = m_coordinator;
    try {
        const QString path = c.m_sources.microphone->start(session.folder, QStringLiteral("voice"), std::nullopt);
        m_narrationFile = QStringLiteral("voice/") + QFileInfo(path).fileName();
        owe(m_narrationFile, false);
    } catch (const TandrelError &error) {
        TandrelLog::line(QStringLiteral("voice start failed: ") + error.description());
        c.setLastEventDescription(QStringLiteral("voice note failed to start (check Microphone permission)"));
        return;
    }
    c.setLastEventDescription(QStringLiteral("🎤 recording voice note… (Ctrl+Alt+V to stop)"));
}

QFuture<bool> CaptureNarration::startFinishingVoiceNote(const std::optional<QString> &app,
    const std::optional<QString> &window, const std::optional<QString> &url, double finishedAt)
{
    if (m_voiceFinishTask)
        return *m_voiceFinishTask;
    CaptureCoordinator &c = m_coordinator;
    owedEndsAt(finishedAt);
    auto promise = std::make_shared<QPromise<bool>>();
    promise->start();
    m_voiceFinishTask = promise->future();
    c.setIsTranscribingVoice(true);
    FutureSteps::whenFinished(c.m_sources.microphone->stop(), &c,
        [this, promise, app, window, url, finishedAt](
            const QFuture<std::optional<VoiceRecordingResult>> &stopped) {
            CaptureCoordinator &c = m_coordinator;
            const auto result = FutureSteps::valueOf(stopped).value_or(std::nullopt);
            if (result) {
                appendVoiceNoteEvent(*result, QStringLiteral("voice"), app, window, url, false, finishedAt);
                if (result->transcript.isEmpty())
                    c.setLastEventDescription(
                        QStringLiteral("🎤 narration saved (no transcript) — ") + result->status);
                else if (MicrophoneInput::statusIndicatesTrouble(result->status))
                    c.setLastEventDescription(
                        QStringLiteral("⚠️ narration partial — ") + result->status);
                else
                    c.setLastEventDescription(
                        QStringLiteral("🎤 narration transcribed: ") + result->transcript.left(60));
            }
            c.setIsTranscribingVoice(false);
            m_voiceFinishTask.reset();
            promise->addResult(result.has_value());
            promise->finish();
        });
    return *m_voiceFinishTask;
}

void CaptureNarration::microphoneEnded(const QString &why, qint64 atUs)
{
    CaptureCoordinator &c = m_coordinator;
    // A stopping capture finishes the note itself, up to the stop.
    if (!c.m_isRecording || c.m_isStopping || !c.m_currentSession)
        return;
    const double at = atUs / 1e6;
    const QString when = QDateTime::fromMSecsSinceEpoch(atUs / 1000).toString(QStringLiteral("HH:mm:ss"));
    Event line;
    line.ts = at;
    line.kind = Event::Kind::annotation;
    line.app = c.m_lastApp;
    line.window = c.m_lastWindow;
    line.url = c.m_lastURL;
    line.note = QStringLiteral("Microphone ended at %1: %2").arg(when, why);
    c.appendEvent(line);
    m_soundCuts << cutLine(m_narrationFile.isEmpty() ? QStringLiteral("narration") : m_narrationFile, atUs);
    TandrelLog::line(QStringLiteral("narration ended at ") + when + QStringLiteral("; the capture goes on: ") + why);
    if (c.m_currentSessionKind == SessionKind::workflow)
        startFinishingVoiceNote(c.m_lastApp, c.m_lastWindow, c.m_lastURL, at);
    else {
        m_narrationEndedAt = at;
        owedEndsAt(at);
    }
    c.setLastEventDescription(QStringLiteral("recording without narration: the microphone ended at ") + when);
    emit c.narrationEnded(why, QDateTime::fromMSecsSinceEpoch(atUs / 1000));
}

void CaptureNarration::movieSoundEnded(const QString &why, qint64 atUs)
{
    CaptureCoordinator &c = m_coordinator;
    // A stopping capture's movie ends its sound at the stop anyway.
    if (!c.m_isRecording || c.m_isStopping || !c.m_currentSession)
        return;
    const QString when = QDateTime::fromMSecsSinceEpoch(atUs / 1000).toString(QStringLiteral("HH:mm:ss"));
    Event line;
    line.ts = atUs / 1e6;
    line.kind = Event::Kind::annotation;
    line.app = c.m_lastApp;
    line.window = c.m_lastWindow;
    line.url = c.m_lastURL;
    line.note = QStringLiteral("Movie sound ended at %1: %2").arg(when, why);
    const QString videoFile = QStringLiteral("video/") + QFileInfo(c.m_sources.screen->outputPath()).fileName();
    line.meta = QMap<QString, QString> { { QStringLiteral("videoFile"), videoFile } };
    c.appendEvent(line);
    m_soundCuts << cutLine(videoFile, atUs);
    TandrelLog::line(QStringLiteral("the screen movie's sound ended at ") + when
        + QStringLiteral("; the capture goes on: ") + why);
    c.setLastEventDescription(QStringLiteral("screen video goes on without sound: the microphone ended at ") + when);
    emit c.movieSoundEnded(why, QDateTime::fromMSecsSinceEpoch(atUs / 1000));
}

void CaptureNarration::soundQuiet(bool movie, const SoundQuiet &news)
{
    CaptureCoordinator &c = m_coordinator;
    if (!c.m_isRecording || c.m_isStopping || !c.m_currentSession)
        return;
    const QString when = QDateTime::fromMSecsSinceEpoch(news.atUs / 1000).toString(QStringLiteral("HH:mm:ss"));
    const QString what = movie ? QStringLiteral("Movie sound") : QStringLiteral("Narration");
    Event line;
    line.ts = news.atUs / 1e6;
    line.kind = Event::Kind::annotation;
    line.app = c.m_lastApp;
    line.window = c.m_lastWindow;
    line.url = c.m_lastURL;
    switch (news.kind) {
    case SoundQuiet::Kind::silent:
        line.note = QStringLiteral("%1 silent from %2: %3").arg(what, when, news.why);
        break;
    case SoundQuiet::Kind::soundAgain:
        line.note = QStringLiteral("%1 heard again at %2").arg(what, when);
        break;
    case SoundQuiet::Kind::unweighed:
        line.note = QStringLiteral("%1 at %2: %3").arg(what, when, news.why);
        break;
    }
    if (movie)
        line.meta = QMap<QString, QString> { { QStringLiteral("videoFile"),
            QStringLiteral("video/") + QFileInfo(c.m_sources.screen->outputPath()).fileName() } };
    c.appendEvent(line);
    TandrelLog::line(*line.note);
    c.setLastEventDescription(*line.note);
    emit c.soundQuiet(movie, int(news.kind), news.why, QDateTime::fromMSecsSinceEpoch(news.atUs / 1000));
}

void CaptureNarration::owe(const QString &audioFile, bool withMode)
{
    m_owedLine = OwedLine { audioFile, withMode, std::nullopt };
}

void CaptureNarration::owedEndsAt(double at)
{
    if (m_owedLine && !m_owedLine->endedAt)
        m_owedLine->endedAt = at;
}

void CaptureNarration::logUntranscribedAtEnd(double stoppedAt, const std::optional<QString> &app,
    const std::optional<QString> &window, const std::optional<QString> &url)
{
    if (!m_owedLine)
        return;
    const OwedLine owed = *std::exchange(m_owedLine, std::nullopt);
    CaptureCoordinator &c = m_coordinator;
    Event event;
    event.ts = std::min(owed.endedAt.value_or(stoppedAt), stoppedAt);
    event.kind = Event::Kind::voiceNote;
    event.app = app;
    event.window = window;
    event.url = url;
    event.note = kNoTranscriptNote;
    QMap<QString, QString> meta { { QStringLiteral("audioFile"), owed.audioFile },
        { QStringLiteral("transcriptionStatus"), TranscriptionStatus::notTranscribedAtEnd() } };
    if (owed.withMode)
        meta.insert(QStringLiteral("mode"), rawValue(c.m_currentSessionKind));
    event.meta = meta;
    c.appendEvent(event);
    TandrelLog::line(QStringLiteral("ending: ") + owed.audioFile + QStringLiteral(" is logged untranscribed"));
}

void CaptureNarration::resetCapture()
{
    m_owedLine.reset();
    m_narrationStartedAt.reset();
    m_narrationEndedAt.reset();
    m_captureVoiceResult.reset();
    m_narrationFile.clear();
    m_soundCuts.clear();
}

QString CaptureNarration::cutLine(const QString &track, qint64 atUs)
{
    return track + QStringLiteral(" from ")
        + QDateTime::fromMSecsSinceEpoch(atUs / 1000, Qt::UTC).toString(Qt::ISODateWithMs);
}
