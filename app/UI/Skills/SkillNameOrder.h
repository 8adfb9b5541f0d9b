#pragma once

#include "Library/Skill.h"
#include "UI/Skills/SkillSourceGroup.h"

#include <QString>

// The orders of the skills list: names compared by the user's locale,
// ignoring letter case only (digits one at a time, accents count).
namespace SkillNameOrder {

// Negative, zero or positive, as a collator does.
int compare(const QString &a, const QString &b);
// The name when it has at least one character (blanks count), else the slug.
QString sortName(const Skill &skill);
// Strict "comes before" predicates for stable sorts.
bool skillOrder(const Skill &a, const Skill &b);
bool sourceGroupOrder(const SkillSourceGroup &a, const SkillSourceGroup &b);

} // namespace SkillNameOrder
