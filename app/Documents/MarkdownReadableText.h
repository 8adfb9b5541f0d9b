#pragma once

#include <QByteArrayView>
#include <QStringList>

// The prose a reader sees in a Markdown document, one entry per block
// (paragraph, heading, table cell), as GitHub's reader parses it: quote and
// list markers, emphasis, links and escapes are gone; code (blocks and spans),
// images and struck-out text are left out, and so are HTML blocks and blocks
// holding inline HTML, as markup may hide what they seem to say. Each entry is case
// folded with every run of white space (line breaks, no-break spaces) made one
// space and invisible format characters removed, so that a sentence is found
// however it was wrapped, quoted or marked up.
namespace MarkdownReadableText {

QStringList blocks(QByteArrayView utf8Markdown);

} // namespace MarkdownReadableText
