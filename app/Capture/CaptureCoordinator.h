#pragma once

#include "Capture/CaptureFinalizationStage.h"
#include "Capture/CaptureOutputFailure.h"
#include "Capture/CaptureSources.h"
#include "Capture/CaptureStartRequest.h"
#include "Capture/SessionDocumentBuilders.h"
#include "Core/TandrelError.h"
#include "Library/CompletedRecording.h"
#include "Library/Event.h"
#include "Library/EventWriter.h"
#include "Library/RecordingTarget.h"
#include "Library/Session.h"
#include "Platform/BrowserMode.h"
#include "Platform/CapturedInput.h"
#include "Platform/VoiceRecordingResult.h"
#include "Platform/WebPageSnapshotSource.h"

#include <QDeadlineTimer>
#include <QDateTime>
#include <QFuture>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

#include <memory>
#include <optional>

class CaptureDiskWatch;
class CaptureDocumentRetry;
class CaptureFinalizer;
struct CaptureStopSnapshot;
class CaptureInputRecorder;
class CaptureNarration;
class CaptureStartGate;
class CaptureStopRecord;
class ClickScreenshotRecorder;
class BrowserEvidenceLogger;
class ScreenRecordingStarter;

// Owns the one capture that can run at a time, from the start request to the
// hand-over of the finished recording. Lives on the main thread; every
// operation returns at once and continues in main-thread steps.
class CaptureCoordinator : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool isRecording READ isRecording NOTIFY isRecordingChanged)
    Q_PROPERTY(bool isStopping READ isStopping NOTIFY isStoppingChanged)
    Q_PROPERTY(bool isCountingDown READ isCountingDown NOTIFY isCountingDownChanged)
    Q_PROPERTY(bool isTranscribingVoice READ isTranscribingVoice NOTIFY isTranscribingVoiceChanged)
    Q_PROPERTY(QString lastEventDescription READ lastEventDescription NOTIFY lastEventDescriptionChanged)
    Q_PROPERTY(QString captureNotice READ captureNotice NOTIFY captureNoticeChanged)
    Q_PROPERTY(bool isEnrichingBrief READ isEnrichingBrief NOTIFY isEnrichingBriefChanged)
    Q_PROPERTY(bool isPrivacyMaskActive READ isPrivacyMaskActive NOTIFY isPrivacyMaskActiveChanged)
    Q_PROPERTY(bool isVoiceRecording READ isVoiceRecording NOTIFY voiceStateChanged)
    Q_PROPERTY(bool isScreenRecording READ isScreenRecording NOTIFY screenStateChanged)

