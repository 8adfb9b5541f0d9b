#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QTextDocument>

namespace tandrel::test::MarkdownStructure {

// The two dialects Qt's Markdown reader offers: CommonMark, and GitHub's
// (autolinks, tables, strikethrough, task lists).
const QList<QTextDocument::MarkdownFeatures> &dialects();
QString dialectName(QTextDocument::MarkdownFeatures dialect);

// Whether a link that shows its own target (an address linked to itself)
// counts as plain text or as a link.
enum class LinkToItself { text, link };

// What a Markdown reader makes of a text, with the text itself left out: one
// line per block (heading level, list, quote, code, rule, table, task marker)
// followed by the character formats of its runs (link or anchor, image,
// emphasis, code, strikethrough, line break). Two texts whose only difference
// is plain words give the same lines; a heading, list, fence, link, image,
// code span or HTML in one of them does not. Lines of one code block count once.
QStringList of(const QString &markdown, QTextDocument::MarkdownFeatures dialect,
    LinkToItself linkToItself = LinkToItself::text);

// The text a reader shows, blocks joined by line feeds.
QString plainText(const QString &markdown, QTextDocument::MarkdownFeatures dialect);

} // namespace tandrel::test::MarkdownStructure
