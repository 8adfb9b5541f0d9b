#include "Skills/ExternalSkillReviewStatus.h"

QString rawValue(ExternalSkillReviewStatus status)
{
    switch (status) {
    case ExternalSkillReviewStatus::pending:
        return QStringLiteral("pending");
    case ExternalSkillReviewStatus::approved:
        return QStringLiteral("approved");
    case ExternalSkillReviewStatus::rejected:
        return QStringLiteral("rejected");
    case ExternalSkillReviewStatus::quarantined:
        return QStringLiteral("quarantined");
    }
    return {};
}

std::optional<ExternalSkillReviewStatus> externalSkillReviewStatusFromRawValue(const QString &raw)
{
    for (const auto status : { ExternalSkillReviewStatus::pending, ExternalSkillReviewStatus::approved,
             ExternalSkillReviewStatus::rejected, ExternalSkillReviewStatus::quarantined }) {
        if (rawValue(status) == raw)
            return status;
    }
    return std::nullopt;
}
