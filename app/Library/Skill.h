#pragma once

#include "Library/SkillMetadata.h"

#include <QString>

#include <optional>

// One skill as the screens and the library model hold it.
struct Skill
{
    SkillMetadata metadata;
    // The whole SKILL.md text, front matter included.
    QString body;
    // Why SKILL.md could not be read (a link leading out of the skill's
    // folder, not a regular file, too large, not UTF-8); body is then empty,
    // and a save never writes it over the file.
    std::optional<QString> bodyUnavailable = std::nullopt;

    const QString &id() const { return metadata.slug; }
    bool operator==(const Skill &other) const = default;
};
