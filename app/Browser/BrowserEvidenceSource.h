#pragma once

#include <QString>

#include <optional>

// How a pin was made: the element was clicked, or marked as a pin.
enum class BrowserEvidenceSource { click, mark };

namespace BrowserEvidenceSources {
inline QString rawValue(BrowserEvidenceSource source)
{
    return source == BrowserEvidenceSource::click ? QStringLiteral("click") : QStringLiteral("mark");
}
inline std::optional<BrowserEvidenceSource> fromRawValue(const QString &text)
{
    if (text == QLatin1String("click"))
        return BrowserEvidenceSource::click;
    if (text == QLatin1String("mark"))
        return BrowserEvidenceSource::mark;
    return std::nullopt;
}
} // namespace BrowserEvidenceSources
