#pragma once

#include <QString>

#include <optional>

// How sure the producer of an ask is of its intent.
enum class BriefConfidence { low, medium, high };

namespace BriefConfidences {
inline QString rawValue(BriefConfidence confidence)
{
    switch (confidence) {
    case BriefConfidence::low:
        return QStringLiteral("low");
    case BriefConfidence::medium:
        return QStringLiteral("medium");
    case BriefConfidence::high:
        return QStringLiteral("high");
    }
    return QStringLiteral("low");
}
inline std::optional<BriefConfidence> fromRawValue(const QString &raw)
{
    for (const BriefConfidence confidence :
        { BriefConfidence::low, BriefConfidence::medium, BriefConfidence::high })
        if (rawValue(confidence) == raw)
            return confidence;
    return std::nullopt;
}
} // namespace BriefConfidences
