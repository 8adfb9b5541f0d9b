#pragma once

#include <QString>

#include <cmath>

// Number texts shared by the two renderers of request.md.
namespace FeedbackMarkdownText {

// A Double shown as an integer: truncated toward zero; values no real page
// can give (not finite, beyond 64 bits) show as 0.
inline QString integer(double value)
{
    if (!std::isfinite(value) || std::fabs(value) >= 9.2e18)
        return QStringLiteral("0");
    return QString::number(static_cast<qint64>(std::trunc(value)));
}

} // namespace FeedbackMarkdownText
