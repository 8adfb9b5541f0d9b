#pragma once

#include "Platform/BrowserEvidenceDrainOutcome.h"
#include "Platform/BrowserEvidenceDrainPolicy.h"
#include "Platform/BrowserMode.h"

#include <QDateTime>
#include <QFuture>
#include <QString>

#include <optional>

// What a capture asks of the browser companion: evidence admission for its
// session, the connection state and the drain at stop. All calls on the main thread.
class BrowserCompanionServices
{
public:
    virtual ~BrowserCompanionServices() = default;

    // A browser extension is connected right now.
    virtual bool isExtensionConnected() const = 0;

    // Opens admission for the session (a new generation, nothing in flight,
    // not sealed, last activity = uptimeSeconds).
    virtual void openEvidenceAdmission(
        const QString &sessionId, const QString &sessionFolder, double uptimeSeconds)
        = 0;
    // Marks the admission sealed when it is open for this session.
    virtual void sealEvidenceAdmission(const QString &sessionId) = 0;
    // Pending plus committing frames of the session (0 for an unknown id).
    virtual int outstandingWorkCount(const QString &sessionId) const = 0;
    // Copies the admission's counters into the published ones; a date also
    // sets the last evidence activity.
    virtual void publishAdmissionSnapshot(const std::optional<QDateTime> &activityAt) = 0;
    // Resolves with the first outcome other than waiting.
    virtual QFuture<BrowserEvidenceDrainOutcome> drainPendingEvidence(
        const QString &sessionId, BrowserEvidenceDrainPolicy policy, double pollIntervalSeconds)
        = 0;

    // Writes <sessionFolder>/browser/mode.txt; throws the file error.
    virtual void writeBrowserMode(const QString &sessionFolder, BrowserMode mode) = 0;
};
