#pragma once

#include "Skills/ExternalSkillReview.h"

#include <QList>
#include <QUuid>

#include <optional>

// The Install Skills screen's selection and handoff rules, apart from its widgets.
namespace InstallSkillsRules {

// After the records were read again: the selection stays while its id is
// listed, else it moves to the newest record (the first), or to none.
std::optional<QUuid> selectionAfterReload(
    const QList<ExternalSkillReview> &reviews, const std::optional<QUuid> &selected);
// The selected record; the newest one when none or an unlisted one is selected.
std::optional<ExternalSkillReview> selectedReview(
    const QList<ExternalSkillReview> &reviews, const std::optional<QUuid> &selected);
// "Use in Install Handoff" exists only for an approved selected review.
bool offersInstallHandoff(const std::optional<ExternalSkillReview> &review);
// The install handoff's package id of a review: "review:" and its upper-case id.
QString packageID(const ExternalSkillReview &review);

} // namespace InstallSkillsRules
