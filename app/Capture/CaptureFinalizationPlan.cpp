#include "Capture/CaptureFinalizationPlan.h"

CaptureFinalizationPlan::CaptureFinalizationPlan(SessionKind kind)
{
    switch (kind) {
    case SessionKind::workflow:
        output = CaptureDocumentOutput::processDocument;
        break;
    case SessionKind::feedback:
        waitsForClickScreenshots = true;
        buildsNarrationSegments = true;
        output = CaptureDocumentOutput::feedbackDocument;
        enrichesFeedbackBrief = true;
        drainsBrowserEvidence = true;
        break;
    case SessionKind::webFeedback:
        buildsNarrationSegments = true;
        output = CaptureDocumentOutput::feedbackDocument;
        enrichesFeedbackBrief = true;
        drainsBrowserEvidence = true;
        break;
    case SessionKind::sop:
        waitsForClickScreenshots = true;
        buildsNarrationSegments = true;
        output = CaptureDocumentOutput::sopDocument;
        drainsBrowserEvidence = true;
        break;
    }
}

QList<CaptureFinalizationStage> CaptureFinalizationPlan::orderedStages() const
{
    QList<CaptureFinalizationStage> stages { CaptureFinalizationStage::finishScreenRecording,
        CaptureFinalizationStage::finishNarration };
    if (waitsForClickScreenshots)
        stages.append(CaptureFinalizationStage::finishClickScreenshots);
    if (drainsBrowserEvidence)
        stages.append(CaptureFinalizationStage::drainBrowserEvidence);
    stages.append({ CaptureFinalizationStage::closeSessionEvidence, CaptureFinalizationStage::buildOutput,
        CaptureFinalizationStage::releasePrivacyMask });
    return stages;
}

CaptureOutputDisposition CaptureFinalizationPlan::outputDisposition(
    const BrowserEvidenceDrainOutcome &outcome)
{
    switch (outcome.kind) {
    case BrowserEvidenceDrainOutcome::Kind::drained:
    case BrowserEvidenceDrainOutcome::Kind::noCompanion:
        return CaptureOutputDisposition::build;
    case BrowserEvidenceDrainOutcome::Kind::timedOut:
    case BrowserEvidenceDrainOutcome::Kind::cancelled:
    case BrowserEvidenceDrainOutcome::Kind::waiting:
    case BrowserEvidenceDrainOutcome::Kind::noActiveSession:
        return CaptureOutputDisposition::withhold;
    }
    return CaptureOutputDisposition::withhold;
}
