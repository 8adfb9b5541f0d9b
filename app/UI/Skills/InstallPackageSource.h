#pragma once

#include <QString>

#include <optional>

// One package offered for install handoff: a vault skill or an approved review.
struct InstallPackageSource
{
    // "skill:<slug>" or "review:<UUID>".
    QString id;
    QString title;
    QString subtitle;
    // The package folder, no trailing "/".
    QString packageURL;
    // Where a review's contents go inside an agent's folder (its own folder
    // is always "repo"); none for a skill, which installs under its slug.
    std::optional<QString> installName;

    bool operator==(const InstallPackageSource &other) const = default;
};
