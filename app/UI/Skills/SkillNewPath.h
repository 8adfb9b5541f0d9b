#pragma once

#include "Library/SkillFileEntry.h"

#include <QList>
#include <QString>

// The path the skill editor suggests for a new file or folder: inside the
// selected folder, beside the selected file, at the top for SKILL.md.
namespace SkillNewPath {

QString defaultNewPath(
    const QString &fileName, const QString &selectedRelativePath, const QList<SkillFileEntry> &entries);

} // namespace SkillNewPath