public:
    explicit CaptureCoordinator(CaptureSources sources, QObject *parent = nullptr);
    CaptureCoordinator(CaptureSources sources, std::unique_ptr<SessionDocumentBuilders> documents,
        QObject *parent = nullptr);
    ~CaptureCoordinator() override;

    // The process's one coordinator. createShared() (once, at start-up, with
    // the UI's presenters in the bundle) makes it; otherwise the first shared()
    // makes it from CaptureSourcesFactory::makeCaptureSources().
    static CaptureCoordinator &createShared(CaptureSources sources);
    static CaptureCoordinator &shared();

    // Start entry points.
    void start(const RecordingTarget &target);
    void startWithNarration(const RecordingTarget &target);
    void startCaptureGeneric(SessionKind kind, std::optional<BrowserMode> defaultBrowserMode);
    void cancelPendingStart();
    // Stop and finalization.
    void stop();
    // The end when the event loop can no longer run (the X server is gone): the
    // stop line and stoppedAt as with stop(), then the narration closed, the
    // movie's recorder told to close its file and given until the deadline, the
    // event log closed; all before anything that may turn the event loop. The
    // documents are left for Retry; the narration has no transcript, and a
    // note or narration whose line was not logged yet is logged untranscribed.
    void stopWithoutEventLoop(QDeadlineTimer deadline);
    // The process ends while the capture is still finishing (a signal's or a
    // logout's time is up): a note or narration whose line was not logged yet
    // is logged untranscribed, and the event log is closed, its stop last.
    void closeRecordUnfinished();
    // The running capture's stop line and stoppedAt, for a thread that writes
    // them when the process is asked to end, whatever the event loop is doing.
    std::shared_ptr<CaptureStopRecord> stopRecord() const { return m_stopRecord; }
    // Voice notes (workflow captures) and the voice-note hot key.
    void toggleVoiceNote();
    // Document retries of the SOP and review-brief screens.
    bool retrySOPGeneration(const Session &session);
    bool retryFeedbackGeneration(const Session &session);
    // Reports of the in-app web companion.
    void logWebPin(double ts, const QJsonObject &payload, WebPageSnapshotSource &page);
    void logWebEvent(Event::Kind kind, const QJsonObject &payload);
    // The main window hands the record to the library, then clears it.
    void clearLastCompletedRecording();

    bool isRecording() const { return m_isRecording; }
    bool isStopping() const { return m_isStopping; }
    bool isCountingDown() const { return m_isCountingDown; }
    bool isTranscribingVoice() const { return m_isTranscribingVoice; }
    const std::optional<Session> &currentSession() const { return m_currentSession; }
    SessionKind currentSessionKind() const { return m_currentSessionKind; }
    const std::optional<Session> &selectedSession() const { return m_selectedSession; }
    const std::optional<CompletedRecording> &lastCompletedRecording() const
    {
        return m_lastCompletedRecording;
    }
    const std::optional<CaptureOutputFailure> &lastOutputFailure() const { return m_lastOutputFailure; }
    const std::optional<QString> &lastBrowserEvidenceDrainWarning() const
    {
        return m_lastBrowserEvidenceDrainWarning;
    }
    const QString &lastEventDescription() const { return m_lastEventDescription; }
    // What the user should know while recording ("keys hidden: ..."), for as
    // long as it holds; empty when nothing needs saying.
    const QString &captureNotice() const { return m_captureNotice; }
    // Why the capture stopped by itself (the disk filled), from that moment
    // until it has finished; empty otherwise. Announced with captureNoticeChanged.
    const QString &stopNotice() const { return m_stopNotice; }
    static inline const QString diskFullNotice = QStringLiteral("The disk is full: recording stopped");
    bool isEnrichingBrief() const { return m_isEnrichingBrief; }
    bool isPrivacyMaskActive() const { return m_isPrivacyMaskActive; }
    const RecordingTarget &currentRecordingTarget() const { return m_currentRecordingTarget; }
    const std::optional<BrowserMode> &pendingDefaultBrowserMode() const
    {
        return m_pendingDefaultBrowserMode;
    }
    const std::optional<QString> &lastApp() const { return m_lastApp; }
    const std::optional<QString> &lastWindow() const { return m_lastWindow; }
    const std::optional<QString> &lastURL() const { return m_lastURL; }
    int captureClickIndex() const;

    bool isVoiceRecording() const;
    bool isScreenRecording() const;
    MicrophoneInput &voice() const { return *m_sources.microphone; }
    ScreenCaptureSource &screen() const { return *m_sources.screen; }
    BrowserCompanionServices &browserCompanion() const { return *m_sources.browserCompanion; }

signals:
    void isRecordingChanged();
    void isStoppingChanged();
    void isCountingDownChanged();
    void isTranscribingVoiceChanged();
    void currentSessionChanged();
    void currentSessionKindChanged();
    void selectedSessionChanged();
    void lastCompletedRecordingChanged();
    void lastOutputFailureChanged();
    void lastBrowserEvidenceDrainWarningChanged();
    void lastEventDescriptionChanged();
    void captureNoticeChanged();
    void isEnrichingBriefChanged();
    void isPrivacyMaskActiveChanged();
    // Re-announced changes of the microphone and screen recorders.
    void voiceStateChanged();
    void screenStateChanged();
    // A stop's finalization entered its next stage.
    void finalizationStageStarted(CaptureFinalizationStage stage);
    // A capture that was to start did not (the same text went to lastEventDescription).
    void startFailed(const QString &message);
    // The narration a capture was started with could not start after the
    // countdown (the sound server went, or the microphone would not open);
    // the capture goes on without it. `why` is in the narration's own words.
    void narrationFailed(const QString &why);
    // The narration ended by itself at `at` (the sound server or the
    // microphone went); the capture goes on without it.
    void narrationEnded(const QString &why, const QDateTime &at);
    // The screen movie's sound ended by itself at `at` (its microphone failed
    // or went, or its recording was moved to another source); the movie and
    // the capture go on without it.
    void movieSoundEnded(const QString &why, const QDateTime &at);
    // The narration (or, `movie`, the screen movie's sound) has received only
    // silence since `at` (`kind` a SoundQuiet::Kind), sound came again at
    // `at`, or its silence cannot be explained; it records on throughout.
    void soundQuiet(bool movie, int kind, const QString &why, const QDateTime &at);
    // The AI brief of a review session arrived but its request.md and
    // context.json could not be written; both hold the earlier brief.
    void briefNotWritten(const QString &sessionID, const QString &message);

