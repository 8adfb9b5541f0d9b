#pragma once

#include <QString>

#include <functional>
#include <string>
#include <sys/stat.h>

// A depth-first walk that never follows a symbolic link and never skips
// quietly: a folder that cannot be opened or read ends the walk with a
// FileError (QDirIterator would pass over it, and an archive or a size sum
// would then miss files without a word).
namespace FolderWalk {

enum class Visit { descend, skip };

struct Item
{
    // Native path below the root, "/"-joined, no leading "/".
    const std::string &relativePath;
    const std::string &absolutePath;
    // lstat of the item.
    const struct stat &status;
    int depth;
};

// Visits every item below root (not root itself), parents before children;
// `visit` returning skip keeps the walk out of a folder. Raises FileError.
void walk(const QString &root, const std::function<Visit(const Item &)> &visit);

} // namespace FolderWalk
