#include "Capture/BuiltInSessionDocumentBuilders.h"

#include "Session/TandrelError.h"
#include "Session/TandrelLog.h"

#if __has_include("Documents/SOPDocBuilder.h")
#include "Documents/SOPDocBuilder.h"
#define TANDREL_HAS_SOP_BUILDER 1
#endif
#if __has_include("Documents/NarrationSegmenter.h")
#include "Documents/NarrationSegmenter.h"
#define TANDREL_HAS_SEGMENTER 1
#endif
#if __has_include("Documents/ProcessDocBuilder.h")
#include "Documents/ProcessDocBuilder.h"
#define TANDREL_HAS_PROCESS_BUILDER 1
#endif

void BuiltInSessionDocumentBuilders::writeNarrationSegments(const Session &session,
    const QList<VoiceTranscriptionSegment> &segments, double narrationStartedAt,
    const QString &fullTranscript)
{
#ifdef TANDREL_HAS_SEGMENTER
    NarrationSegmenter::build(session, segments, narrationStartedAt, fullTranscript);
#else
    Q_UNUSED(session);
    Q_UNUSED(segments);
    Q_UNUSED(narrationStartedAt);
    Q_UNUSED(fullTranscript);
    TandrelLog::line(QStringLiteral("narration segmenter not built in"));
#endif
}

QString BuiltInSessionDocumentBuilders::renderProcessDocument(const Session &session)
{
#ifdef TANDREL_HAS_PROCESS_BUILDER
    return ProcessDocBuilder::render(ProcessDocBuilder::readEvents(session.eventsPath()), session);
#else
    Q_UNUSED(session);
    throw TandrelError(QStringLiteral("process draft builder not built in"));
#endif
}

void BuiltInSessionDocumentBuilders::makeSOPDraft(const Session &session)
{
#ifdef TANDREL_HAS_SOP_BUILDER
    SOPDocBuilder::makeInitialDraft(session);
#else
    Q_UNUSED(session);
    throw TandrelError(QStringLiteral("SOP draft builder not built in"));
#endif
}
