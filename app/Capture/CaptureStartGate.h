#pragma once

#include "Capture/CaptureStartRequest.h"
#include "Library/RecordingTarget.h"
#include "Library/Session.h"
#include "Platform/BrowserMode.h"

#include <QtGlobal>

#include <optional>

class CaptureCoordinator;

// The way into a capture: the microphone question where narration is asked
// for, then the countdown. A countdown that is cancelled or replaced starts
// nothing; one that runs out hands its request to the coordinator.
class CaptureStartGate
{
public:
    explicit CaptureStartGate(CaptureCoordinator &coordinator)
        : m_coordinator(coordinator)
    {
    }

    void start(const RecordingTarget &target);
    void startWithNarration(const RecordingTarget &target);
    void startCaptureGeneric(SessionKind kind, std::optional<BrowserMode> defaultBrowserMode);
    void cancelPendingStart();

private:
    // The countdown start; false when refused because the coordinator is busy.
    bool startAfterCountdown(CaptureStartRequest request);
    void startNarratedWorkflow(const RecordingTarget &target);
    CaptureStartRequest genericRequest(
        SessionKind kind, std::optional<BrowserMode> mode, CaptureStartRequest::Microphone narration) const;
    void reportStartedWithoutNarration(SessionKind kind);

    CaptureCoordinator &m_coordinator;
    // The pending countdown start: its number, so a cancelled or replaced one starts nothing.
    quint64 m_pendingStartGeneration = 0;
    bool m_hasPendingStart = false;
};
