#pragma once

#include "Browser/BrowserCompanionMessage.h"
#include "Browser/BrowserCompanionResponse.h"
#include "Browser/BrowserEvidenceAdmission.h"
#include "Browser/CompanionFrameFootprint.h"

#include <QByteArray>

#include <cstdint>
#include <functional>
#include <optional>

struct BrowserFrameProcessingResult
{
    BrowserCompanionResponse response;
    std::optional<BrowserCompanionMessage> message;
    bool discardedAbandonedEvidence = false;
};

// Turns the body of one request frame into one answer: decodes it, picks the
// session and capture flag for the controller, and holds the frame's commit
// lease around the controller's writes. Never throws, never leaves a lease held.
class BrowserFrameProcessor
{
public:
    std::function<void()> willPersist;
    // The most one frame is charged by the socket loop that reads the frames
    // (CompanionFrameFootprint::largestChargeWithin its budget): a frame that
    // would cost more than its charge is refused.
    std::int64_t largestCharge
        = CompanionFrameFootprint::largestChargeWithin(CompanionFrameFootprint::kBudget);

    BrowserFrameProcessingResult process(QByteArray payload,
                                         const std::optional<BrowserEvidenceAdmission::FrameToken> &token,
                                         const std::optional<BrowserEvidenceSession> &fallbackSession,
                                         bool fallbackCaptureActive, bool privacyMaskActive,
                                         BrowserEvidenceAdmission &admission) const;
};
