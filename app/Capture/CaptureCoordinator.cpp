#include "Capture/CaptureCoordinator.h"

#include "Capture/BrowserEvidenceLogger.h"
#include "Capture/BuiltInSessionDocumentBuilders.h"
#include "Capture/CaptureDocumentBuilder.h"
#include "Capture/CaptureFinalizer.h"
#include "Capture/CaptureNarration.h"
#include "Capture/CaptureSourcesFactory.h"
#include "Capture/ClickScreenshotRecorder.h"
#include "Capture/FutureSteps.h"
#include "Capture/KeysHiddenNotice.h"
#include "Capture/ScreenRecordingStarter.h"
#include "Platform/ProcessHeap.h"
#include "Platform/Redactor.h"
#include "Session/PathComponent.h"
#include "Session/SessionStore.h"
#include "Session/TandrelLog.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QTimer>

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

QString truncatedCoordinate(double value)
{
    return QString::number(static_cast<qint64>(value));
}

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

    // Views bound to the coordinator redraw when a recorder's state changes.
    connect(m_sources.microphone.get(), &MicrophoneInput::isRecordingChanged, this,
        &CaptureCoordinator::voiceStateChanged, Qt::QueuedConnection);
    for (auto signal : { &ScreenCaptureSource::isRecordingChanged, &ScreenCaptureSource::outputPathChanged,
             &ScreenCaptureSource::lastErrorChanged })
        connect(m_sources.screen.get(), signal, this, &CaptureCoordinator::screenStateChanged,
            Qt::QueuedConnection);

    // Direct: the focus snapshot is taken while the press is still the latest input.
    connect(m_sources.input.get(), &InputEventSource::inputCaptured, this, &CaptureCoordinator::handleInput,
        Qt::DirectConnection);
    connect(m_sources.activeApp.get(), &ActiveAppObserver::applicationActivated, this,
        [this](const ActivatedApplication &application) {
            if (m_workspaceRunning && !application.isThisProcess)
                handleAppSwitch(application.name);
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
    CaptureStartRequest request;
    request.target = target;
    request.kind = SessionKind::workflow;
    startAfterCountdown(std::move(request));
}

void CaptureCoordinator::startWithNarration(const RecordingTarget &target)
{
    if (!isIdle())
        return;
    const QString denied
        = QStringLiteral("Record + Narration needs Microphone permission; open Permissions from the toolbar");
    switch (m_sources.microphone->authorizationStatus()) {
    case MicrophoneAuthorization::authorized:
        startNarratedWorkflow(target);
        return;
    case MicrophoneAuthorization::denied:
    case MicrophoneAuthorization::restricted:
        setLastEventDescription(denied);
        return;
    case MicrophoneAuthorization::notDetermined: {
        setLastEventDescription(QStringLiteral("requesting microphone permission..."));
        FutureSteps::whenFinished(
            m_sources.microphone->requestMic(), this, [this, target, denied](const QFuture<bool> &answer) {
                if (FutureSteps::valueOf(answer).value_or(false))
                    startNarratedWorkflow(target);
                else
                    setLastEventDescription(denied);
            });
        return;
    }
    case MicrophoneAuthorization::unknown:
        setLastEventDescription(
            QStringLiteral("microphone permission status is unknown; open Permissions from the toolbar"));
        return;
    }
}

void CaptureCoordinator::startNarratedWorkflow(const RecordingTarget &target)
{
    CaptureStartRequest request;
    request.target = target;
    request.kind = SessionKind::workflow;
    request.microphoneInVideo = CaptureStartRequest::Microphone::on;
    QPointer<CaptureCoordinator> self(this);
    request.afterStart = [self] {
        if (self)
            self->toggleVoiceNote();
    };
    startAfterCountdown(std::move(request));
}

CaptureStartRequest CaptureCoordinator::genericRequest(
    SessionKind kind, std::optional<BrowserMode> mode, CaptureStartRequest::Microphone narration) const
{
    CaptureStartRequest request;
    request.target = RecordingTarget::standalone();
    request.kind = kind;
    request.microphoneInVideo = narration;
    request.continuousNarration = narration;
    const auto sources = kind == SessionKind::webFeedback ? CaptureStartRequest::Source::off
                                                          : CaptureStartRequest::Source::on;
    request.screenRecording = sources;
    request.eventTap = sources;
    request.browserMode = mode;
    return request;
}

void CaptureCoordinator::reportStartedWithoutNarration(SessionKind kind)
{
    switch (kind) {
    case SessionKind::webFeedback:
        setLastEventDescription(
            QStringLiteral("browser capture armed; capture pins with the Chrome companion"));
        break;
    case SessionKind::sop:
        setLastEventDescription(QStringLiteral("SOP capture started without narration"));
        break;
    case SessionKind::workflow:
    case SessionKind::feedback:
        setLastEventDescription(QStringLiteral("Review Brief capture started without narration"));
        break;
    }
}

void CaptureCoordinator::startCaptureGeneric(SessionKind kind, std::optional<BrowserMode> defaultBrowserMode)
{
    // A pending countdown refuses too, so its capture keeps the browser mode it was asked with.
    if (!isIdle())
        return;
    switch (m_sources.microphone->authorizationStatus()) {
    case MicrophoneAuthorization::authorized:
        startAfterCountdown(genericRequest(kind, defaultBrowserMode, CaptureStartRequest::Microphone::on));
        return;
    case MicrophoneAuthorization::denied:
    case MicrophoneAuthorization::restricted:
    case MicrophoneAuthorization::unknown:
        if (startAfterCountdown(
                genericRequest(kind, defaultBrowserMode, CaptureStartRequest::Microphone::off)))
            reportStartedWithoutNarration(kind);
        return;
    case MicrophoneAuthorization::notDetermined:
        setLastEventDescription(QStringLiteral("requesting microphone permission..."));
        FutureSteps::whenFinished(m_sources.microphone->requestMic(), this,
            [this, kind, defaultBrowserMode](const QFuture<bool> &answer) {
                const bool granted = FutureSteps::valueOf(answer).value_or(false);
                const auto narration
                    = granted ? CaptureStartRequest::Microphone::on : CaptureStartRequest::Microphone::off;
                if (startAfterCountdown(genericRequest(kind, defaultBrowserMode, narration)) && !granted)
                    reportStartedWithoutNarration(kind);
            });
        return;
    }
}

bool CaptureCoordinator::startAfterCountdown(CaptureStartRequest request)
{
    if (!isIdle())
        return false;
    m_pendingDefaultBrowserMode = request.browserMode;
    setIsCountingDown(true);
    const quint64 generation = ++m_pendingStartGeneration;
    m_hasPendingStart = true;
    FutureSteps::whenFinished(m_sources.countdown->run(3), this,
        [this, generation, request = std::move(request)](const QFuture<RecordingCountdownResult> &countdown) {
            // Cancelled meanwhile (or replaced): start nothing, change nothing.
            if (!m_hasPendingStart || generation != m_pendingStartGeneration)
                return;
            setIsCountingDown(false);
            m_hasPendingStart = false;
            const auto result = FutureSteps::valueOf(countdown).value_or(RecordingCountdownResult::cancelled);
            if (result == RecordingCountdownResult::cancelled) {
                setLastEventDescription(QStringLiteral("recording cancelled"));
                return;
            }
            performStart(request);
            if (m_isRecording && request.afterStart)
                request.afterStart();
        });
    return true;
}

void CaptureCoordinator::cancelPendingStart()
{
    m_hasPendingStart = false;
    ++m_pendingStartGeneration;
    setIsCountingDown(false);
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
    m_currentRecordingTarget = request.target;
    setCurrentSessionKind(request.kind);
    m_clickScreenshots->reset();
    m_narration->resetCapture();
    m_keysHiddenAnnounced.clear();
    setCaptureNotice(QString());

    if (request.kind != SessionKind::workflow) {
        setLastOutputFailure(std::nullopt);
        setLastBrowserEvidenceDrainWarning(std::nullopt);
    }

    Event startEvent;
    startEvent.ts = nowSeconds();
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
        handleAppSwitch(front.name);

    if (request.screenRecording == CaptureStartRequest::Source::on)
        m_screenStart->start(session,
            request.microphoneInVideo == CaptureStartRequest::Microphone::on
                ? ScreenCaptureSource::MicrophoneAudio::included
                : ScreenCaptureSource::MicrophoneAudio::excluded);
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

    m_sources.browserCompanion->sealEvidenceAdmission(session.id);
    m_sources.browserCompanion->publishAdmissionSnapshot(std::nullopt);
    setPrivacyMask(false);
    m_sources.microphone->cancel();
    if (m_writer) {
        m_writer->close();
        m_writer.reset();
    }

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
    setIsStopping(true);
    if (m_eventTapRunning) {
        m_sources.input->stop();
        m_eventTapRunning = false;
    }
    if (m_workspaceRunning) {
        m_sources.activeApp->stop();
        m_workspaceRunning = false;
    }

    CaptureStopSnapshot snapshot;
    snapshot.session = m_currentSession;
    snapshot.stoppedAt = QDateTime::currentDateTimeUtc();
    snapshot.kind = m_currentSessionKind;
    snapshot.target = m_currentRecordingTarget;
    snapshot.lastApp = m_lastApp;
    snapshot.lastWindow = m_lastWindow;
    snapshot.lastURL = m_lastURL;
    snapshot.plan = CaptureFinalizationPlan(m_currentSessionKind);

    m_finalizer = std::make_unique<CaptureFinalizer>(*this, std::move(snapshot));
    m_finalizer->run();
}

void CaptureCoordinator::finishStop()
{
    setCurrentSession(std::nullopt);
    setCurrentSessionKind(SessionKind::workflow);
    m_currentRecordingTarget = RecordingTarget::standalone();
    m_clickScreenshots->resetIndex();
    m_narration->resetCapture();
    setIsRecording(false);
    setIsStopping(false);
    setIsPrivacyMaskActive(false);
    m_sources.webPrivacyMask->setPrivacyMask(WebCompanionPrivacyMask::State::off);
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

// ---- input and application switches

void CaptureCoordinator::handleInput(const CapturedInput &input)
{
    // Presses on Tandrel's own windows (the recording bar, the countdown, the
    // main window) are not steps of the recorded work; the hot key still is.
    if (input.onOwnWindow) {
        if (input.kind == CapturedInput::Kind::hotkey)
            toggleVoiceNote();
        return;
    }
    // The context is the focus the source read with the press; without one,
    // the focus now, read before any later input is handled.
    const std::optional<FocusSnapshot> atHandling
        = input.focusAtEvent && input.kind != CapturedInput::Kind::key
        ? std::nullopt
        : std::optional(m_sources.focus->snapshot());
    const FocusSnapshot focus = input.focusAtEvent ? *input.focusAtEvent : *atHandling;
    m_lastApp = focus.app;
    if (focus.window)
        m_lastWindow = focus.window;
    if (focus.url)
        m_lastURL = focus.url;

    std::optional<Event::AXSnapshot> ax;
    if (focus.ax)
        ax = Event::AXSnapshot { focus.ax->role, focus.ax->label, focus.ax->isSecure };
    const QString appText = focus.app.value_or(QStringLiteral("?"));

    switch (input.kind) {
    case CapturedInput::Kind::click: {
        const double ts = nowSeconds();
        Event event;
        event.ts = ts;
        event.kind = Event::Kind::click;
        event.app = focus.app;
        event.window = focus.window;
        event.url = focus.url;
        event.x = input.x;
        event.y = input.y;
        event.button = input.button;
        event.ax = ax;
        appendEvent(event);
        const QString where = focus.ax && focus.ax->label
            ? *focus.ax->label
            : QStringLiteral("(%1, %2)").arg(truncatedCoordinate(input.x), truncatedCoordinate(input.y));
        setLastEventDescription(QStringLiteral("click ") + where + QStringLiteral(" in ") + appText);
        if ((m_currentSessionKind == SessionKind::feedback || m_currentSessionKind == SessionKind::sop)
            && m_currentSession)
            m_clickScreenshots->capture(
                *m_currentSession, ts, QPointF(input.x, input.y), focus.app, focus.window, focus.url);
        return;
    }
    case CapturedInput::Kind::key: {
        // Hidden when the focus at the press or at handling says so: a key is
        // never logged by name because the focus moved on in between.
        const QString name = Redactor::loggedKeyName(input, *atHandling);
        const auto reason
            = name == Redactor::marker ? Redactor::redactionReason(input, *atHandling) : std::nullopt;
        Event event;
        event.ts = nowSeconds();
        event.kind = Event::Kind::key;
        event.app = focus.app;
        event.window = focus.window;
        event.url = focus.url;
        event.key = name;
        event.ax = ax;
        if (reason)
            KeyRedactionReasons::record(event, *reason);
        appendEvent(event);
        // The bar says why keys are not recorded for as long as they are not;
        // the status line tells it once per application and reason.
        const auto notice = reason ? KeysHiddenNotice::text(*reason, focus) : std::nullopt;
        setCaptureNotice(notice.value_or(QString()));
        if (notice && !m_keysHiddenAnnounced.contains(*notice)) {
            m_keysHiddenAnnounced.insert(*notice);
            setLastEventDescription(*notice);
            return;
        }
        setLastEventDescription(QStringLiteral("key ") + name + QStringLiteral(" in ") + appText);
        return;
    }
    case CapturedInput::Kind::hotkey:
        toggleVoiceNote();
        return;
    }
}

void CaptureCoordinator::handleAppSwitch(const std::optional<QString> &app)
{
    if (!m_isRecording)
        return;
    if (app == m_lastApp)
        return;
    m_lastApp = app;
    setCaptureNotice(QString());
    Event event;
    event.ts = nowSeconds();
    event.kind = Event::Kind::appSwitch;
    event.app = app;
    appendEvent(event);
    setLastEventDescription(QStringLiteral("switched to ") + app.value_or(QStringLiteral("?")));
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

bool CaptureCoordinator::refuseRetryWhileEvidenceOutstanding(const Session &session, SessionKind kind)
{
    const int outstanding = m_sources.browserCompanion->outstandingWorkCount(session.id);
    if (outstanding == 0)
        return false;
    recordOutputFailure(session, kind,
        QStringLiteral("Browser evidence is still finishing (%1 frame(s)). Wait a moment and retry.")
            .arg(outstanding));
    return true;
}

bool CaptureCoordinator::retrySOPGeneration(const Session &session)
{
    if (refuseRetryWhileEvidenceOutstanding(session, SessionKind::sop))
        return false;
    try {
        m_documents->makeSOPDraft(session);
    } catch (const TandrelError &error) {
        recordOutputFailure(session, SessionKind::sop, error);
        return false;
    }
    setLastOutputFailure(std::nullopt);
    setLastBrowserEvidenceDrainWarning(std::nullopt);
    setLastEventDescription(QStringLiteral("SOP draft generated"));
    return true;
}

bool CaptureCoordinator::retryFeedbackGeneration(const Session &session)
{
    if (refuseRetryWhileEvidenceOutstanding(session, session.kind))
        return false;
    // An existing request.md is kept and nothing is built: that is not reported
    // as a generated brief (the screen says why it cannot show the file).
    if (QFileInfo::exists(session.filePath(QStringLiteral("request.md"))))
        return false;
    try {
        CaptureDocumentBuilder::generateFeedback(session, *m_sources.reviewBriefs);
    } catch (const TandrelError &error) {
        recordOutputFailure(session, session.kind, error);
        return false;
    }
    setLastOutputFailure(std::nullopt);
    setLastBrowserEvidenceDrainWarning(std::nullopt);
    setLastEventDescription(QStringLiteral("Review Brief generated"));
    return true;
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
