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
// autolink, code span, emphasis or HTML, in CommonMark or GitHub's dialect,
// and a reader shows exactly the text. Prose drops blanks at both ends and
// escapes with a backslash \ ` * _ ~ [ ] ( ) < > # | @ everywhere, & before a
// reference, the ":" of "scheme:/" and the "." of a bare "www.", and a leading
// - + = or the "." of a leading number. An address readers link by themselves
// (http, https, ftp, www., e-mail) is written as a link to itself, so that
// every reader links it alike, to exactly the address it shows. A code span is
// delimited by more backticks than any run inside it (`` a`b ``); a link target
// is percent-encoded; a code block is fenced longer than any backtick run
// inside it. Every document renderer passes such text through here, once: text
// already escaped is stored as Markdown and not escaped again.
QString inertMarkdown(const QString &text, MarkdownPlace place = MarkdownPlace::prose);

// Text in Markdown that a model wrote (or a narration gave), as prose: its
// emphasis (* and _) and the code spans it closes on its line stay, its own
// backslash escapes too; everything else is escaped as in inertMarkdown, so
// it links nothing but addresses to themselves and starts no block.
QString inertMarkdownKeepingFormatting(const QString &text);

} // namespace DocumentText
