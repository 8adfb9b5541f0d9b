#pragma once

#include "Session/SkillMetadata.h"

#include <QString>

// One skill as the screens and the library model hold it.
struct Skill
{
    SkillMetadata metadata;
    // The whole SKILL.md text, front matter included.
    QString body;

    const QString &id() const { return metadata.slug; }
    bool operator==(const Skill &other) const = default;
};
