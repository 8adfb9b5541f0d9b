#pragma once

#include "Library/SkillMetadata.h"
#include "Library/SkillSyncTarget.h"

#include <QJsonObject>
#include <QList>
#include <QStringList>

#include <optional>

// The skill vault's index, <skills root>/library.json.
struct SkillLibrary
{
    QList<SkillMetadata> skills;
    QStringList collections;
    QList<SkillSyncTarget> syncTargets;

    bool operator==(const SkillLibrary &other) const = default;

    static SkillLibrary empty() { return {}; }
    // Every tag once, in first-met order (entries in index order).
    QStringList allTags() const;

    QJsonObject toJson() const;
    // All or nothing: one undecodable entry or sync target fails the whole index.
    static std::optional<SkillLibrary> fromJson(const QJsonObject &object);
};
