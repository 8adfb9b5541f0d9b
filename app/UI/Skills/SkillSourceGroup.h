#pragma once

#include "Library/Skill.h"

#include <QList>
#include <QString>

#include <optional>

// One source section of the whole-vault skills list.
struct SkillSourceGroup
{
    // The section without its skills; two keys are the same key when their ids are.
    struct Key
    {
        QString id;
        QString title;
        std::optional<QString> subtitle;
        QString icon;
        qint64 sortPriority = 0;

        bool operator==(const Key &other) const { return id == other.id; }
    };

    QString id;
    QString title;
    std::optional<QString> subtitle;
    QString icon;
    qint64 sortPriority = 0;
    QList<Skill> skills;

    static SkillSourceGroup from(const Key &key, QList<Skill> skills)
    {
        return { key.id, key.title, key.subtitle, key.icon, key.sortPriority, std::move(skills) };
    }
};
