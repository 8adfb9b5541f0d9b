#pragma once

#include "Library/Skill.h"
#include "Library/SkillLibrary.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

class LibraryModel;

// The skill side of the library model: the vault as sorted published lists,
// the queries of the skill screens and the four skill operations.
class LibrarySkills
{
public:
    explicit LibrarySkills(LibraryModel &model)
        : m_model(model)
    {
    }

    void reload();

    QList<Skill> visibleSkills() const;
    QList<Skill> favouriteSkills() const;
    std::optional<Skill> skill(const QString &slug) const;
    QList<Skill> skillsInCollection(const QString &name) const;
    QList<Skill> skillsWithTag(const QString &tag) const;
    QList<Skill> skillsInBundle(const QString &name) const;

    std::optional<Skill> createBlankSkill(const QString &name);
    bool createCollection(const QString &name);
    bool saveSkill(const Skill &skill, bool selectAfterSave);
    bool deleteSkill(const QString &slug);

    // Slug base for a name that has no character of the slug alphabet.
    static QString fallbackSlugBase() { return QStringLiteral("skill"); }
    // The starter SKILL.md of a new skill in the folder slug.
    static QString blankSkillText(const QString &slug);
    static QString blankSkillDescription() { return QStringLiteral("Describe what this skill does in one line."); }

    // Missing, unreadable or undecodable gives an empty index.
    static SkillLibrary readIndex();
    // Made in the vault, not brought in from elsewhere (no source label).
    static bool isVaultNative(const Skill &skill);

private:
    static bool belongsToBundle(const Skill &skill) { return skill.metadata.bundle.has_value(); }
    // Whether the skill is only a copy of one nested in another skill's package
    // folder. nestedFolders maps each non-bundle candidate's slug to the names
    // of the folders in its package, listed once per query.
    bool isDuplicateNestedSkill(const Skill &skill, const QHash<QString, QStringList> &nestedFolders) const;

    LibraryModel &m_model;
};
