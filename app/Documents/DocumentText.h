#pragma once

#include <QString>

#include <optional>

namespace DocumentText {

// The first `count` user-perceived characters (grapheme clusters) of text.
QString leadingCharacters(const QString &text, qsizetype count);
qsizetype characterCount(const QString &text);

// Where outside text lands in a Markdown document.
enum class MarkdownPlace {
    prose, // running text on a line the document started
    codeSpan, // a whole inline code span, delimiters included
    linkTarget, // the destination of a link or image
};

// Text that a page, a peer or a recorded application supplied, made inert for
// a Markdown document an agent reads: it stays on its line (no break can start
// a heading, list or fence) and cannot open a link, image, code span or HTML.
// Prose escapes \ [ ] ( ) ` < > with a backslash; a code span holding a
// backtick falls back to escaped prose; a link target is percent-encoded.
// Every document renderer passes such text through here.
QString inertMarkdown(const QString &text, MarkdownPlace place = MarkdownPlace::prose);

} // namespace DocumentText
