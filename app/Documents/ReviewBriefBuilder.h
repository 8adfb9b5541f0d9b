#pragma once

#include "Documents/BriefPassOutcome.h"
#include "Library/Session.h"

#include <QString>

#include <functional>
#include <optional>

// The review brief documents as the capture stop and the retries call them:
// context.json and request.md, then the optional AI brief pass.
class ReviewBriefBuilder
{
public:
    struct EnrichmentConfig
    {
        QString model;
        double timeoutSeconds = 0;
    };

    virtual ~ReviewBriefBuilder() = default;
    // Writes context.json and request.md of the session together (with the
    // brief stored in context.json, else a skeleton); why they were not
    // written, else nothing.
    virtual std::optional<QString> build(const Session &session) = 0;
    // Returns at once; the AI pass runs in the background. completion may be
    // called on any thread.
    virtual void enrichBriefAsync(const Session &session, const EnrichmentConfig &config,
        std::function<void(const BriefPassOutcome &)> completion)
        = 0;
};
