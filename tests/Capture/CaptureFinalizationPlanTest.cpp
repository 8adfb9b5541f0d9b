#include "Capture/CaptureFinalizationPlan.h"
#include "Capture/CaptureOutputFailure.h"

#include <gtest/gtest.h>

using Stage = CaptureFinalizationStage;

TEST(CaptureFinalizationPlanTest, StagesAndFieldsByKind)
{
    struct Case
    {
        SessionKind kind;
        bool clicks, segments, enriches, drains;
        CaptureDocumentOutput output;
        QList<Stage> stages;
    };
    const Case cases[] = {
        { SessionKind::workflow, false, false, false, false, CaptureDocumentOutput::processDocument,
            { Stage::finishScreenRecording, Stage::finishNarration, Stage::closeSessionEvidence,
                Stage::buildOutput, Stage::releasePrivacyMask } },
        { SessionKind::feedback, true, true, true, true, CaptureDocumentOutput::feedbackDocument,
            { Stage::finishScreenRecording, Stage::finishNarration, Stage::finishClickScreenshots,
                Stage::drainBrowserEvidence, Stage::closeSessionEvidence, Stage::buildOutput,
                Stage::releasePrivacyMask } },
        { SessionKind::webFeedback, false, true, true, true, CaptureDocumentOutput::feedbackDocument,
            { Stage::finishScreenRecording, Stage::finishNarration, Stage::drainBrowserEvidence,
                Stage::closeSessionEvidence, Stage::buildOutput, Stage::releasePrivacyMask } },
        { SessionKind::sop, true, true, false, true, CaptureDocumentOutput::sopDocument,
            { Stage::finishScreenRecording, Stage::finishNarration, Stage::finishClickScreenshots,
                Stage::drainBrowserEvidence, Stage::closeSessionEvidence, Stage::buildOutput,
                Stage::releasePrivacyMask } },
    };
    for (const auto &c : cases) {
        const CaptureFinalizationPlan plan(c.kind);
        SCOPED_TRACE(rawValue(c.kind).toStdString());
        EXPECT_EQ(plan.waitsForClickScreenshots, c.clicks);
        EXPECT_EQ(plan.buildsNarrationSegments, c.segments);
        EXPECT_EQ(plan.enrichesFeedbackBrief, c.enriches);
        EXPECT_EQ(plan.drainsBrowserEvidence, c.drains);
        EXPECT_EQ(plan.output, c.output);
        EXPECT_EQ(plan.orderedStages(), c.stages);
    }
}

TEST(CaptureFinalizationPlanTest, OutputIsBuiltOnlyAfterACompleteDrain)
{
    using O = BrowserEvidenceDrainOutcome;
    const std::pair<O, CaptureOutputDisposition> cases[] = {
        { O::drained(), CaptureOutputDisposition::build },
        { O::noCompanion(), CaptureOutputDisposition::build },
        { O::timedOut(0), CaptureOutputDisposition::withhold },
        { O::timedOut(3), CaptureOutputDisposition::withhold },
        { O::cancelled(1), CaptureOutputDisposition::withhold },
        { O::waiting(), CaptureOutputDisposition::withhold },
        { O::noActiveSession(), CaptureOutputDisposition::withhold },
    };
    for (const auto &[outcome, disposition] : cases)
        EXPECT_EQ(CaptureFinalizationPlan::outputDisposition(outcome), disposition);
}

TEST(CaptureFinalizationPlanTest, DrainOutcomesCompareTheirCounts)
{
    EXPECT_EQ(BrowserEvidenceDrainOutcome::timedOut(3), BrowserEvidenceDrainOutcome::timedOut(3));
    EXPECT_NE(BrowserEvidenceDrainOutcome::timedOut(3), BrowserEvidenceDrainOutcome::timedOut(2));
    EXPECT_NE(BrowserEvidenceDrainOutcome::timedOut(1), BrowserEvidenceDrainOutcome::cancelled(1));
    EXPECT_EQ(BrowserEvidenceDrainOutcome::drained(), BrowserEvidenceDrainOutcome::drained());
}

TEST(CaptureFinalizationPlanTest, OutputFailureIdNamesSessionAndKind)
{
    Session session;
    session.id = QStringLiteral("20251211-093000-1a2b3c4d");
    EXPECT_EQ((CaptureOutputFailure { session, SessionKind::sop, QStringLiteral("x") }.id()),
        QStringLiteral("20251211-093000-1a2b3c4d-sop"));
    EXPECT_EQ((CaptureOutputFailure { session, SessionKind::webFeedback, QStringLiteral("x") }.id()),
        QStringLiteral("20251211-093000-1a2b3c4d-webFeedback"));
}
