#pragma once

#include "Core/TandrelError.h"
#include "Library/Skill.h"
#include "Library/SkillLibrary.h"
#include "Library/SkillOrigin.h"

#include <QDateTime>
#include <QString>

#include <optional>

// The rules of saving an interview's SKILL.md into the skill vault: the
// proposed folder name, the overwrite check and the record that is saved.
namespace SkillInstaller {

// "tandrel-" and the whole seconds since 1970.
QString defaultName(const QDateTime &now);
// The front matter's "name", else defaultName().
QString proposedName(const QString &contents, const QDateTime &now);
// The slug of the first index entry whose slug is the name's; none for an empty slug.
std::optional<QString> existingSlug(const QString &skillName, const SkillLibrary &index);
// The path line under the name field: the vault folder in use, "~/" for the home folder.
QString vaultPathLine(const QString &skillName);
// The skill to save: name and description from the front matter (else the
// name as typed and ""), the origin, and, when overwriting an existing entry,
// its collection, tags, favourite mark, shortcut, creation time, bundle
// fields and publication. Raises SkillStoreError::emptySlug or slugTaken.
Skill skillToSave(const QString &skillName, const QString &contents, const SkillOrigin &origin,
    bool allowOverwrite, const SkillLibrary &index, const QDateTime &now);
// The sheet's message for a failed save.
QString failureMessage(const TandrelError &error);

} // namespace SkillInstaller
