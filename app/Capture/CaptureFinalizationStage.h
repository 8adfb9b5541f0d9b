#pragma once

// The stages of a capture's finalization, in the order they run.
enum class CaptureFinalizationStage {
    finishScreenRecording,
    finishNarration,
    finishClickScreenshots,
    drainBrowserEvidence,
    closeSessionEvidence,
    buildOutput,
    releasePrivacyMask,
};
