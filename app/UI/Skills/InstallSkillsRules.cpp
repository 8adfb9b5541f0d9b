#include "UI/Skills/InstallSkillsRules.h"

#include "Skills/SecurityFinding.h"

namespace InstallSkillsRules {

std::optional<QUuid> selectionAfterReload(
    const QList<ExternalSkillReview> &reviews, const std::optional<QUuid> &selected)
{
    if (selected) {
        for (const ExternalSkillReview &review : reviews) {
            if (review.id == *selected)
                return selected;
        }
    }
    if (reviews.isEmpty())
        return std::nullopt;
    return reviews.first().id;
}

std::optional<ExternalSkillReview> selectedReview(
    const QList<ExternalSkillReview> &reviews, const std::optional<QUuid> &selected)
{
    if (selected) {
        for (const ExternalSkillReview &review : reviews) {
            if (review.id == *selected)
                return review;
        }
    }
    if (reviews.isEmpty())
        return std::nullopt;
    return reviews.first();
}

bool offersInstallHandoff(const std::optional<ExternalSkillReview> &review)
{
    return review && review->status == ExternalSkillReviewStatus::approved;
}

QString packageID(const ExternalSkillReview &review)
{
    return QStringLiteral("review:") + uuidText(review.id);
}

} // namespace InstallSkillsRules
