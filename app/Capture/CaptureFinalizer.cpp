#include "Capture/CaptureFinalizer.h"

#include "Capture/CaptureCoordinator.h"
#include "Capture/CaptureStopRecord.h"
#include "Capture/CaptureDiskWatch.h"
#include "Capture/CaptureDocumentBuilderError.h"
#include "Capture/CaptureNarration.h"
#include "Capture/ClickScreenshotRecorder.h"
#include "Capture/FutureSteps.h"
#include "Capture/ScreenRecordingStarter.h"
#include "Core/RecordFile.h"
#include "Core/TandrelLog.h"
#include "Library/SessionMeta.h"

#include <QFileInfo>
#include <QMetaObject>
#include <QPointer>

namespace {

// The waits before the first stage and between stages return to the event loop.
template <typename T, typename Done> void afterFuture(const QFuture<T> &future, QObject *context, Done done)
{
    FutureSteps::whenFinished(future, context, [done = std::move(done)](const QFuture<T> &) { done(); });
}

QString stageName(CaptureFinalizationStage stage)
{
    switch (stage) {
    case CaptureFinalizationStage::finishScreenRecording:
        return QStringLiteral("finishScreenRecording");
    case CaptureFinalizationStage::finishNarration:
        return QStringLiteral("finishNarration");
    case CaptureFinalizationStage::finishClickScreenshots:
        return QStringLiteral("finishClickScreenshots");
    case CaptureFinalizationStage::drainBrowserEvidence:
        return QStringLiteral("drainBrowserEvidence");
    case CaptureFinalizationStage::closeSessionEvidence:
        return QStringLiteral("closeSessionEvidence");
    case CaptureFinalizationStage::buildOutput:
        return QStringLiteral("buildOutput");
    case CaptureFinalizationStage::releasePrivacyMask:
        return QStringLiteral("releasePrivacyMask");
    }
    return {};
}

} // namespace

CaptureFinalizer::CaptureFinalizer(CaptureCoordinator &coordinator, CaptureStopSnapshot snapshot)
    : m_coordinator(coordinator)
    , m_snapshot(std::move(snapshot))
    , m_stages(m_snapshot.plan.orderedStages())
{
}

void CaptureFinalizer::run()
{
    QMetaObject::invokeMethod(
        this, [this] { runStage(0); }, Qt::QueuedConnection);
}

void CaptureFinalizer::runStage(qsizetype position)
{
    if (position >= m_stages.size()) {
        m_coordinator.finishStop();
        return;
    }
    const CaptureFinalizationStage stage = m_stages.at(position);
    emit stageStarted(stage);
    emit m_coordinator.finalizationStageStarted(stage);
    m_completed.append(stage);
    QPointer<CaptureFinalizer> self(this);
    const auto next = [self, position] {
        if (self)
            QMetaObject::invokeMethod(
                self, [self, position] { self->runStage(position + 1); }, Qt::QueuedConnection);
    };
    // A stage that fails must not strand the capture: the remaining stages and
    // the reset still run.
    try {
        switch (stage) {
        case CaptureFinalizationStage::finishScreenRecording:
            finishScreenRecording(next);
            return;
        case CaptureFinalizationStage::finishNarration:
            finishNarration(next);
            return;
        case CaptureFinalizationStage::finishClickScreenshots:
            finishClickScreenshots(next);
            return;
        case CaptureFinalizationStage::drainBrowserEvidence:
            drainBrowserEvidence(next);
            return;
        case CaptureFinalizationStage::closeSessionEvidence:
            closeSessionEvidence();
            break;
        case CaptureFinalizationStage::buildOutput:
            buildOutput();
            break;
        case CaptureFinalizationStage::releasePrivacyMask:
            releasePrivacyMask();
            break;
        }
    } catch (const std::exception &error) {
        TandrelLog::line(QStringLiteral("capture finalization stage ") + stageName(stage)
            + QStringLiteral(" failed: ") + QString::fromUtf8(error.what()));
    }
    next();
}

