#pragma once

#include "Library/GitHubPublication.h"
#include "Library/Skill.h"
#include "Skills/GitHubPublishOptions.h"

#include <QStringList>

// Publishes a vault skill's folder as a GitHub repository (the folder itself
// becomes the work tree: branch main, remote origin) and pushes its later
// changes, with git and gh through ShellCommand. Signing in is gh's business.
// Blocking: call from background work. Raises GitHubPublishError, the
// commands' DomainError or the store's errors; the publication is recorded
// through SkillStore only when every step before succeeded.
namespace GitHubSkillPublisher {

GitHubPublication publish(const Skill &skill, const GitHubPublishOptions &options);
GitHubPublication publishUpdate(const Skill &skill);
// The package files a publication stages: visible regular files, skill.json
// and .git left out, links inside the folder as their target's path; sorted.
QStringList publishableRelativePaths(const Skill &skill);

// [OWNER/]NAME of letters, digits, ".", "-" and "_", neither part led by "-" or ".".
bool isValidRepoName(const QString &name);

} // namespace GitHubSkillPublisher
