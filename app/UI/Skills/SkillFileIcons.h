#pragma once

#include "Library/SkillFileEntry.h"

#include <QString>

// The symbols of package entries.
namespace SkillFileIcons {

// By the lower-cased name's ending, first match wins ("doc" when nothing does).
QString iconForFile(const QString &name);
// A row of the skills list's file tree.
QString treeRowIcon(const SkillFileEntry &entry);
// A row of the skill editor's file list (a plain folder is "folder.fill" there).
QString editorRowIcon(const SkillFileEntry &entry);

} // namespace SkillFileIcons