void CaptureFinalizer::finishScreenRecording(const std::function<void()> &finished)
{
    CaptureCoordinator &c = m_coordinator;
    // The movie was the last to fill the disk; what finishing still writes
    // (the narration's size, its transcript, the stop line, meta.json) gets
    // the room held back for it.
    const auto done = [this, finished] {
        m_coordinator.m_diskWatch->releaseHeadroom();
        m_coordinator.nameMovieSoundCut(m_snapshot);
        finished();
    };
    const auto stopRecorder = [this, done] {
        CaptureCoordinator &c = m_coordinator;
        if (!c.m_sources.screen->isRecording()) {
            done();
            return;
        }
        c.setLastEventDescription(QStringLiteral("finishing screen recording..."));
        afterFuture(c.m_sources.screen->stop(), this, done);
    };
    if (const auto task = c.m_screenStart->task())
        afterFuture(*task, this, stopRecorder);
    else
        stopRecorder();
}

void CaptureFinalizer::finishNarration(const std::function<void()> &done)
{
    CaptureCoordinator &c = m_coordinator;
    CaptureNarration &narration = *c.m_narration;
    if (c.m_sources.microphone->isRecording()) {
        c.setLastEventDescription(QStringLiteral("finishing narration and transcribing..."));
        if (m_snapshot.plan.buildsNarrationSegments) {
            // Ended by the stop: recorded until the session's stop time.
            FutureSteps::whenFinished(
                narration.finishCaptureNarration(m_snapshot.lastApp, m_snapshot.lastWindow,
                    m_snapshot.lastURL, m_snapshot.stoppedAtSeconds()),
                this, [this, done](const QFuture<std::optional<VoiceRecordingResult>> &finished) {
                    m_coordinator.m_narration->setCaptureVoiceResult(
                        FutureSteps::valueOf(finished).value_or(std::nullopt));
                    done();
                });
        } else {
            afterFuture(narration.startFinishingVoiceNote(m_snapshot.lastApp, m_snapshot.lastWindow,
                            m_snapshot.lastURL, m_snapshot.stoppedAtSeconds()),
                this, done);
        }
        return;
    }
    if (const auto task = narration.voiceFinishTask()) {
        c.setLastEventDescription(QStringLiteral("finishing narration transcript..."));
        afterFuture(*task, this, done);
        return;
    }
    done();
}

void CaptureFinalizer::finishClickScreenshots(const std::function<void()> &done)
{
    CaptureCoordinator &c = m_coordinator;
    const QList<QFuture<void>> tasks = c.m_clickScreenshots->tasks();
    if (tasks.isEmpty()) {
        done();
        return;
    }
    c.setLastEventDescription(QStringLiteral("finishing click screenshots..."));
    waitForClickTasks(tasks, 0, done);
}

// Waits for each task in list order, then forgets them.
void CaptureFinalizer::waitForClickTasks(
    const QList<QFuture<void>> &tasks, qsizetype position, const std::function<void()> &done)
{
    if (position >= tasks.size()) {
        m_coordinator.m_clickScreenshots->clearTasks();
        done();
        return;
    }
    afterFuture(tasks.at(position), this,
        [this, tasks, position, done] { waitForClickTasks(tasks, position + 1, done); });
}

