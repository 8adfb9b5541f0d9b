#pragma once

#include "Platform/BrowserCompanionServices.h"

class BrowserCompanionService;

// What a capture asks of the browser companion, served by the process's socket
// server: evidence admission, the drain at stop, the session's browser mode.
class BrowserCompanionCaptureLink : public BrowserCompanionServices
{
public:
    explicit BrowserCompanionCaptureLink(BrowserCompanionService &service) : m_service(service) { }

    bool isExtensionConnected() const override;
    void openEvidenceAdmission(const QString &sessionId, const QString &sessionFolder, double uptimeSeconds) override;
    void sealEvidenceAdmission(const QString &sessionId) override;
    int outstandingWorkCount(const QString &sessionId) const override;
    void publishAdmissionSnapshot(const std::optional<QDateTime> &activityAt) override;
    QFuture<BrowserEvidenceDrainOutcome> drainPendingEvidence(const QString &sessionId,
                                                              BrowserEvidenceDrainPolicy policy,
                                                              double pollIntervalSeconds) override;
    void writeBrowserMode(const QString &sessionFolder, BrowserMode mode) override;

private:
    BrowserCompanionService &m_service;
};
