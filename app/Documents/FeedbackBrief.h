#pragma once

#include "Documents/BriefEnvironment.h"
#include "Documents/BriefSessionType.h"
#include "Documents/FeedbackBriefItem.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

// The distilled asks of a review-brief recording, stored as the `brief` of
// context.json. Decoding is strict and all-or-nothing.
struct FeedbackBrief
{
    enum class Source { skeleton, llm };

    Source source = Source::skeleton;
    BriefSessionType sessionType = BriefSessionType::revisionFeedback;
    std::optional<QString> targetArtifact;
    std::optional<BriefEnvironment> environment;
    QList<FeedbackBriefItem> items;

    bool operator==(const FeedbackBrief &) const = default;

    static QString rawValue(Source source);
    static std::optional<Source> sourceFromRawValue(const QString &raw);

    QJsonObject toJson() const;
    // Raises DocumentDecodingError naming the first offending key.
    static FeedbackBrief decode(const QJsonObject &object);
    static std::optional<FeedbackBrief> fromJson(const QJsonObject &object);
    // The bytes as one JSON object; nothing when they are not one or don't decode.
    static std::optional<FeedbackBrief> fromJsonBytes(const QByteArray &bytes);
};
