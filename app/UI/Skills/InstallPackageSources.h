#pragma once

#include "Library/Skill.h"
#include "Skills/ExternalSkillReview.h"
#include "UI/Skills/InstallPackageSource.h"

#include <QList>

#include <optional>

// The packages install handoff offers: vault skills in the library's order,
// then approved reviews in theirs. Folders are not checked.
namespace InstallPackageSources {

QList<InstallPackageSource> packageSources(
    const QList<Skill> &skills, const QList<ExternalSkillReview> &reviews);
// The source whose id matches exactly; none otherwise.
std::optional<InstallPackageSource> selectedPackage(
    const QList<InstallPackageSource> &sources, const std::optional<QString> &selectedPackageID);

} // namespace InstallPackageSources
