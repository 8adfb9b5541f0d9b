#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// The Markdown readers a document meets outside Tandrel, run as the programs
// themselves: GitHub's (cmark-gfm with its extensions, raw HTML let through
// so that any shows), and markdown-it as editors use it (HTML and linkify on)
// and with its defaults.
namespace tandrel::test::ReferenceMarkdown {

enum class Reader { cmarkGfm, markdownItLinkify, markdownIt };

const QList<Reader> &readers();
QString readerName(Reader reader);

// The HTML the reader makes of each document, in order; a failed run fails
// the calling test and gives nothing.
QStringList toHtml(const QStringList &documents, Reader reader);

// A fenced code block with an info string, as cmark-gfm renders it.
struct RenderedCodeBlock
{
    // The line (from 1) of its opening fence; its lines follow it.
    int fenceLine = 0;
    // The info string's first word, from the code element's "language-" class.
    QString language;
    // Its text as shown, references decoded.
    QString text;
};

// The fenced blocks with an info string that cmark-gfm (with GitHub's
// extensions, as the scanner parses) renders of each document, in order.
QList<QList<RenderedCodeBlock>> fencedCodeBlocks(const QStringList &documents);

} // namespace tandrel::test::ReferenceMarkdown
