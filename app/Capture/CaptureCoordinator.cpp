#include "Capture/CaptureCoordinator.h"

#include "Capture/BrowserEvidenceLogger.h"
#include "Capture/BuiltInSessionDocumentBuilders.h"
#include "Capture/CaptureDiskWatch.h"
#include "Capture/CaptureDocumentRetry.h"
#include "Capture/CaptureFinalizer.h"
#include "Capture/CaptureInputRecorder.h"
#include "Capture/CaptureNarration.h"
#include "Capture/CaptureSourcesFactory.h"
#include "Capture/CaptureStartGate.h"
#include "Capture/CaptureStopRecord.h"
#include "Capture/ClickScreenshotRecorder.h"
#include "Capture/ScreenRecordingStarter.h"
#include "Core/PathComponent.h"
#include "Core/TandrelLog.h"
#include "Library/SessionMeta.h"
#include "Library/SessionStore.h"
#include "Platform/ProcessHeap.h"
#include "Platform/TrayHostActivity.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFileInfo>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <chrono>

namespace {

CaptureCoordinator *sharedCoordinator = nullptr;

double nowSeconds()
{
    return QDateTime::currentMSecsSinceEpoch() / 1000.0;
}

// Seconds on the monotonic clock the browser companion's admission also reads.
double systemUptimeSeconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

const QString kMaskUnavailableNote
    = QStringLiteral("privacy mask unavailable in Chrome: extension not connected");

} // namespace

CaptureCoordinator::CaptureCoordinator(CaptureSources sources, QObject *parent)
    : CaptureCoordinator(std::move(sources), std::make_unique<BuiltInSessionDocumentBuilders>(), parent)
{
}

CaptureCoordinator::CaptureCoordinator(
    CaptureSources sources, std::unique_ptr<SessionDocumentBuilders> documents, QObject *parent)
    : QObject(parent)
    , m_sources(std::move(sources))
    , m_documents(std::move(documents))
{
    CaptureSourcesFactory::fillMissingWithNull(m_sources, QStringLiteral("not provided"));
    m_narration = std::make_unique<CaptureNarration>(*this);
    m_clickScreenshots = std::make_unique<ClickScreenshotRecorder>(*this);
    m_browserEvidence = std::make_unique<BrowserEvidenceLogger>(*this);
    m_screenStart = std::make_unique<ScreenRecordingStarter>(*this);
    m_startGate = std::make_unique<CaptureStartGate>(*this);
    m_inputRecorder = std::make_unique<CaptureInputRecorder>(*this);
    m_documentRetry = std::make_unique<CaptureDocumentRetry>(*this);
    m_diskWatch = std::make_unique<CaptureDiskWatch>();
    m_stopRecord = std::make_shared<CaptureStopRecord>();
    connect(m_diskWatch.get(), &CaptureDiskWatch::diskFull, this, &CaptureCoordinator::stopForFullDisk);

    // Views bound to the coordinator redraw when a recorder's state changes.
    connect(m_sources.microphone.get(), &MicrophoneInput::isRecordingChanged, this,
        &CaptureCoordinator::voiceStateChanged, Qt::QueuedConnection);
    connect(m_sources.microphone.get(), &MicrophoneInput::inputEnded, this,
        [this](const QString &why, qint64 atUs) { m_narration->microphoneEnded(why, atUs); });
    connect(m_sources.screen.get(), &ScreenCaptureSource::soundEnded, this,
        [this](const QString &why, qint64 atUs) { m_narration->movieSoundEnded(why, atUs); });
    connect(m_sources.microphone.get(), &MicrophoneInput::inputQuiet, this,
        [this](int kind, const QString &why, qint64 atUs) {
            m_narration->soundQuiet(false, SoundQuiet { SoundQuiet::Kind(kind), why, atUs });
        });
    connect(m_sources.screen.get(), &ScreenCaptureSource::soundQuiet, this,
        [this](int kind, const QString &why, qint64 atUs) {
            m_narration->soundQuiet(true, SoundQuiet { SoundQuiet::Kind(kind), why, atUs });
        });
    for (auto signal : { &ScreenCaptureSource::isRecordingChanged, &ScreenCaptureSource::outputPathChanged,
             &ScreenCaptureSource::lastErrorChanged })
        connect(m_sources.screen.get(), signal, this, &CaptureCoordinator::screenStateChanged,
            Qt::QueuedConnection);

    // Direct: the focus snapshot is taken while the press is still the latest input.
    connect(
        m_sources.input.get(), &InputEventSource::inputCaptured, this,
        [this](const CapturedInput &input) { m_inputRecorder->handleInput(input); }, Qt::DirectConnection);
    connect(&TrayHostActivity::shared(), &TrayHostActivity::iconPressed, this,
        [this](qint64 atMs) { m_inputRecorder->handleTrayIconPressed(atMs); });
    connect(m_sources.activeApp.get(), &ActiveAppObserver::applicationActivated, this,
        [this](const ActivatedApplication &application) {
            if (m_workspaceRunning && !application.isThisProcess)
                m_inputRecorder->handleAppSwitch(application.name);
        });
}

