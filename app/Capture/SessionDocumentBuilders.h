#pragma once

#include "Library/Session.h"
#include "Platform/VoiceTranscriptionSegment.h"

#include <QList>
#include <QString>

// The session documents a capture stop builds (besides the review brief):
// narration segments, the process draft and the SOP draft.
class SessionDocumentBuilders
{
public:
    virtual ~SessionDocumentBuilders() = default;
    // Writes narration/segments.json; never raises.
    virtual void writeNarrationSegments(const Session &session,
        const QList<VoiceTranscriptionSegment> &segments, double narrationStartedAt,
        const QString &fullTranscript)
        = 0;
    // The Markdown of process.md from the session's events.jsonl; writes nothing.
    virtual QString renderProcessDocument(const Session &session) = 0;
    // Drafts (or loads and repairs) sop.json and sop.md; raises the builder's error.
    virtual void makeSOPDraft(const Session &session) = 0;
};
