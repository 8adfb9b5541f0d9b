#pragma once

#include "Documents/ReviewBriefBuilder.h"

// The capture coordinator's review-brief builder: FeedbackDocBuilder and its
// AI brief pass.
class FeedbackReviewBriefBuilder final : public ReviewBriefBuilder
{
public:
    std::optional<QString> build(const Session &session) override;
    void enrichBriefAsync(const Session &session, const EnrichmentConfig &config,
        std::function<void(const BriefPassOutcome &)> completion) override;
};
