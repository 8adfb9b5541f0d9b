#pragma once

#include "Skills/InstallTargetDefinition.h"

#include <QList>
#include <QString>
#include <QUuid>

#include <optional>

// The six agent install targets and the shell line that copies a package
// into one of them. Pure: nothing here reads or writes the file system.
namespace InstallInstructionBuilder {

// In InstallTargetKind order; folders below home.
QList<InstallTargetDefinition> knownTargets(const QString &home);

// "mkdir -p F && cp -R P F/" with both paths quoted for a POSIX shell, so the
// package lands as <F>/<its folder name>. With installName (a reviewed
// repository), the files git checked out land in <F>/<installName> instead,
// written by git from the copy's index ("git checkout-index") with the modes
// it recorded: a reviewed repository's folder is always called "repo", and
// copying it by name would merge every review into one folder. None for a
// target without a folder.
std::optional<QString> installCommand(const QString &packageURL, const InstallTargetDefinition &target,
    const std::optional<QString> &installName = std::nullopt);

// The folder name a reviewed repository installs under: the name its root
// SKILL.md declares when agent tools accept it (they want the two equal),
// else its title as a slug, else "review-" and the first eight hex digits of its id.
QString reviewInstallName(
    const std::optional<QString> &declaredName, const QString &displayTitle, const QUuid &reviewID);

// One word for a POSIX shell: single-quoted, each ' written as '\''.
QString shellQuoted(const QString &text);

} // namespace InstallInstructionBuilder
