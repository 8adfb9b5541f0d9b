#pragma once

#include <QString>

// Tool tips take rich text when a text looks like HTML, and an <img src=…>
// there reads local files: page text goes in escaped, shown as written.
namespace SafeToolTip {

inline QString text(const QString &plain)
{
    if (plain.isEmpty())
        return plain;
    return QStringLiteral("<qt>") + plain.toHtmlEscaped() + QStringLiteral("</qt>");
}

} // namespace SafeToolTip
