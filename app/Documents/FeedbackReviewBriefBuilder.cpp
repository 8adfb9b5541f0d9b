#include "Documents/FeedbackReviewBriefBuilder.h"

#include "Documents/FeedbackDocBuilder.h"

std::optional<QString> FeedbackReviewBriefBuilder::build(const Session &session)
{
    return FeedbackDocBuilder::build(session, std::nullopt);
}

void FeedbackReviewBriefBuilder::enrichBriefAsync(const Session &session, const EnrichmentConfig &config,
    std::function<void(const BriefPassOutcome &)> completion)
{
    FeedbackDocBuilder::enrichBriefAsync(
        session, BriefSynthesizer::Config { config.model, config.timeoutSeconds }, std::move(completion));
}
