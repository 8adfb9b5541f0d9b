#pragma once

#include "Library/RecordingTarget.h"
#include "Library/SessionKind.h"
#include "Platform/BrowserMode.h"

#include <functional>
#include <optional>

// Everything one start request carries from its entry point through the
// countdown to the session start.
struct CaptureStartRequest
{
    enum class Microphone { off, on };
    enum class Source { off, on };

    RecordingTarget target = RecordingTarget::standalone();
    SessionKind kind = SessionKind::workflow;
    Microphone microphoneInVideo = Microphone::off;
    Microphone continuousNarration = Microphone::off;
    Source screenRecording = Source::on;
    Source eventTap = Source::on;
    // The mode written to browser/mode.txt of a review brief; travels with its
    // own request so a later request can never change it.
    std::optional<BrowserMode> browserMode;
    // Run once right after a successful start.
    std::function<void()> afterStart;
};
