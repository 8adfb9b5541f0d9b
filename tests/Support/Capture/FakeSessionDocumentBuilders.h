#pragma once

#include "Capture/SessionDocumentBuilders.h"
#include "Core/RecordFile.h"
#include "Core/TandrelError.h"

#include <QDir>
#include <QStringList>

#include <stdexcept>

namespace tandrel::test {

// Records what the stop asked for and writes stand-in documents.
class FakeSessionDocumentBuilders final : public SessionDocumentBuilders
{
public:
    QStringList calls;
    std::optional<QString> sopFailure;
    QList<VoiceTranscriptionSegment> lastSegments;
    double lastNarrationStartedAt = 0;
    QString lastTranscript;
    // A builder that breaks down with something other than our own errors.
    bool segmentsThrow = false;

    void writeNarrationSegments(const Session &session, const QList<VoiceTranscriptionSegment> &segments,
        double narrationStartedAt, const QString &fullTranscript) override
    {
        calls << QStringLiteral("segments");
        if (segmentsThrow)
            throw std::runtime_error("segmenter crashed");
        lastSegments = segments;
        lastNarrationStartedAt = narrationStartedAt;
        lastTranscript = fullTranscript;
        QDir().mkpath(session.filePath(QStringLiteral("narration")));
        RecordFile::writeText(
            session.filePath(QStringLiteral("narration/segments.json")), QStringLiteral("[]"));
    }
    QString renderProcessDocument(const Session &) override
    {
        calls << QStringLiteral("process");
        return QStringLiteral("# Process\n");
    }
    void makeSOPDraft(const Session &session) override
    {
        calls << QStringLiteral("sop");
        if (sopFailure)
            throw TandrelError(*sopFailure);
        RecordFile::writeText(session.filePath(QStringLiteral("sop.json")), QStringLiteral("{}"));
        RecordFile::writeText(session.filePath(QStringLiteral("sop.md")), QStringLiteral("# SOP\n"));
    }
};

} // namespace tandrel::test
