#pragma once

#include "Core/NativeFolderEntry.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

#include <optional>

// File names of an outside package as the file system holds them: raw bytes.
// Linux allows any byte but "/" and NUL in a name and `git clone` recreates
// them as they are, so a walk that decodes names first (QDir) would lose the
// ones that are not UTF-8, with everything below them.
namespace NativeFileNames {

// The names in folder, "." and ".." left out, in no particular order;
// nullopt when the folder cannot be opened.
std::optional<QList<QByteArray>> list(const QByteArray &folder);

// The entries of the open folder, "." and ".." left out, in no particular
// order, with the kind of each as the file system tells it; nullopt when the
// folder cannot be read. One read per few hundred names, no stat.
std::optional<QList<NativeFolderEntry>> entries(int folderFd);

// Whether the name (or path) is valid UTF-8.
bool isUtf8(QByteArrayView name);

// The name for display and records: UTF-8 decoded, every byte that is not
// part of valid UTF-8 written as "\xHH" (upper-case hex), e.g. "d\xFE".
QString display(QByteArrayView name);

// The native bytes a displayed path stands for: "\xHH" for bytes 0x80 and
// above turned back into that byte, the rest encoded as UTF-8.
QByteArray fromDisplay(const QString &path);

// Where a path inside the package leads with every link resolved (realpath);
// nullopt when that fails.
std::optional<QByteArray> resolved(const QByteArray &path);
// The same for a file already open: the path the kernel holds for it
// (/proc/self/fd), else the path given resolved.
std::optional<QByteArray> resolvedOpen(int fd, const QByteArray &path);

} // namespace NativeFileNames
