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
    codeBlock, // a fenced block of its own, fences included: the text keeps its lines
};

// Text that a page, a peer or a recorded application supplied, made inert for
// a Markdown document an agent reads: it stays on its line (no break can start
// a heading, list, quote, fence or table) and cannot open a link, image,
// autolink, code span, emphasis or HTML, in CommonMark or GitHub's dialect.
// Prose drops blanks at both ends and escapes with a backslash
// \ ` * _ ~ [ ] ( ) < > # | @ everywhere, & before a reference, the ":" of
// "scheme:/" and the "." of a bare "www.", and a leading - + = or the "." of a
// leading number; a word joiner (U+2060) goes before an "@" that ends an
// address's local part, which GitHub's reader would link even escaped. A code
// span is delimited by more backticks than any run inside it (`` a`b ``); a link target is percent-encoded; a
// code block is fenced longer than any backtick run inside it. Every document renderer passes such text
// through here, once: text already escaped is stored as Markdown and not escaped again.
QString inertMarkdown(const QString &text, MarkdownPlace place = MarkdownPlace::prose);

} // namespace DocumentText