CaptureCoordinator::~CaptureCoordinator()
{
    if (m_eventTapRunning)
        m_sources.input->stop();
    if (m_workspaceRunning)
        m_sources.activeApp->stop();
    if (sharedCoordinator == this)
        sharedCoordinator = nullptr;
}

CaptureCoordinator &CaptureCoordinator::createShared(CaptureSources sources)
{
    Q_ASSERT(!sharedCoordinator);
    sharedCoordinator = new CaptureCoordinator(std::move(sources), QCoreApplication::instance());
    return *sharedCoordinator;
}

CaptureCoordinator &CaptureCoordinator::shared()
{
    if (!sharedCoordinator)
        return createShared(CaptureSourcesFactory::makeCaptureSources());
    return *sharedCoordinator;
}

bool CaptureCoordinator::isVoiceRecording() const
{
    return m_sources.microphone->isRecording();
}
bool CaptureCoordinator::isScreenRecording() const
{
    return m_sources.screen->isRecording();
}

// ---- start entry points

void CaptureCoordinator::start(const RecordingTarget &target)
{
    m_startGate->start(target);
}

void CaptureCoordinator::startWithNarration(const RecordingTarget &target)
{
    m_startGate->startWithNarration(target);
}

void CaptureCoordinator::startCaptureGeneric(SessionKind kind, std::optional<BrowserMode> defaultBrowserMode)
{
    m_startGate->startCaptureGeneric(kind, defaultBrowserMode);
}

void CaptureCoordinator::cancelPendingStart()
{
    m_startGate->cancelPendingStart();
}

// ---- the session start

