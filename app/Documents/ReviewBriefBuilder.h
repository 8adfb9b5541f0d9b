#pragma once

#include "Library/Session.h"

#include <QString>

#include <functional>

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
    // Writes context.json and request.md of the session (with the brief stored
    // in context.json, else a skeleton); reports nothing, callers look for request.md.
    virtual void build(const Session &session) = 0;
    // Returns at once; the AI pass runs in the background. completion(succeeded)
    // may be called on any thread.
    virtual void enrichBriefAsync(
        const Session &session, const EnrichmentConfig &config, std::function<void(bool)> completion)
        = 0;
};
