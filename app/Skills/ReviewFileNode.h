#pragma once

#include "Skills/ReviewFileEntry.h"

#include <QList>

#include <optional>

// One node of a quarantined package's tree; children absent for files and
// for folders with nothing listed, never an empty list.
struct ReviewFileNode
{
    ReviewFileEntry entry;
    std::optional<QList<ReviewFileNode>> children;

    const QString &id() const { return entry.relativePath; }
    bool operator==(const ReviewFileNode &other) const = default;
};
