#pragma once

#include "Core/RecordFile.h"
#include "Documents/ReviewBriefBuilder.h"

#include <QStringList>

namespace tandrel::test {

// Writes a context.json and request.md (unless told to leave request.md out)
// and keeps the enrichment's completion for the test to call.
class FakeReviewBriefBuilder final : public ReviewBriefBuilder
{
public:
    bool writesRequest = true;
    QStringList calls;
    std::function<void(const BriefPassOutcome &)> pendingCompletion;

    std::optional<QString> build(const Session &session) override
    {
        calls << QStringLiteral("build");
        RecordFile::writeText(session.filePath(QStringLiteral("context.json")), QStringLiteral("{}"));
        if (writesRequest)
            RecordFile::writeText(
                session.filePath(QStringLiteral("request.md")), QStringLiteral("# Review Brief\n"));
        return std::nullopt;
    }
    void enrichBriefAsync(const Session &, const EnrichmentConfig &config,
        std::function<void(const BriefPassOutcome &)> completion) override
    {
        calls << QStringLiteral("enrich %1 %2").arg(config.model).arg(config.timeoutSeconds);
        pendingCompletion = std::move(completion);
    }
};

} // namespace tandrel::test
