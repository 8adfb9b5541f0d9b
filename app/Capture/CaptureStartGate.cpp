#include "Capture/CaptureStartGate.h"

#include "Capture/CaptureCoordinator.h"
#include "Capture/CaptureNarration.h"
#include "Capture/FutureSteps.h"
#include "Platform/MicrophoneMissing.h"

#include <QPointer>

void CaptureStartGate::start(const RecordingTarget &target)
{
    CaptureStartRequest request;
    request.target = target;
    request.kind = SessionKind::workflow;
    startAfterCountdown(std::move(request));
}

void CaptureStartGate::startWithNarration(const RecordingTarget &target)
{
    CaptureCoordinator &c = m_coordinator;
    if (!c.isIdle())
        return;
    // Why, from the sound server as it is at the press: one that came after
    // Tandrel looked, or went, is named, not a permission.
    const auto missing = [&c] {
        return QStringLiteral("Record + Narration needs a microphone. ")
            + MicrophoneMissing::reason(c.m_sources.microphone->soundServerNow());
    };
    // Refused: said where the person is, not only in the capture's status, which shows while one runs.
    const auto refuse = [&c](const QString &why) {
        c.setLastEventDescription(why);
        emit c.startFailed(why);
    };
    switch (c.m_sources.microphone->authorizationStatus()) {
    case MicrophoneAuthorization::authorized:
        // A list of inputs can outlive the server that offered them: nothing records from it.
        if (c.m_sources.microphone->soundServerNow() != SoundServerState::running) {
            refuse(missing());
            return;
        }
        startNarratedWorkflow(target);
        return;
    case MicrophoneAuthorization::denied:
    case MicrophoneAuthorization::restricted:
        refuse(missing());
        return;
    case MicrophoneAuthorization::notDetermined: {
        c.setLastEventDescription(QStringLiteral("requesting microphone permission..."));
        FutureSteps::whenFinished(
            c.m_sources.microphone->requestMic(), &c, [this, target, missing, refuse](const QFuture<bool> &answer) {
                if (FutureSteps::valueOf(answer).value_or(false))
                    startNarratedWorkflow(target);
                else
                    refuse(missing());
            });
        return;
    }
    case MicrophoneAuthorization::unknown: {
        const QString unknown
            = QStringLiteral("microphone permission status is unknown; open Permissions from the toolbar");
        c.setLastEventDescription(unknown);
        emit c.startFailed(unknown);
        return;
    }
    }
}

void CaptureStartGate::startNarratedWorkflow(const RecordingTarget &target)
{
    CaptureStartRequest request;
    request.target = target;
    request.kind = SessionKind::workflow;
    request.microphoneInVideo = CaptureStartRequest::Microphone::on;
    QPointer<CaptureCoordinator> self(&m_coordinator);
    request.afterStart = [self] {
        if (self)
            self->m_narration->startAskedNarration();
    };
    startAfterCountdown(std::move(request));
}

CaptureStartRequest CaptureStartGate::genericRequest(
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

void CaptureStartGate::reportStartedWithoutNarration(SessionKind kind)
{
    CaptureCoordinator &c = m_coordinator;
    switch (kind) {
    case SessionKind::webFeedback:
        c.setLastEventDescription(
            QStringLiteral("browser capture armed; capture pins with the Chrome companion"));
        break;
    case SessionKind::sop:
        c.setLastEventDescription(QStringLiteral("SOP capture started without narration"));
        break;
    case SessionKind::workflow:
    case SessionKind::feedback:
        c.setLastEventDescription(QStringLiteral("Review Brief capture started without narration"));
        break;
    }
}

void CaptureStartGate::startCaptureGeneric(SessionKind kind, std::optional<BrowserMode> defaultBrowserMode)
{
    CaptureCoordinator &c = m_coordinator;
    // A pending countdown refuses too, so its capture keeps the browser mode it was asked with.
    if (!c.isIdle())
        return;
    switch (c.m_sources.microphone->authorizationStatus()) {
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
        c.setLastEventDescription(QStringLiteral("requesting microphone permission..."));
        FutureSteps::whenFinished(c.m_sources.microphone->requestMic(), &c,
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

bool CaptureStartGate::startAfterCountdown(CaptureStartRequest request)
{
    CaptureCoordinator &c = m_coordinator;
    if (!c.isIdle())
        return false;
    c.m_pendingDefaultBrowserMode = request.browserMode;
    c.setIsCountingDown(true);
    const quint64 generation = ++m_pendingStartGeneration;
    m_hasPendingStart = true;
    FutureSteps::whenFinished(c.m_sources.countdown->run(3), &c,
        [this, generation, request = std::move(request)](const QFuture<RecordingCountdownResult> &countdown) {
            CaptureCoordinator &c = m_coordinator;
            // Cancelled meanwhile (or replaced): start nothing, change nothing.
            if (!m_hasPendingStart || generation != m_pendingStartGeneration)
                return;
            c.setIsCountingDown(false);
            m_hasPendingStart = false;
            const auto result = FutureSteps::valueOf(countdown).value_or(RecordingCountdownResult::cancelled);
            if (result == RecordingCountdownResult::cancelled) {
                c.setLastEventDescription(QStringLiteral("recording cancelled"));
                return;
            }
            c.performStart(request);
            if (c.m_isRecording && request.afterStart)
                request.afterStart();
        });
    return true;
}

void CaptureStartGate::cancelPendingStart()
{
    m_hasPendingStart = false;
    ++m_pendingStartGeneration;
    m_coordinator.setIsCountingDown(false);
}
