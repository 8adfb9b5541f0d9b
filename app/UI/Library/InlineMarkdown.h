#pragma once

#include <QString>

// Inline Markdown only, as rich text for a QTextBrowser: emphasis, strong
// emphasis, inline code and links. Everything else (headings, list marks,
// fences) stays as typed; the text is HTML-escaped and white space and line
// breaks are kept.
namespace InlineMarkdown {

QString toHtml(const QString &markdown);

} // namespace InlineMarkdown
