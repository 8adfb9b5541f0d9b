#pragma once

#include "Library/SkillFileEntry.h"

#include <QString>

// One row of a package's flattened file tree in the skills list.
struct SkillFileDisplayRow
{
    // slug + "::" + the entry's relative path.
    QString key;
    SkillFileEntry entry;
    int depth = 1;
    bool hasChildren = false;
    bool isExpanded = false;

    bool operator==(const SkillFileDisplayRow &other) const = default;
};
