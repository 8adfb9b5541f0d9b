#pragma once

#include <QString>

// The sum of the logical sizes of every regular file below a folder, hidden
// ones included; symbolic links are neither counted nor followed. Raises
// FileError when the folder or any folder below it cannot be read: a smaller
// total would understate the library.
namespace RecordingStorage {
qint64 bytes(const QString &folder);
}
