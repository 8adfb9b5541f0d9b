#include "Model/LibraryListOrder.h"

#include <utility>
#include <vector>

namespace LibraryListOrder {

QStringList sortedNames(const QStringList &names)
{
    // UTF-16 code-unit order differs from code-point order above U+D7FF, so
    // compare UCS-4 keys, computed once per name.
    std::vector<std::pair<QList<uint>, QString>> keyed;
    keyed.reserve(names.size());
    for (const QString &name : names)
        keyed.emplace_back(name.normalized(QString::NormalizationForm_C).toUcs4(), name);
    std::stable_sort(
        keyed.begin(), keyed.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    QStringList sorted;
    sorted.reserve(names.size());
    for (auto &entry : keyed)
        sorted.append(std::move(entry.second));
    return sorted;
}

} // namespace LibraryListOrder
