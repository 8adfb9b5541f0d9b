#pragma once

#include <QString>

// Execute permission taken away from a quarantined package, so nothing in it
// can be started by a double-click or a stray command.
namespace PackagePermissions {

// Every regular file below folder loses its three execute bits; folders keep
// theirs (they must stay enterable), ".git" is left alone, and links are
// neither followed nor changed. Raises FileError when a file's mode cannot be
// read or written; a folder that cannot be listed is passed over.
void stripExecutableBits(const QString &folder);

} // namespace PackagePermissions
