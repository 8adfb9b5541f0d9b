#pragma once

#include "Library/Session.h"

class CaptureCoordinator;

// The SOP and review-brief screens' retries: the document built again from
// the preserved capture evidence, refused while browser evidence is still
// arriving.
class CaptureDocumentRetry
{
public:
    explicit CaptureDocumentRetry(CaptureCoordinator &coordinator)
        : m_coordinator(coordinator)
    {
    }

    bool retrySOPGeneration(const Session &session);
    bool retryFeedbackGeneration(const Session &session);

private:
    // The "still finishing" refusal; true when evidence is outstanding.
    bool refuseWhileEvidenceOutstanding(const Session &session, SessionKind kind);
    void reportGenerated(const QString &description);

    CaptureCoordinator &m_coordinator;
};
