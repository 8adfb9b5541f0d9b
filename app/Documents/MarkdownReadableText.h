#pragma once

#include <QByteArrayView>
#include <QStringList>

// The prose a reader sees in a Markdown document, one entry per block
// (paragraph, heading, table cell), as GitHub's reader parses it: quote and
// list markers, emphasis, links and escapes are gone; code (blocks and spans),
// images and struck-out text are left out. Reading stops at the first raw HTML
// (a block of it or a tag inside a paragraph), and the block holding it is
// left out too: HTML opened there and closed anywhere later may hide all that
// lies between, so nothing from there on is taken as said. Each entry is case
// folded with every run of white space (line breaks, no-break spaces) made one
// space and invisible format characters removed, so that a sentence is found
// however it was wrapped, quoted or marked up.
namespace MarkdownReadableText {

QStringList blocks(QByteArrayView utf8Markdown);

// True when the text holds raw HTML anywhere (or cannot be parsed).
bool holdsRawHtml(QByteArrayView utf8Markdown);

} // namespace MarkdownReadableText