void CaptureFinalizer::drainBrowserEvidence(const std::function<void()> &done)
{
    CaptureCoordinator &c = m_coordinator;
    if (!m_snapshot.session) {
        done();
        return;
    }
    c.setLastEventDescription(QStringLiteral("finishing browser evidence..."));
    FutureSteps::whenFinished(c.m_sources.browserCompanion->drainPendingEvidence(
                                  m_snapshot.session->id, BrowserEvidenceDrainPolicy { 0.6, 2.0 }, 0.025),
        this, [this, done](const QFuture<BrowserEvidenceDrainOutcome> &drained) {
            CaptureCoordinator &c = m_coordinator;
            // A drain that broke down counts as an admission that was not there.
            const BrowserEvidenceDrainOutcome outcome
                = FutureSteps::valueOf(drained).value_or(BrowserEvidenceDrainOutcome::noActiveSession());
            m_drainOutcome = outcome;
            std::optional<QString> warning;
            bool incomplete = false;
            switch (outcome.kind) {
            case BrowserEvidenceDrainOutcome::Kind::timedOut:
                warning = QStringLiteral("Browser evidence timed out. ")
                    + QString::number(outcome.inFlightCount)
                    + QStringLiteral(
                        " incomplete frame(s) were discarded, the unhealthy companion connection was "
                        "closed, and partial browser evidence may be unavailable. Reconnect the "
                        "companion before the next capture.");
                incomplete = true;
                break;
            case BrowserEvidenceDrainOutcome::Kind::cancelled:
                warning = QStringLiteral("Browser evidence finalization was cancelled and discarded ")
                    + QString::number(outcome.inFlightCount) + QStringLiteral(" incomplete frame(s).");
                incomplete = true;
                break;
            case BrowserEvidenceDrainOutcome::Kind::noActiveSession:
                warning = QStringLiteral("Browser evidence admission was unavailable during finalization.");
                incomplete = true;
                break;
            case BrowserEvidenceDrainOutcome::Kind::drained:
            case BrowserEvidenceDrainOutcome::Kind::noCompanion:
                c.setLastBrowserEvidenceDrainWarning(std::nullopt);
                break;
            case BrowserEvidenceDrainOutcome::Kind::waiting:
                break;
            }
            if (incomplete) {
                c.setLastBrowserEvidenceDrainWarning(warning);
                c.setLastEventDescription(*warning);
                Event annotation;
                annotation.ts = QDateTime::currentMSecsSinceEpoch() / 1000.0;
                annotation.kind = Event::Kind::annotation;
                annotation.app = m_snapshot.lastApp;
                annotation.window = m_snapshot.lastWindow;
                annotation.url = m_snapshot.lastURL;
                annotation.note = *warning;
                annotation.meta = QMap<QString, QString> { { QStringLiteral("browserEvidenceDrain"),
                    QStringLiteral("incomplete") } };
                c.appendEvent(annotation);
            }
            done();
        });
}

void CaptureFinalizer::closeSessionEvidence()
{
    CaptureCoordinator &c = m_coordinator;
    if (c.m_writer) {
        // The stop line went in when the capture stopped; closing keeps it last
        // (or writes it, if the disk had no room for it then).
        c.m_writer->writeStopNow(m_snapshot.stopEvent());
        c.m_writer->close();
    }
    c.m_writer.reset();
    c.m_stopRecord->close();
    if (m_snapshot.session) {
        try {
            Session::writeMeta(*m_snapshot.session, true, m_snapshot.stoppedAt,
                m_snapshot.cutShortByFullDisk ? std::optional(SessionMeta::cutShortByFullDisk)
                                              : std::nullopt);
        } catch (const TandrelError &error) {
            // The earlier meta.json stays; the session still reaches the library.
            TandrelLog::line(QStringLiteral("failed to finalize meta.json: ") + error.description());
        }
    }
}

void CaptureFinalizer::buildOutput()
{
    CaptureCoordinator &c = m_coordinator;
    if (!m_snapshot.session)
        return;
    const Session &session = *m_snapshot.session;

    // Whatever the document does, the session is handed over below.
    try {
        if (m_snapshot.plan.buildsNarrationSegments) {
            const auto &result = c.m_narration->captureVoiceResult();
            const double startedAt = c.m_narration->narrationStartedAt().value_or(
                session.createdAt.toMSecsSinceEpoch() / 1000.0);
            c.m_documents->writeNarrationSegments(session,
                result ? result->timedSegments : QList<VoiceTranscriptionSegment> {}, startedAt,
                result ? result->transcript : QString());
        }
        switch (m_snapshot.plan.output) {
        case CaptureDocumentOutput::processDocument:
            try {
                RecordFile::writeText(session.filePath(QStringLiteral("process.md")),
                    c.m_documents->renderProcessDocument(session));
            } catch (const TandrelError &error) {
                TandrelLog::line(QStringLiteral("failed to write process.md: ") + error.description());
            }
            break;
        case CaptureDocumentOutput::feedbackDocument:
            buildFeedbackOutput(session);
            break;
        case CaptureDocumentOutput::sopDocument:
            buildSOPOutput(session);
            break;
        }
    } catch (const std::exception &error) {
        TandrelLog::line(QStringLiteral("capture output failed for ") + session.id + QStringLiteral(": ")
            + QString::fromUtf8(error.what()));
    }

    Session selected { session.id, session.createdAt, session.folder, m_snapshot.kind, std::nullopt };
    c.setSelectedSession(selected);
    c.setLastCompletedRecording(CompletedRecording::make(session, m_snapshot.target, m_snapshot.stoppedAt));
}

