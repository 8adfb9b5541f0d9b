#pragma once

#include "Library/Skill.h"
#include "UI/Skills/SkillSourceGroup.h"

#include <QList>

// One source section of the whole-vault skills list: its key and its skills
// in name order. The skills are the catalog's own records, valid while the
// catalog lives.
struct SkillGroupSection
{
    SkillSourceGroup::Key key;
    QList<const Skill *> skills;

    SkillSourceGroup toGroup() const
    {
        QList<Skill> copies;
        copies.reserve(skills.size());
        for (const Skill *skill : skills)
            copies.append(*skill);
        return SkillSourceGroup::from(key, std::move(copies));
    }
};
