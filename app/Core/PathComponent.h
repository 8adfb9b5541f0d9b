#pragma once

#include <QString>

// Ids and slugs that come from disk, a peer or a caller become folder names
// only through these checks, so "" or ".." can never address a whole store.
namespace PathComponent {

// Non-empty, no "/" or NUL, not "." or "..".
bool isSafe(const QString &component);
// Raises TandrelError naming the kind ("session id", "slug") when unsafe.
void require(const QString &component, const QString &what);
// True when path lies strictly inside folder after resolving "..", "." and symlinks
// of the existing part.
bool isStrictlyInside(const QString &path, const QString &folder);
// Recursive delete of path, only when it lies strictly inside store; raises otherwise.
void removeFolderInside(const QString &path, const QString &store);

} // namespace PathComponent
