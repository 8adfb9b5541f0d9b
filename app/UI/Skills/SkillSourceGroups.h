#pragma once

#include "Library/Skill.h"
#include "UI/Skills/SkillSourceGroup.h"

#include <QList>

// The source sections of the whole-vault skills list.
namespace SkillSourceGroups {

// The section a skill belongs to: its source label's, else "Created In
// Tandrel" when it has an origin (even an empty one), else "Loose Skills".
SkillSourceGroup::Key keyFor(const Skill &skill);
// The skills (already filtered, in the library's order) grouped by key, each
// group's skills by name, the groups by priority then title; both sorts stable.
QList<SkillSourceGroup> group(const QList<Skill> &skills);
// The groups sorted by priority then title (stable), in place.
void sortGroups(QList<SkillSourceGroup> &groups);

} // namespace SkillSourceGroups
