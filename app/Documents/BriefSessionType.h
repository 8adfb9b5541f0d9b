#pragma once

#include <QString>

#include <optional>

// Whether a review brief asks for changes to the reviewer's own artifact or
// collects references they like.
enum class BriefSessionType { revisionFeedback, inspirationCapture };

namespace BriefSessionTypes {
inline QString rawValue(BriefSessionType type)
{
    return type == BriefSessionType::revisionFeedback ? QStringLiteral("revision-feedback")
                                                      : QStringLiteral("inspiration-capture");
}
inline std::optional<BriefSessionType> fromRawValue(const QString &raw)
{
    if (raw == QLatin1String("revision-feedback"))
        return BriefSessionType::revisionFeedback;
    if (raw == QLatin1String("inspiration-capture"))
        return BriefSessionType::inspirationCapture;
    return std::nullopt;
}
} // namespace BriefSessionTypes
