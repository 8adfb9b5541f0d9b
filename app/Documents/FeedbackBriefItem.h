#pragma once

#include "Documents/BriefBinding.h"
#include "Documents/BriefConfidence.h"
#include "Documents/BriefTag.h"

#include <QJsonObject>
#include <QString>

#include <optional>

// One ask of a review brief.
struct FeedbackBriefItem
{
    QString id;
    BriefTag tag = BriefTag::review;
    BriefConfidence confidence = BriefConfidence::low;
    QString text;
    std::optional<qint64> stepIndex;
    std::optional<QString> timecode;
    std::optional<BriefBinding> binding;

    bool operator==(const FeedbackBriefItem &) const = default;
    QJsonObject toJson() const;
    // Raises DocumentDecodingError.
    static FeedbackBriefItem decode(const QJsonObject &object);
};
