#pragma once

#include "Documents/DocumentText.h"

#include <QString>

#include <cmath>

// Number and outside-text helpers shared by the two renderers of request.md.
namespace FeedbackMarkdownText {

// A Double shown as an integer: truncated toward zero; values no real page
// can give (not finite, beyond 64 bits) show as 0.
inline QString integer(double value)
{
    if (!std::isfinite(value) || std::fabs(value) >= 9.2e18)
        return QStringLiteral("0");
    return QString::number(static_cast<qint64>(std::trunc(value)));
}

// Outside text, made inert where the document shows it.
inline QString prose(const QString &text)
{
    return DocumentText::inertMarkdown(text);
}
// An ask of the brief: its emphasis and code spans stay, nothing else is Markdown.
inline QString formatted(const QString &text)
{
    return DocumentText::inertMarkdownKeepingFormatting(text);
}
inline QString code(const QString &text)
{
    return DocumentText::inertMarkdown(text, DocumentText::MarkdownPlace::codeSpan);
}
inline QString target(const QString &path)
{
    return DocumentText::inertMarkdown(path, DocumentText::MarkdownPlace::linkTarget);
}

} // namespace FeedbackMarkdownText
