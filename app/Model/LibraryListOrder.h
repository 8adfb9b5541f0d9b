#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <algorithm>

// The orders the library model publishes its lists in.
namespace LibraryListOrder {

// Ascending by Unicode code points after canonical (NFC) normalization:
// case-sensitive and not locale-aware, so "Z" sorts before "a".
QStringList sortedNames(const QStringList &names);

// Latest updatedAt first; equal dates keep the order they came in.
template <typename Item> QList<Item> newestFirst(QList<Item> items)
{
    std::stable_sort(items.begin(), items.end(),
        [](const Item &a, const Item &b) { return a.metadata.updatedAt > b.metadata.updatedAt; });
    return items;
}

} // namespace LibraryListOrder