void CaptureCoordinator::performStart(const CaptureStartRequest &request)
{
    if (m_isRecording || m_isStopping)
        return;

    std::optional<Session> created;
    std::unique_ptr<EventWriter> writer;
    try {
        created = Session::makeNew(request.kind);
        writer = std::make_unique<EventWriter>(created->eventsPath());
    } catch (const TandrelError &error) {
        TandrelLog::line(QStringLiteral("failed to start session: ") + error.description());
        setLastEventDescription(QStringLiteral("recording failed to start: ") + error.description());
        emit startFailed(lastEventDescription());
        return;
    }
    const Session session = *created;

    setCurrentSession(session);
    m_writer = std::move(writer);
    m_stopRecord->open(session, m_writer);
    m_currentRecordingTarget = request.target;
    setCurrentSessionKind(request.kind);
    m_clickScreenshots->reset();
    m_narration->resetCapture();
    m_inputRecorder->reset();
    // Where an earlier capture ended (maybe in a window closed since) is not
    // where this one starts: the context is read afresh below and from input.
    m_lastApp.reset();
    m_lastWindow.reset();
    m_lastURL.reset();
    setCaptureNotice(QString());
    m_stopNotice.clear();
    // Watched from the first byte: a full disk stops the capture within a second or two.
    m_diskWatch->start(session.folder);

    if (request.kind != SessionKind::workflow) {
        setLastOutputFailure(std::nullopt);
        setLastBrowserEvidenceDrainWarning(std::nullopt);
    }

    // Every timecode of the capture counts from this moment, the screen movie's too.
    const qint64 startedAtMs = QDateTime::currentMSecsSinceEpoch();
    Event startEvent;
    startEvent.ts = startedAtMs / 1000.0;
    startEvent.kind = Event::Kind::start;
    startEvent.meta = QMap<QString, QString> { { QStringLiteral("schema"), QStringLiteral("1") },
        { QStringLiteral("kind"), rawValue(request.kind) } };
    appendEvent(startEvent);

    if ((request.kind == SessionKind::feedback || request.kind == SessionKind::webFeedback)
        && request.browserMode) {
        try {
            m_sources.browserCompanion->writeBrowserMode(session.folder, *request.browserMode);
        } catch (const TandrelError &) {
            // The mode only steers the review's wording; the capture goes on without it.
        }
    }
    m_pendingDefaultBrowserMode.reset();

    if (request.eventTap == CaptureStartRequest::Source::on) {
        if (m_sources.input->start()) {
            m_eventTapRunning = true;
        } else {
            TandrelLog::line(QStringLiteral(
                "failed to start the input listener. Check that the X display and XInput2 are available."));
            if (request.kind == SessionKind::feedback || request.kind == SessionKind::sop) {
                failCurrentStart(session,
                    QStringLiteral("capture needs click/key capture; check Input "
                                   "Monitoring and Accessibility"));
                return;
            }
            setLastEventDescription(QStringLiteral(
                "recording without click/key capture; check Input Monitoring and Accessibility"));
        }
    }

    m_sources.activeApp->start();
    m_workspaceRunning = true;

    setIsRecording(true);

    if (request.kind != SessionKind::workflow) {
        m_sources.browserCompanion->openEvidenceAdmission(session.id, session.folder, systemUptimeSeconds());
        m_sources.browserCompanion->publishAdmissionSnapshot(QDateTime::currentDateTimeUtc());
        setPrivacyMask(true);
        if (request.screenRecording == CaptureStartRequest::Source::off
            && !m_sources.browserCompanion->isExtensionConnected()) {
            Event annotation;
            annotation.ts = nowSeconds();
            annotation.kind = Event::Kind::annotation;
            annotation.note = kMaskUnavailableNote;
            annotation.meta = QMap<QString, QString> {};
            appendEvent(annotation);
        }
    }

    // Started from Tandrel's own window, the application underneath follows
    // as soon as Tandrel hides.
    if (const ActivatedApplication front = m_sources.activeApp->frontmostApplication(); !front.isThisProcess)
        m_inputRecorder->handleAppSwitch(front.name);

    // Every capture that records the screen blurs the web companion's secret
    // fields, the workflow kind too, and before the movie's first picture.
    if (request.screenRecording == CaptureStartRequest::Source::on && !m_isPrivacyMaskActive)
        setPrivacyMask(true);
    if (request.screenRecording == CaptureStartRequest::Source::on)
        m_screenStart->start(session,
            request.microphoneInVideo == CaptureStartRequest::Microphone::on
                ? ScreenCaptureSource::MicrophoneAudio::included
                : ScreenCaptureSource::MicrophoneAudio::excluded,
            startedAtMs);
    if (request.continuousNarration == CaptureStartRequest::Microphone::on)
        m_narration->startCaptureNarration(session);
}

void CaptureCoordinator::failCurrentStart(const Session &session, const QString &message)
{
    if (!isCurrentSession(session.id))
        return;
    if (m_eventTapRunning) {
        m_sources.input->stop();
        m_eventTapRunning = false;
    }
    if (m_workspaceRunning) {
        m_sources.activeApp->stop();
        m_workspaceRunning = false;
    }
    m_screenStart->cancelAndClear();
    m_diskWatch->stop();
    m_diskWatch->releaseHeadroom();

    m_sources.browserCompanion->sealEvidenceAdmission(session.id);
    m_sources.browserCompanion->publishAdmissionSnapshot(std::nullopt);
    setPrivacyMask(false);
    m_sources.microphone->cancel();
    if (m_writer) {
        m_writer->close();
        m_writer.reset();
    }
    m_stopRecord->close();

    setCurrentSession(std::nullopt);
    setCurrentSessionKind(SessionKind::workflow);
    m_currentRecordingTarget = RecordingTarget::standalone();
    m_clickScreenshots->reset();
    m_narration->resetCapture();
    setIsRecording(false);
    setIsStopping(false);
    setLastEventDescription(message);

    try {
        PathComponent::removeFolderInside(session.folder, SessionStore::sessionsRoot());
    } catch (const TandrelError &) {
        // Leftovers of a failed start are harmless; the library lists them as unfinished.
    }
    emit startFailed(message);
}

