#pragma once

#include "Platform/BrowserEvidenceDrainOutcome.h"
#include "Capture/CaptureFinalizationStage.h"
#include "Capture/CaptureStopSnapshot.h"

#include <QFuture>
#include <QList>
#include <QObject>

#include <optional>

class CaptureCoordinator;

// Runs one stop's finalization: the plan's stages one after another on the
// main thread, then the coordinator's reset. Never cancelled.
class CaptureFinalizer : public QObject
{
    Q_OBJECT

public:
    CaptureFinalizer(CaptureCoordinator &coordinator, CaptureStopSnapshot snapshot);

    void run();
    // The stages this finalization ran so far, in order.
    const QList<CaptureFinalizationStage> &completedStages() const { return m_completed; }
    // What this stop writes; an ending without the event loop completes it.
    CaptureStopSnapshot &snapshot() { return m_snapshot; }

signals:
    void stageStarted(CaptureFinalizationStage stage);

private:
    void runStage(qsizetype position);
    // Each stage finishes by calling done once (possibly later).
    void finishScreenRecording(const std::function<void()> &done);
    void finishNarration(const std::function<void()> &done);
    void finishClickScreenshots(const std::function<void()> &done);
    void waitForClickTasks(
        const QList<QFuture<void>> &tasks, qsizetype position, const std::function<void()> &done);
    void drainBrowserEvidence(const std::function<void()> &done);
    void closeSessionEvidence();
    void buildOutput();
    void buildFeedbackOutput(const Session &session);
    void buildSOPOutput(const Session &session);
    void releasePrivacyMask();

    CaptureCoordinator &m_coordinator;
    CaptureStopSnapshot m_snapshot;
    QList<CaptureFinalizationStage> m_stages;
    QList<CaptureFinalizationStage> m_completed;
    std::optional<BrowserEvidenceDrainOutcome> m_drainOutcome;
};
