#pragma once

#include "Skills/ExternalSkillReviewStatus.h"
#include "Skills/ReviewRepoOverview.h"
#include "Skills/SkillSecurityReport.h"

#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <QUuid>

#include <optional>

// One review of an outside skill repository, kept in quarantine/reviews.json.
struct ExternalSkillReview
{
    // Also the review's folder name under the quarantine folder (upper-case text).
    QUuid id;
    // The address as given; what git clones.
    QString repositoryURL;
    std::optional<QString> resolvedRevision;
    // Absolute path of <quarantine>/<id>/repo.
    QString packagePath;
    ExternalSkillReviewStatus status = ExternalSkillReviewStatus::pending;
    SkillSecurityReport report;
    std::optional<ReviewRepoOverview> overview;
    std::optional<QString> notes;
    QDateTime createdAt;
    QDateTime updatedAt;

    // The overview's title (even ""), else its skill name, else the last path
    // component of the address without its extension, else the address.
    QString displayTitle() const;

    bool operator==(const ExternalSkillReview &other) const = default;

    QJsonObject toJson() const;
    static std::optional<ExternalSkillReview> fromJson(const QJsonObject &object);
};
