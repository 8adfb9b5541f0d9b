#include "Capture/BuiltInSessionDocumentBuilders.h"

#include "Documents/NarrationSegmenter.h"
#include "Documents/ProcessDocBuilder.h"
#include "Documents/SOPDocBuilder.h"

void BuiltInSessionDocumentBuilders::writeNarrationSegments(const Session &session,
    const QList<VoiceTranscriptionSegment> &segments, double narrationStartedAt,
    const QString &fullTranscript)
{
    NarrationSegmenter::build(session, segments, narrationStartedAt, fullTranscript);
}

QString BuiltInSessionDocumentBuilders::renderProcessDocument(const Session &session)
{
    return ProcessDocBuilder::render(ProcessDocBuilder::readEvents(session.eventsPath()), session);
}

void BuiltInSessionDocumentBuilders::makeSOPDraft(const Session &session)
{
    SOPDocBuilder::makeInitialDraft(session);
}
