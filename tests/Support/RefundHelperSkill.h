#pragma once

#include "Library/SkillStore.h"

#include <QDir>
#include <QString>

#include <optional>

namespace tandrel::test {

// The small skill the editor tests open: "Refund helper", stored once (a
// second call finds it), optionally with a references folder beside it.
inline Skill saveRefundHelperSkill(bool withReferences = false)
{
    const QString slug = QStringLiteral("refund-helper");
    const auto addReferences = [&] {
        if (withReferences && !QDir(SkillStore::skillFolder(slug)).exists(QStringLiteral("references")))
            SkillStore::createFolder(slug, QStringLiteral("references"));
    };
    if (std::optional<Skill> stored = SkillStore::loadSkill(slug)) {
        addReferences();
        return *stored;
    }
    Skill skill;
    skill.metadata.slug = slug;
    skill.metadata.name = QStringLiteral("Refund helper");
    skill.body = QStringLiteral("---\nname: refund-helper\n---\n\n# Refund helper\n");
    skill = SkillStore::save(skill);
    addReferences();
    return skill;
}

} // namespace tandrel::test
