#include "UI/Skills/SkillsCatalog.h"

#include "Model/LibraryModel.h"
#include "UI/Skills/SkillNameOrder.h"
#include "UI/Skills/SkillSourceGroups.h"
#include "UI/Skills/SkillsQuery.h"

#include <algorithm>

class SkillsCatalog::Matches
{
public:
    Matches(const SkillsCatalog &catalog, const QString &query)
        : m_catalog(catalog)
        , m_filters(SkillsQuery::hasFilter(query))
        , m_needle(SkillsQuery::needle(query))
        , m_state(static_cast<size_t>(catalog.m_entries.size()), 0)
    {
    }

    bool keeps(int entry)
    {
        if (!m_filters)
            return true;
        char &state = m_state[static_cast<size_t>(entry)];
        if (state == 0)
            state = SkillsQuery::matches(m_catalog.m_entries.at(entry).searchedTexts, m_needle) ? 1 : 2;
        return state == 1;
    }

private:
    const SkillsCatalog &m_catalog;
    bool m_filters;
    QString m_needle;
    std::vector<char> m_state;
};

namespace {

bool isVaultNative(const Skill &skill)
{
    return !skill.metadata.sourceLabel || skill.metadata.sourceLabel->trimmed().isEmpty();
}

} // namespace

SkillsCatalog::SkillsCatalog(
    const QList<Skill> &skills, const QList<Skill> &visible, const QStringList &bundles)
    : m_bundles(bundles)
{
    // Visible skills are a subsequence of the library's list; walk both together.
    qsizetype next = 0;
    m_entries.reserve(skills.size());
    for (const Skill &skill : skills) {
        Entry entry { skill, SkillsQuery::searchedTexts(skill), false };
        if (next < visible.size() && visible.at(next).metadata.slug == skill.metadata.slug) {
            entry.visible = true;
            ++next;
        }
        const int index = static_cast<int>(m_entries.size());
        if (entry.visible)
            m_visible.append(index);
        if (isVaultNative(skill) && skill.metadata.bundle)
            m_bundleEntries[*skill.metadata.bundle].append(index);
        m_entries.append(std::move(entry));
    }
    QHash<QString, int> keyIndex;
    m_keyOfEntry.reserve(m_entries.size());
    for (const Entry &entry : m_entries) {
        const SkillSourceGroup::Key key = SkillSourceGroups::keyFor(entry.skill);
        const auto found = keyIndex.constFind(key.id);
        if (found != keyIndex.constEnd()) {
            m_keyOfEntry.append(*found);
            continue;
        }
        keyIndex.insert(key.id, static_cast<int>(m_keys.size()));
        m_keyOfEntry.append(static_cast<int>(m_keys.size()));
        m_keys.append(key);
    }
    m_visibleByName = m_visible;
    std::stable_sort(m_visibleByName.begin(), m_visibleByName.end(), [this](int a, int b) {
        return SkillNameOrder::skillOrder(m_entries.at(a).skill, m_entries.at(b).skill);
    });
}

SkillsCatalog SkillsCatalog::of(const LibraryModel &library)
{
    return SkillsCatalog(library.skills(), library.visibleSkills(), library.allBundles());
}

QList<int> SkillsCatalog::scopeEntries(const SkillsScope &scope) const
{
    if (scope.kind() == SkillsScope::Case::all)
        return m_visible;
    if (scope.kind() == SkillsScope::Case::bundle)
        return m_bundleEntries.value(scope.name());
    QList<int> kept;
    for (int index : m_visible) {
        const SkillMetadata &metadata = m_entries.at(index).skill.metadata;
        const bool inScope = scope.kind() == SkillsScope::Case::favourites ? metadata.isFavourite
            : scope.kind() == SkillsScope::Case::collection ? metadata.collection == scope.name()
                                                            : metadata.tags.contains(scope.name());
        if (inScope)
            kept.append(index);
    }
    return kept;
}

QList<const Skill *> SkillsCatalog::skillsOf(const QList<int> &entries, Matches &matches) const
{
    QList<const Skill *> kept;
    for (int index : entries) {
        if (matches.keeps(index))
            kept.append(&m_entries.at(index).skill);
    }
    return kept;
}

QList<SkillGroupSection> SkillsCatalog::groups(Matches &matches) const
{
    // Walking in name order fills each section already sorted.
    QList<QList<const Skill *>> buckets(m_keys.size());
    for (int index : m_visibleByName) {
        if (matches.keeps(index))
            buckets[m_keyOfEntry.at(index)].append(&m_entries.at(index).skill);
    }
    QList<SkillGroupSection> groups;
    for (qsizetype key = 0; key < m_keys.size(); ++key) {
        if (!buckets.at(key).isEmpty())
            groups.append({ m_keys.at(key), std::move(buckets[key]) });
    }
    std::stable_sort(
        groups.begin(), groups.end(), [](const SkillGroupSection &a, const SkillGroupSection &b) {
            return SkillNameOrder::sourceGroupOrder(
                SkillSourceGroup::from(a.key, {}), SkillSourceGroup::from(b.key, {}));
        });
    return groups;
}

QList<SkillBundleSection> SkillsCatalog::bundleSections(Matches &matches) const
{
    QList<SkillBundleSection> sections;
    for (const QString &name : m_bundles) {
        QList<const Skill *> skills = skillsOf(m_bundleEntries.value(name), matches);
        if (!skills.isEmpty())
            sections.append({ name, std::move(skills) });
    }
    return sections;
}

QList<Skill> SkillsCatalog::filtered(const SkillsScope &scope, const QString &query) const
{
    Matches matches(*this, query);
    QList<Skill> copies;
    for (const Skill *skill : skillsOf(scopeEntries(scope), matches))
        copies.append(*skill);
    return copies;
}

QStringList SkillsCatalog::filteredBundles(const SkillsScope &scope, const QString &query) const
{
    if (scope.kind() != SkillsScope::Case::all)
        return {};
    Matches matches(*this, query);
    QStringList names;
    for (const SkillBundleSection &section : bundleSections(matches))
        names.append(section.name);
    return names;
}

QList<SkillSourceGroup> SkillsCatalog::filteredSourceGroups(const QString &query) const
{
    Matches matches(*this, query);
    QList<SkillSourceGroup> result;
    for (const SkillGroupSection &section : groups(matches))
        result.append(section.toGroup());
    return result;
}

SkillsListSections SkillsCatalog::sections(const SkillsScope &scope, const QString &query) const
{
    Matches matches(*this, query);
    SkillsListSections sections;
    sections.scope = scope;
    if (scope.kind() == SkillsScope::Case::all) {
        sections.bundles = bundleSections(matches);
        sections.groups = groups(matches);
    } else {
        sections.flat = skillsOf(scopeEntries(scope), matches);
    }
    return sections;
}
