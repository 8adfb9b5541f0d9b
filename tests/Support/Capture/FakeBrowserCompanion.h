#pragma once

#include "Core/RecordFile.h"
#include "Platform/BrowserCompanionServices.h"

#include <QDir>
#include <QStringList>

namespace tandrel::test {

// The browser companion as the capture sees it, with scripted answers.
class FakeBrowserCompanion final : public BrowserCompanionServices
{
public:
    bool connected = false;
    int outstanding = 0;
    BrowserEvidenceDrainOutcome drainOutcome = BrowserEvidenceDrainOutcome::noCompanion();
    QStringList calls;

    bool isExtensionConnected() const override { return connected; }
    void openEvidenceAdmission(const QString &sessionId, const QString &, double) override
    {
        calls << QStringLiteral("open ") + sessionId;
    }
    void sealEvidenceAdmission(const QString &sessionId) override
    {
        calls << QStringLiteral("seal ") + sessionId;
    }
    int outstandingWorkCount(const QString &) const override { return outstanding; }
    void publishAdmissionSnapshot(const std::optional<QDateTime> &activityAt) override
    {
        calls << (activityAt ? QStringLiteral("publish at") : QStringLiteral("publish"));
    }
    QFuture<BrowserEvidenceDrainOutcome> drainPendingEvidence(
        const QString &sessionId, BrowserEvidenceDrainPolicy policy, double pollInterval) override
    {
        calls << QStringLiteral("drain %1 %2 %3 %4")
                     .arg(sessionId)
                     .arg(policy.quietPeriodSeconds)
                     .arg(policy.timeoutSeconds)
                     .arg(pollInterval);
        return QtFuture::makeReadyFuture(drainOutcome);
    }
    void writeBrowserMode(const QString &sessionFolder, BrowserMode mode) override
    {
        QDir().mkpath(sessionFolder + QStringLiteral("/browser"));
        RecordFile::writeText(
            sessionFolder + QStringLiteral("/browser/mode.txt"), BrowserModes::rawValue(mode));
    }
};

} // namespace tandrel::test
