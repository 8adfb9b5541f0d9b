#pragma once

#include "Library/Skill.h"

#include <QList>
#include <QString>

// One bundle section of the whole-vault skills list: the bundle's
// sub-skills that the query keeps, in the library's order. The skills are
// the catalog's own records, valid while the catalog lives.
struct SkillBundleSection
{
    QString name;
    QList<const Skill *> skills;
};
