#pragma once

#include <QHashFunctions>
#include <QString>

#include <array>
#include <optional>

// The intent of one ask of a review brief. `review` marks every ask of a
// skeleton brief; the AI pass uses the other seven.
enum class BriefTag { keep, change, remove, constraint, idea, question, deferred, review };

namespace BriefTags {
inline constexpr std::array<BriefTag, 8> all { BriefTag::keep, BriefTag::change, BriefTag::remove,
    BriefTag::constraint, BriefTag::idea, BriefTag::question, BriefTag::deferred, BriefTag::review };

inline QString rawValue(BriefTag tag)
{
    switch (tag) {
    case BriefTag::keep:
        return QStringLiteral("keep");
    case BriefTag::change:
        return QStringLiteral("change");
    case BriefTag::remove:
        return QStringLiteral("remove");
    case BriefTag::constraint:
        return QStringLiteral("constraint");
    case BriefTag::idea:
        return QStringLiteral("idea");
    case BriefTag::question:
        return QStringLiteral("question");
    case BriefTag::deferred:
        return QStringLiteral("defer");
    case BriefTag::review:
        return QStringLiteral("review");
    }
    return QStringLiteral("review");
}
inline std::optional<BriefTag> fromRawValue(const QString &raw)
{
    for (const BriefTag tag : all)
        if (rawValue(tag) == raw)
            return tag;
    return std::nullopt;
}
} // namespace BriefTags

inline size_t qHash(BriefTag tag, size_t seed = 0) noexcept
{
    return qHash(BriefTags::rawValue(tag), seed);
}
