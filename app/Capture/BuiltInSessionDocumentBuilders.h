#pragma once

#include "Capture/SessionDocumentBuilders.h"

// The application's own document builders.
class BuiltInSessionDocumentBuilders final : public SessionDocumentBuilders
{
public:
    void writeNarrationSegments(const Session &session, const QList<VoiceTranscriptionSegment> &segments,
        double narrationStartedAt, const QString &fullTranscript) override;
    QString renderProcessDocument(const Session &session) override;
    void makeSOPDraft(const Session &session) override;
};
