#pragma once

#include "Documents/ReviewBriefBuilder.h"

// The capture coordinator's review-brief builder: FeedbackDocBuilder and its
// AI brief pass.
class FeedbackReviewBriefBuilder final : public ReviewBriefBuilder
{
public:
    void build(const Session &session) override;
    void enrichBriefAsync(const Session &session, const EnrichmentConfig &config,
        std::function<void(bool)> completion) override;
};
