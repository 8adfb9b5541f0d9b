#pragma once

#include <QList>
#include <QSet>
#include <QStringList>

#include <QString>

#include <algorithm>
#include <optional>

// The index rules the prompt library and the skill vault share: one entry per
// slug, replaced in place when it exists, and the entry's collection listed;
// what exists is what the index lists, each read through the store's loadBody.
namespace LibraryIndexEntries {

template <typename Metadata>
void upsert(QList<Metadata> &entries, QStringList &collections, const Metadata &metadata)
{
    const auto existing = std::find_if(
        entries.begin(), entries.end(), [&](const Metadata &entry) { return entry.slug == metadata.slug; });
    if (existing != entries.end())
        *existing = metadata;
    else
        entries.append(metadata);
    if (metadata.collection && !metadata.collection->isEmpty() && !collections.contains(*metadata.collection))
        collections.append(*metadata.collection);
}

// Every tag once, in first-met order (entries in index order).
template <typename Metadata> QStringList allTags(const QList<Metadata> &entries)
{
    QStringList tags;
    QSet<QString> seen;
    for (const Metadata &entry : entries) {
        for (const QString &tag : entry.tags) {
            if (!seen.contains(tag)) {
                seen.insert(tag);
                tags << tag;
            }
        }
    }
    return tags;
}

// The entries whose body loads (loadBody gives an optional record), in index order.
template <typename Metadata, typename LoadBody>
auto loadEach(const QList<Metadata> &entries, LoadBody loadBody)
{
    QList<typename decltype(loadBody(entries.front()))::value_type> records;
    for (const Metadata &entry : entries) {
        if (auto record = loadBody(entry))
            records.append(std::move(*record));
    }
    return records;
}

// The first entry with the slug, through loadBody; none when the index lacks it.
template <typename Metadata, typename LoadBody>
auto loadOne(const QList<Metadata> &entries, const QString &slug, LoadBody loadBody)
    -> decltype(loadBody(entries.front()))
{
    for (const Metadata &entry : entries) {
        if (entry.slug == slug)
            return loadBody(entry);
    }
    return std::nullopt;
}

} // namespace LibraryIndexEntries
