#pragma once

#include "Library/Skill.h"
#include "UI/Skills/SkillFileDisplayRow.h"

#include <QString>

#include <optional>

// One row of the skills list: a bundle or source section header, a skill's
// package row or one of its file rows.
struct SkillsListRow
{
    enum class Kind { bundleHeader, sourceHeader, package, file };

    Kind kind = Kind::package;
    // bundleHeader: the bundle name; sourceHeader: the group id; package: the
    // slug; file: the file row's key.
    QString key;
    bool isExpanded = false;

    // Headers.
    QString title;
    std::optional<QString> subtitle;
    QString icon;
    int count = 0;

    // Package rows and file rows: the skill they belong to.
    Skill skill;
    bool indent = false;
    // Package rows: whether opening it shows anything (a skill of one file has nothing under it).
    bool hasFiles = true;

    // File rows.
    SkillFileDisplayRow file;

    // Whether opening the row shows rows under it: a section with skills, a
    // skill with files, a folder with entries. Only such a row shows an arrow,
    // opens with the keys and tells a reader it opens.
    // How deep the row sits: a section 0, a skill 1, a skill's file 2 and
    // each folder down one more. A row's parent is the nearest row above it
    // that sits less deep.
    int level() const
    {
        switch (kind) {
        case Kind::bundleHeader:
        case Kind::sourceHeader:
            return 0;
        case Kind::package:
            return 1;
        case Kind::file:
            // Under a bundle the files are drawn one step further in.
            return 1 + file.depth - (indent ? 1 : 0);
        }
        return 0;
    }

    bool opens() const
    {
        switch (kind) {
        case Kind::bundleHeader:
        case Kind::sourceHeader:
            return count > 0;
        case Kind::package:
            return hasFiles;
        case Kind::file:
            return file.hasChildren;
        }
        return false;
    }
};
