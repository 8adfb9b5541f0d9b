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

} // namespace tandrel::test::ReferenceMarkdown
