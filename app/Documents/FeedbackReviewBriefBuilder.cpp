#include "Documents/FeedbackReviewBriefBuilder.h"

#include "Documents/FeedbackDocBuilder.h"

void FeedbackReviewBriefBuilder::build(const Session &session)
{
    FeedbackDocBuilder::build(session, std::nullopt);
}

void FeedbackReviewBriefBuilder::enrichBriefAsync(
    const Session &session, const EnrichmentConfig &config, std::function<void(bool)> completion)
{
    FeedbackDocBuilder::enrichBriefAsync(
        session, BriefSynthesizer::Config { config.model, config.timeoutSeconds }, std::move(completion));
}
