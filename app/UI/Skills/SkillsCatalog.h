#pragma once

#include "Library/Skill.h"
#include "UI/Skills/SkillSourceGroup.h"
#include "UI/Skills/SkillsListSections.h"
#include "UI/Skills/SkillsScope.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <vector>

class LibraryModel;

// The library's skill lists as the skills list derives from them, taken once
// per change of the library: the visible skills (whose check lists every
// package folder) are asked for once, and each skill's searched texts, its
// source section and its place in name order are worked out here, so one
// keystroke only tests substrings and partitions. Derivations follow the
// library model's queries exactly.
class SkillsCatalog
{
public:
    SkillsCatalog() = default;
    // skills: the library's, newest first; visible: the subset the model
    // calls visible, same order; bundles: the library's bundle names.
    SkillsCatalog(const QList<Skill> &skills, const QList<Skill> &visible, const QStringList &bundles);
    static SkillsCatalog of(const LibraryModel &library);

    // The skills of a scope, in the library's order, kept by the query.
    QList<Skill> filtered(const SkillsScope &scope, const QString &query) const;
    // Bundle names (whole vault only) with at least one sub-skill the query keeps.
    QStringList filteredBundles(const SkillsScope &scope, const QString &query) const;
    QList<SkillSourceGroup> filteredSourceGroups(const QString &query) const;
    // Everything the list shows, each query run once over the records; the
    // sections point into this catalog.
    SkillsListSections sections(const SkillsScope &scope, const QString &query) const;

    const QStringList &bundles() const { return m_bundles; }

private:
    struct Entry
    {
        Skill skill;
        QStringList searchedTexts;
        bool visible = false;
    };
    // Which entries the query keeps, each tested at most once.
    class Matches;

    QList<int> scopeEntries(const SkillsScope &scope) const;
    QList<const Skill *> skillsOf(const QList<int> &entries, Matches &matches) const;
    QList<SkillGroupSection> groups(Matches &matches) const;
    QList<SkillBundleSection> bundleSections(Matches &matches) const;

    QList<Entry> m_entries;
    QList<int> m_visible;
    // The visible entries by name (stable over the library's order), each with its section.
    QList<int> m_visibleByName;
    // Each entry's source section, as an index into m_keys.
    QList<int> m_keyOfEntry;
    QList<SkillSourceGroup::Key> m_keys;
    QHash<QString, QList<int>> m_bundleEntries;
    QStringList m_bundles;
};
