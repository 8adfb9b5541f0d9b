#pragma once

#include "Library/Session.h"
#include "Library/SessionKind.h"

#include <optional>

// The capture coordinator's state as the shell's menus, buttons and floating
// bar read it, taken in one main-thread step so a view never mixes two states.
struct CaptureStatus
{
    bool isCountingDown = false;
    bool isRecording = false;
    bool isStopping = false;
    bool isTranscribingVoice = false;
    bool isEnrichingBrief = false;
    // The coordinator's microphone and screen recorders.
    bool isVoiceRecording = false;
    bool isScreenRecording = false;
    SessionKind currentSessionKind = SessionKind::workflow;
    std::optional<Session> currentSession;
    // The coordinator's last event description; while finishing, its progress.
    QString statusLine;
    // What the user should know while recording (keys not recorded, and why).
    QString captureNotice;
    // Why the capture stopped by itself (the disk filled), until it has finished.
    QString stopNotice;
};
