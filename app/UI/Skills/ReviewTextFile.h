#pragma once

#include <QString>

#include <optional>

// Reads one file of a quarantined package for the read-only viewer. The size
// is checked before anything is read and at most one byte past the limit is
// read, so a huge file costs nothing; only regular files are opened for
// reading, so a FIFO or device never blocks the window.
namespace ReviewTextFile {

constexpr qint64 maximumBytes = 1000000;

struct Outcome
{
    enum class Kind { text, unsupported, readFailed };
    Kind kind = Kind::readFailed;
    QString text; // for text
    QString failureReason; // for readFailed: the system's description
};

// `path` is the file-system path, already resolved inside the package.
Outcome read(const QString &path);

} // namespace ReviewTextFile
