#pragma once

#include <QString>

#include <optional>

// Where a review of an outside skill repository stands; stored as the case name.
enum class ExternalSkillReviewStatus { pending, approved, rejected, quarantined };

QString rawValue(ExternalSkillReviewStatus status);
std::optional<ExternalSkillReviewStatus> externalSkillReviewStatusFromRawValue(const QString &raw);