// ---- stop

void CaptureCoordinator::stop()
{
    if (!m_isRecording || m_isStopping)
        return;
    CaptureStopSnapshot snapshot = endRecording();
    writeStopFirst(snapshot);
    // What an end that comes meanwhile finds: a capture stopped and finishing.
    if (snapshot.session)
        TandrelLog::line(QStringLiteral("capture %1 stopped; finishing it").arg(snapshot.session->id));
    // Nothing heard after Stop is kept: the finishing stages below may take
    // seconds (the screen recording drains first), the microphone ends now.
    const qint64 stoppedAtUs = snapshot.stoppedAt.toMSecsSinceEpoch() * 1000;
    m_sources.microphone->endSoundAt(stoppedAtUs);
    m_sources.screen->endSoundAt(stoppedAtUs);
    m_finalizer = std::make_unique<CaptureFinalizer>(*this, std::move(snapshot));
    m_finalizer->run();
}

CaptureStopSnapshot CaptureCoordinator::endRecording()
{
    m_diskWatch->stop();
    setIsStopping(true);
    if (m_eventTapRunning) {
        m_sources.input->stop();
        m_eventTapRunning = false;
    }
    m_inputRecorder->releaseHeld();
    if (m_workspaceRunning) {
        m_sources.activeApp->stop();
        m_workspaceRunning = false;
    }

    CaptureStopSnapshot snapshot;
    snapshot.session = m_currentSession;
    // A stop written already (the process was asked to end) keeps its moment.
    snapshot.stoppedAt = m_stopRecord->claimStop(QDateTime::currentDateTimeUtc());
    snapshot.kind = m_currentSessionKind;
    snapshot.target = m_currentRecordingTarget;
    snapshot.lastApp = m_lastApp;
    snapshot.lastWindow = m_lastWindow;
    snapshot.lastURL = m_lastURL;
    snapshot.plan = CaptureFinalizationPlan(m_currentSessionKind);
    snapshot.cutShortByFullDisk = m_diskWatch->isFull();
    snapshot.soundCuts = m_narration->soundCuts();
    return snapshot;
}

// Finishing can take seconds (the movie drains, the narration is transcribed)
// and an end may come meanwhile (a signal, a logout, a lost X server): the stop
// line and meta.json's stoppedAt are on disk first, so the capture reads as
// stopped, not as one that ended while it was recording.
void CaptureCoordinator::writeStopFirst(const CaptureStopSnapshot &snapshot)
{
    // A full disk keeps back room for finishing: a sliver of it now for these lines.
    if (snapshot.cutShortByFullDisk)
        m_diskWatch->giveBack(stopRecordBytes);
    if (m_writer)
        m_writer->writeStopNow(snapshot.stopEvent());
    if (!snapshot.session)
        return;
    try {
        Session::writeMeta(*snapshot.session, false, snapshot.stoppedAt,
            snapshot.cutShortByFullDisk ? std::optional(SessionMeta::cutShortByFullDisk) : std::nullopt);
    } catch (const TandrelError &error) {
        TandrelLog::line(QStringLiteral("failed to mark the capture stopped: ") + error.description());
    }
}

void CaptureCoordinator::nameMovieSoundCut(CaptureStopSnapshot &snapshot)
{
    const std::optional<qint64> cutUs = m_sources.screen->soundCutAtStop();
    if (!cutUs)
        return;
    const QString cut = CaptureNarration::cutLine(
        QStringLiteral("video/") + QFileInfo(m_sources.screen->outputPath()).fileName(), *cutUs);
    if (snapshot.soundCuts.contains(cut))
        return;
    snapshot.soundCuts << cut;
    if (m_writer)
        m_writer->writeStopNow(snapshot.stopEvent());
}

