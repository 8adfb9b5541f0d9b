#pragma once

#include <QString>

// One file or folder inside a skill folder.
struct SkillFileEntry
{
    QString name;
    // Inside the skill folder, components joined with "/".
    QString relativePath;
    // Absolute location on disk.
    QString url;
    bool isDirectory = false;
    // A file named SKILL.md, or a folder with a SKILL.md directly in it.
    bool containsSkill = false;

    const QString &id() const { return relativePath; }
    bool operator==(const SkillFileEntry &other) const = default;
};