private:
    friend class CaptureDocumentRetry;
    friend class CaptureFinalizer;
    friend class CaptureInputRecorder;
    friend class CaptureNarration;
    friend class CaptureStartGate;
    friend class ClickScreenshotRecorder;
    friend class BrowserEvidenceLogger;
    friend class ScreenRecordingStarter;
    friend class CaptureCoordinatorTestPeer;

    bool isIdle() const { return !m_isRecording && !m_isStopping && !m_isCountingDown; }
    void performStart(const CaptureStartRequest &request);
    void failCurrentStart(const Session &session, const QString &message);

    void recordOutputFailure(const Session &session, SessionKind kind, const QString &message);
    void recordOutputFailure(const Session &session, SessionKind kind, const TandrelError &error);

    // Appends to the open event log, when there is one.
    void appendEvent(Event event);
    bool isCurrentSession(const QString &sessionId) const
    {
        return m_currentSession && m_currentSession->id == sessionId;
    }
    void setPrivacyMask(bool on);
    void finishStop();
    // Ends the input, the held presses and the application watch, and says
    // what the stop records; the microphone and the screen still run.
    CaptureStopSnapshot endRecording();
    void writeStopFirst(const CaptureStopSnapshot &snapshot);
    // The movie is finished: a sound track its frozen server cut goes into
    // the snapshot and the stop line now, whatever ends the process next.
    void nameMovieSoundCut(CaptureStopSnapshot &snapshot);
    // The line the running or untranscribed recording still owes, timed by `stopped`.
    void logOwedNoteLine(const CaptureStopSnapshot &stopped);
    // What the stop line and meta.json need, given back from the held room at a full disk.
    static constexpr qint64 stopRecordBytes = 64 * 1024;
    // The disk the session records to is full: stop now, keep what fits.
    void stopForFullDisk();

    void setIsRecording(bool value);
    void setIsStopping(bool value);
    void setIsCountingDown(bool value);
    void setIsTranscribingVoice(bool value);
    void setCurrentSession(std::optional<Session> session);
    void setCurrentSessionKind(SessionKind kind);
    void setSelectedSession(std::optional<Session> session);
    void setLastCompletedRecording(std::optional<CompletedRecording> recording);
    void setLastOutputFailure(std::optional<CaptureOutputFailure> failure);
    void setLastBrowserEvidenceDrainWarning(std::optional<QString> warning);
    void setLastEventDescription(const QString &text);
    void setCaptureNotice(const QString &text);
    void setIsEnrichingBrief(bool value);
    void setIsPrivacyMaskActive(bool value);

    CaptureSources m_sources;
    std::unique_ptr<SessionDocumentBuilders> m_documents;

    bool m_isRecording = false;
    bool m_isStopping = false;
    bool m_isCountingDown = false;
    bool m_isTranscribingVoice = false;
    std::optional<Session> m_currentSession;
    SessionKind m_currentSessionKind = SessionKind::workflow;
    std::optional<Session> m_selectedSession;
    std::optional<CompletedRecording> m_lastCompletedRecording;
    std::optional<CaptureOutputFailure> m_lastOutputFailure;
    std::optional<QString> m_lastBrowserEvidenceDrainWarning;
    QString m_lastEventDescription;
    QString m_captureNotice;
    QString m_stopNotice;
    bool m_isEnrichingBrief = false;
    bool m_isPrivacyMaskActive = false;

    std::shared_ptr<EventWriter> m_writer;
    // The running capture's stop, as the threads that need no event loop reach it.
    std::shared_ptr<CaptureStopRecord> m_stopRecord;
    bool m_eventTapRunning = false;
    bool m_workspaceRunning = false;
    std::optional<QString> m_lastApp;
    std::optional<QString> m_lastWindow;
    std::optional<QString> m_lastURL;
    RecordingTarget m_currentRecordingTarget = RecordingTarget::standalone();
    std::optional<BrowserMode> m_pendingDefaultBrowserMode;

    std::unique_ptr<CaptureNarration> m_narration;
    std::unique_ptr<ClickScreenshotRecorder> m_clickScreenshots;
    std::unique_ptr<BrowserEvidenceLogger> m_browserEvidence;
    std::unique_ptr<ScreenRecordingStarter> m_screenStart;
    std::unique_ptr<CaptureFinalizer> m_finalizer;
    std::unique_ptr<CaptureStartGate> m_startGate;
    std::unique_ptr<CaptureInputRecorder> m_inputRecorder;
    std::unique_ptr<CaptureDocumentRetry> m_documentRetry;
    std::unique_ptr<CaptureDiskWatch> m_diskWatch;
};
