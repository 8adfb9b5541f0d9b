#pragma once

#include "Library/Skill.h"
#include "UI/Skills/SkillBundleSection.h"
#include "UI/Skills/SkillGroupSection.h"
#include "UI/Skills/SkillsScope.h"

#include <QList>

// What the skills list shows for one scope and query: bundle and source
// sections for the whole vault, one flat list for every other scope.
struct SkillsListSections
{
    SkillsScope scope = SkillsScope::all();
    QList<SkillBundleSection> bundles;
    QList<SkillGroupSection> groups;
    QList<const Skill *> flat;

    // The empty state shows instead of the list.
    bool isEmpty() const
    {
        return scope.kind() == SkillsScope::Case::all ? bundles.isEmpty() && groups.isEmpty()
                                                      : flat.isEmpty();
    }
};
