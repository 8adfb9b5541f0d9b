#pragma once

#include "Library/SkillFileEntry.h"

#include <QList>

#include <optional>

// One node of a skill folder's tree; children absent for files and empty folders.
struct SkillFileNode
{
    SkillFileEntry entry;
    std::optional<QList<SkillFileNode>> children;

    const QString &id() const { return entry.relativePath; }
    bool operator==(const SkillFileNode &other) const = default;
};
