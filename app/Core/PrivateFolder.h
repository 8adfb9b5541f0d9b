#pragma once

#include <QString>

// Folders Tandrel makes for itself are its user's alone (0700), whatever the
// umask: the parents it has to make on the way too, as a desktop program should
// make the standard folders it finds missing. Folders that exist are left as
// they are, and nothing is followed or replaced.
namespace PrivateFolder {

// Makes path and its missing parents, each 0700. True when path is a folder
// afterwards (a link to one included).
bool makePath(const QString &path);

// makePath, and a real folder of this user at path (one Tandrel names as its
// own, such as ~/.local/share/Tandrel) made private when an earlier version
// left it open to others. A link there is the user's choice: left alone.
bool makeOwn(const QString &path);

} // namespace PrivateFolder