void CaptureCoordinator::stopWithoutEventLoop(QDeadlineTimer deadline)
{
    if (!m_isRecording)
        return;
    CaptureStopSnapshot ownSnapshot;
    const bool finalizing = m_isStopping && m_finalizer;
    const bool stoppedHere = !m_isStopping;
    // A finalization under way has closed the narration already; the screen's stop answers twice.
    if (!m_isStopping) {
        // The record first, then the files: the finalizer's stages wait on the
        // event loop and never come, and anything that turns the event loop
        // (the sound server's input does as it is torn down) ends the process.
        ownSnapshot = endRecording();
        const CaptureStopSnapshot &snapshot = ownSnapshot;
        writeStopFirst(snapshot);
        const qint64 stoppedAtUs = snapshot.stoppedAt.toMSecsSinceEpoch() * 1000;
        m_sources.microphone->closeFileAtEnd(stoppedAtUs);
        m_sources.screen->endSoundAt(stoppedAtUs);
    }
    // The movie is finished on the recorder's own thread once told to, and
    // the wait ends the moment that thread says it is closed.
    const bool closed = m_sources.screen->closeWithoutEventLoop(deadline);
    if (closed)
        nameMovieSoundCut(finalizing ? m_finalizer->snapshot() : ownSnapshot);
    // No transcription comes now: the running or finishing note's line is due before the log closes.
    if (finalizing || stoppedHere)
        logOwedNoteLine(finalizing ? m_finalizer->snapshot() : ownSnapshot);
    if (m_writer)
        m_writer->close();
    TandrelLog::line(closed
            ? QStringLiteral("ending without the X server: the capture's files are closed")
            : QStringLiteral("ending without the X server: the recorders did not confirm in time"));
}

void CaptureCoordinator::logOwedNoteLine(const CaptureStopSnapshot &stopped)
{
    m_narration->logUntranscribedAtEnd(
        stopped.stoppedAtSeconds(), stopped.lastApp, stopped.lastWindow, stopped.lastURL);
}

void CaptureCoordinator::closeRecordUnfinished()
{
    if (!m_isStopping || !m_finalizer)
        return;
    logOwedNoteLine(m_finalizer->snapshot());
    if (m_writer)
        m_writer->close();
}

void CaptureCoordinator::stopForFullDisk()
{
    if (!m_isRecording || m_isStopping)
        return;
    TandrelLog::line(QStringLiteral("stopping the capture: the disk is full"));
    m_stopNotice = diskFullNotice;
    emit captureNoticeChanged();
    stop();
}

void CaptureCoordinator::finishStop()
{
    if (m_currentSession)
        TandrelLog::line(QStringLiteral("capture %1 finished").arg(m_currentSession->id));
    setCurrentSession(std::nullopt);
    setCurrentSessionKind(SessionKind::workflow);
    m_currentRecordingTarget = RecordingTarget::standalone();
    m_clickScreenshots->resetIndex();
    m_narration->resetCapture();
    setIsRecording(false);
    setIsStopping(false);
    setIsPrivacyMaskActive(false);
    m_sources.webPrivacyMask->setPrivacyMask(WebCompanionPrivacyMask::State::off);
    m_diskWatch->releaseHeadroom();
    if (!m_stopNotice.isEmpty()) {
        m_stopNotice.clear();
        emit captureNoticeChanged();
    }
    // The finalizer called us; let it unwind before it goes.
    if (m_finalizer)
        m_finalizer.release()->deleteLater();
    // Finishing freed the encoders, decoders and the narration's samples; give
    // the freed pages back so that the idle size returns to where it was.
    QTimer::singleShot(0, this, [] { ProcessHeap::releaseFreePages(); });
}

// ---- voice notes

void CaptureCoordinator::toggleVoiceNote()
{
    m_narration->toggleVoiceNote();
}

// ---- in-app browser evidence

void CaptureCoordinator::logWebPin(double ts, const QJsonObject &payload, WebPageSnapshotSource &page)
{
    m_browserEvidence->logWebPin(ts, payload, page);
}

void CaptureCoordinator::logWebEvent(Event::Kind kind, const QJsonObject &payload)
{
    m_browserEvidence->logWebEvent(kind, payload);
}

