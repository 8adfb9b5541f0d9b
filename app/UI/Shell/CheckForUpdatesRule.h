#pragma once

#include "UI/Shell/CaptureStatus.h"

// When "Check for Updates…" can be chosen: the updater can check or has a
// start-up error to report, and no capture step or transfer is running.
namespace CheckForUpdatesRule {

inline bool isEnabled(
    bool canCheckForUpdates, bool hasStartupError, const CaptureStatus &capture, bool transferBusy)
{
    if (!canCheckForUpdates && !hasStartupError)
        return false;
    return !capture.isCountingDown && !capture.isRecording && !capture.isStopping
        && !capture.isTranscribingVoice && !capture.isEnrichingBrief && !transferBusy;
}

} // namespace CheckForUpdatesRule
