#pragma once

#include "Core/PathComponent.h"
#include "Core/TandrelError.h"
#include "Core/TandrelLog.h"
#include "Library/SkillStore.h"

#include <QList>
#include <QSet>
#include <QString>

#include <optional>

// The library model's queries and steps that prompts and skills share.
// `Entry` is a Prompt or a Skill (`metadata.slug`, `.isFavourite`,
// `.collection`, `.tags`).
namespace LibraryEntries {

template <typename Entry, typename Keep> QList<Entry> where(const QList<Entry> &entries, Keep keep)
{
    QList<Entry> result;
    for (const Entry &entry : entries) {
        if (keep(entry))
            result.append(entry);
    }
    return result;
}

template <typename Entry> QList<Entry> favourites(const QList<Entry> &entries)
{
    return where(entries, [](const Entry &entry) { return entry.metadata.isFavourite; });
}

template <typename Entry> QList<Entry> inCollection(const QList<Entry> &entries, const QString &name)
{
    return where(entries, [&](const Entry &entry) { return entry.metadata.collection == name; });
}

template <typename Entry> QList<Entry> withTag(const QList<Entry> &entries, const QString &tag)
{
    return where(entries, [&](const Entry &entry) { return entry.metadata.tags.contains(tag); });
}

// The published entry with the slug, else the store's own (loadFromStore),
// asked only for a slug that is a safe folder name.
template <typename Entry, typename LoadFromStore>
std::optional<Entry> find(const QList<Entry> &entries, const QString &slug, LoadFromStore loadFromStore)
{
    for (const Entry &entry : entries) {
        if (entry.metadata.slug == slug)
            return entry;
    }
    if (!PathComponent::isSafe(slug))
        return std::nullopt;
    return loadFromStore(slug);
}

// The slug of a new entry: the display name's slug (fallbackBase when it has
// no character of the slug alphabet), made unique among the published entries.
template <typename Entry>
QString newSlug(const QString &displayName, const QString &fallbackBase, const QList<Entry> &entries)
{
    QString base = SkillStore::sanitize(displayName);
    if (base.isEmpty())
        base = fallbackBase;
    QSet<QString> existing;
    for (const Entry &entry : entries)
        existing.insert(entry.metadata.slug);
    return SkillStore::uniqueSlug(base, existing);
}

// Raises the store's slugTaken when the index already lists the slug, which
// it may do for an entry the published list leaves out (no readable body).
template <typename Metadata, typename Taken>
void requireFreeSlug(const QList<Metadata> &indexEntries, const QString &slug, Taken taken)
{
    for (const Metadata &entry : indexEntries) {
        if (entry.slug == slug)
            throw taken(slug);
    }
}

// Kept edits of a deleted entry must not come back to one made later under
// the same name; a failure to remove them is only logged.
template <typename Forget> void forgetKeptEdits(Forget forget, const QString &slug)
{
    try {
        forget(slug);
    } catch (const TandrelError &error) {
        TandrelLog::line(error.description());
    }
}

} // namespace LibraryEntries
