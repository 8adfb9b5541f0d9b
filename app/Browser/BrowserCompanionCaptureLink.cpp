#include "Browser/BrowserCompanionCaptureLink.h"

#include "Browser/BrowserCompanionService.h"
#include "Browser/BrowserEventStore.h"

bool BrowserCompanionCaptureLink::isExtensionConnected() const
{
    return m_service.state().isConnected();
}

void BrowserCompanionCaptureLink::openEvidenceAdmission(const QString &sessionId, const QString &sessionFolder,
                                                        double uptimeSeconds)
{
    m_service.evidenceAdmission().open(BrowserEvidenceSession { sessionId, sessionFolder }, uptimeSeconds);
}

void BrowserCompanionCaptureLink::sealEvidenceAdmission(const QString &sessionId)
{
    m_service.evidenceAdmission().seal(sessionId);
}

int BrowserCompanionCaptureLink::outstandingWorkCount(const QString &sessionId) const
{
    return static_cast<int>(m_service.evidenceAdmission().outstandingWorkCount(sessionId));
}

void BrowserCompanionCaptureLink::publishAdmissionSnapshot(const std::optional<QDateTime> &activityAt)
{
    m_service.publishAdmissionSnapshot(activityAt);
}

QFuture<BrowserEvidenceDrainOutcome> BrowserCompanionCaptureLink::drainPendingEvidence(
    const QString &sessionId, BrowserEvidenceDrainPolicy policy, double pollIntervalSeconds)
{
    return m_service.drainPendingEvidence(sessionId, policy, pollIntervalSeconds);
}

void BrowserCompanionCaptureLink::writeBrowserMode(const QString &sessionFolder, BrowserMode mode)
{
    BrowserEventStore(sessionFolder).writeMode(mode);
}