// ---- output failures and retries

void CaptureCoordinator::recordOutputFailure(const Session &session, SessionKind kind, const QString &message)
{
    setLastOutputFailure(CaptureOutputFailure { session, kind, message });
    setLastEventDescription(message);
}

void CaptureCoordinator::recordOutputFailure(
    const Session &session, SessionKind kind, const TandrelError &error)
{
    const QString name
        = kind == SessionKind::sop ? QStringLiteral("SOP draft") : QStringLiteral("Review Brief");
    recordOutputFailure(session, kind,
        QStringLiteral("Couldn't generate ") + name + QStringLiteral(": ") + error.description()
            + QStringLiteral(". Captured evidence was preserved; retry generation."));
    TandrelLog::line(QStringLiteral("capture output generation failed for ") + session.id
        + QStringLiteral(": ") + QString::fromUtf8(error.what()));
}

bool CaptureCoordinator::retrySOPGeneration(const Session &session)
{
    return m_documentRetry->retrySOPGeneration(session);
}

bool CaptureCoordinator::retryFeedbackGeneration(const Session &session)
{
    return m_documentRetry->retryFeedbackGeneration(session);
}

void CaptureCoordinator::clearLastCompletedRecording()
{
    setLastCompletedRecording(std::nullopt);
}

// ---- helpers

void CaptureCoordinator::appendEvent(Event event)
{
    if (m_writer)
        m_writer->append(std::move(event));
}

void CaptureCoordinator::setPrivacyMask(bool on)
{
    setIsPrivacyMaskActive(on);
    m_sources.webPrivacyMask->setPrivacyMask(
        on ? WebCompanionPrivacyMask::State::on : WebCompanionPrivacyMask::State::off);
}

#define TANDREL_SETTER(name, member, type, signal)                                                           \
    void CaptureCoordinator::name(type value)                                                                \
    {                                                                                                        \
        if (member == value)                                                                                 \
            return;                                                                                          \
        member = std::move(value);                                                                           \
        emit signal();                                                                                       \
    }

TANDREL_SETTER(setIsRecording, m_isRecording, bool, isRecordingChanged)
TANDREL_SETTER(setIsStopping, m_isStopping, bool, isStoppingChanged)
TANDREL_SETTER(setIsCountingDown, m_isCountingDown, bool, isCountingDownChanged)
TANDREL_SETTER(setIsTranscribingVoice, m_isTranscribingVoice, bool, isTranscribingVoiceChanged)
TANDREL_SETTER(setCurrentSession, m_currentSession, std::optional<Session>, currentSessionChanged)
TANDREL_SETTER(setCurrentSessionKind, m_currentSessionKind, SessionKind, currentSessionKindChanged)
TANDREL_SETTER(setSelectedSession, m_selectedSession, std::optional<Session>, selectedSessionChanged)
TANDREL_SETTER(setLastCompletedRecording, m_lastCompletedRecording, std::optional<CompletedRecording>,
    lastCompletedRecordingChanged)
TANDREL_SETTER(
    setLastOutputFailure, m_lastOutputFailure, std::optional<CaptureOutputFailure>, lastOutputFailureChanged)
TANDREL_SETTER(setLastBrowserEvidenceDrainWarning, m_lastBrowserEvidenceDrainWarning, std::optional<QString>,
    lastBrowserEvidenceDrainWarningChanged)
TANDREL_SETTER(setIsEnrichingBrief, m_isEnrichingBrief, bool, isEnrichingBriefChanged)
TANDREL_SETTER(setIsPrivacyMaskActive, m_isPrivacyMaskActive, bool, isPrivacyMaskActiveChanged)

#undef TANDREL_SETTER

void CaptureCoordinator::setCaptureNotice(const QString &text)
{
    if (m_captureNotice == text)
        return;
    m_captureNotice = text;
    emit captureNoticeChanged();
}

void CaptureCoordinator::setLastEventDescription(const QString &text)
{
    // Announced even when unchanged: each outcome is news to the status line.
    m_lastEventDescription = text;
    emit lastEventDescriptionChanged();
}

int CaptureCoordinator::captureClickIndex() const
{
    return m_clickScreenshots->index();
}