void CaptureFinalizer::buildFeedbackOutput(const Session &session)
{
    CaptureCoordinator &c = m_coordinator;
    const auto disposition = CaptureFinalizationPlan::outputDisposition(
        m_drainOutcome.value_or(BrowserEvidenceDrainOutcome::noActiveSession()));
    if (disposition == CaptureOutputDisposition::withhold) {
        c.recordOutputFailure(session, m_snapshot.kind,
            QStringLiteral("Couldn't generate the Review Brief because browser evidence "
                           "finalization was incomplete. Completed capture evidence was "
                           "preserved; retry generation."));
        return;
    }
    if (const std::optional<QString> notWritten = c.m_sources.reviewBriefs->build(session)) {
        c.recordOutputFailure(session, m_snapshot.kind, TandrelError(*notWritten));
        return;
    }
    if (!QFileInfo::exists(session.filePath(QStringLiteral("request.md")))) {
        c.recordOutputFailure(session, m_snapshot.kind,
            CaptureDocumentBuilderError(CaptureDocumentBuilderError::Code::missingFeedbackOutput));
        return;
    }
    c.setLastOutputFailure(std::nullopt);
    if (!m_snapshot.plan.enrichesFeedbackBrief)
        return;
    c.setIsEnrichingBrief(true);
    QPointer<CaptureCoordinator> coordinator(&c);
    c.m_sources.reviewBriefs->enrichBriefAsync(session,
        ReviewBriefBuilder::EnrichmentConfig { QStringLiteral("sonnet"), 90 },
        [coordinator, session](const BriefPassOutcome &outcome) {
            // The completion may come from any thread; the coordinator belongs to the main one.
            if (coordinator)
                QMetaObject::invokeMethod(
                    coordinator.data(),
                    [coordinator, session, outcome] {
                        if (!coordinator)
                            return;
                        // Both files were left as they were: the skeleton brief
                        // stands, and the screen says why the AI brief is not there.
                        if (outcome.notWritten) {
                            const QString message
                                = QStringLiteral(
                                      "The AI brief arrived but could not be written; request.md and "
                                      "context.json still hold the earlier brief: ")
                                + *outcome.notWritten;
                            coordinator->setLastEventDescription(message);
                            emit coordinator->briefNotWritten(session.id, message);
                        }
                        coordinator->setIsEnrichingBrief(false);
                    },
                    Qt::QueuedConnection);
        });
}

void CaptureFinalizer::buildSOPOutput(const Session &session)
{
    CaptureCoordinator &c = m_coordinator;
    const auto disposition = CaptureFinalizationPlan::outputDisposition(
        m_drainOutcome.value_or(BrowserEvidenceDrainOutcome::noActiveSession()));
    if (disposition == CaptureOutputDisposition::withhold) {
        c.recordOutputFailure(session, m_snapshot.kind,
            QStringLiteral("Couldn't generate the SOP because browser evidence finalization "
                           "was incomplete. Completed capture evidence was preserved; retry "
                           "generation."));
        return;
    }
    try {
        c.m_documents->makeSOPDraft(session);
        c.setLastOutputFailure(std::nullopt);
    } catch (const TandrelError &error) {
        c.recordOutputFailure(session, m_snapshot.kind, error);
    }
}

void CaptureFinalizer::releasePrivacyMask()
{
    m_coordinator.setPrivacyMask(false);
}
