#pragma once

#include "Library/Skill.h"

#include <QList>
#include <QStringList>

// The skill lists the library model publishes, as read from the vault:
// skills newest first, then the sorted collection, tag and bundle names.
struct LibrarySkillLists
{
    QList<Skill> skills;
    QStringList collections;
    QStringList allTags;
    QStringList allBundles;

    // Reads the disk only; safe on any thread.
    static LibrarySkillLists read();
};
