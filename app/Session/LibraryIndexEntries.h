#pragma once

#include <QList>
#include <QStringList>

#include <algorithm>

// The index rule the prompt library and the skill vault share: one entry per
// slug, replaced in place when it exists, and the entry's collection listed.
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

} // namespace LibraryIndexEntries
