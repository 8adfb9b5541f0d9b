#include "Capture/CaptureDocumentRetry.h"

#include "Capture/CaptureCoordinator.h"
#include "Capture/CaptureDocumentBuilder.h"

#include <QFileInfo>

bool CaptureDocumentRetry::refuseWhileEvidenceOutstanding(const Session &session, SessionKind kind)
{
    CaptureCoordinator &c = m_coordinator;
    const int outstanding = c.m_sources.browserCompanion->outstandingWorkCount(session.id);
    if (outstanding == 0)
        return false;
    c.recordOutputFailure(session, kind,
        QStringLiteral("Browser evidence is still finishing (%1 frame(s)). Wait a moment and retry.")
            .arg(outstanding));
    return true;
}

void CaptureDocumentRetry::reportGenerated(const QString &description)
{
    CaptureCoordinator &c = m_coordinator;
    c.setLastOutputFailure(std::nullopt);
    c.setLastBrowserEvidenceDrainWarning(std::nullopt);
    c.setLastEventDescription(description);
}

bool CaptureDocumentRetry::retrySOPGeneration(const Session &session)
{
    if (refuseWhileEvidenceOutstanding(session, SessionKind::sop))
        return false;
    try {
        m_coordinator.m_documents->makeSOPDraft(session);
    } catch (const TandrelError &error) {
        m_coordinator.recordOutputFailure(session, SessionKind::sop, error);
        return false;
    }
    reportGenerated(QStringLiteral("SOP draft generated"));
    return true;
}

bool CaptureDocumentRetry::retryFeedbackGeneration(const Session &session)
{
    if (refuseWhileEvidenceOutstanding(session, session.kind))
        return false;
    // An existing request.md is kept and nothing is built: that is not reported
    // as a generated brief (the screen says why it cannot show the file).
    if (QFileInfo::exists(session.filePath(QStringLiteral("request.md"))))
        return false;
    try {
        CaptureDocumentBuilder::generateFeedback(session, *m_coordinator.m_sources.reviewBriefs);
    } catch (const TandrelError &error) {
        m_coordinator.recordOutputFailure(session, session.kind, error);
        return false;
    }
    reportGenerated(QStringLiteral("Review Brief generated"));
    return true;
}
