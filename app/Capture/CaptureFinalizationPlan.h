#pragma once

#include "Capture/CaptureDocumentOutput.h"
#include "Capture/CaptureFinalizationStage.h"
#include "Capture/CaptureOutputDisposition.h"
#include "Library/SessionKind.h"
#include "Platform/BrowserEvidenceDrainOutcome.h"

#include <QList>

// What the stop of a capture of one kind does, decided by the kind alone.
struct CaptureFinalizationPlan
{
    bool waitsForClickScreenshots = false;
    // A running microphone recording is continuous narration (not a voice
    // note), and narration/segments.json is written.
    bool buildsNarrationSegments = false;
    CaptureDocumentOutput output = CaptureDocumentOutput::processDocument;
    bool enrichesFeedbackBrief = false;
    bool drainsBrowserEvidence = false;

    explicit CaptureFinalizationPlan(SessionKind kind);

    QList<CaptureFinalizationStage> orderedStages() const;
    static CaptureOutputDisposition outputDisposition(const BrowserEvidenceDrainOutcome &outcome);
};
