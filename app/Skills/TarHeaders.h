#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <optional>
#include <vector>

// A tar's headers walked the way the strict readers walk them (Python's
// tarfile, GNU tar): 512-byte records, pax extended records that rename or
// resize the next member, GNU long names, and the ustar prefix field, which
// tarfile prepends under any magic. Only headers are read; no data is copied.
// Compared with libarchive's reading of the same bytes, it tells where the
// readers part. Only a canonical tar passes: every byte some reader could
// read otherwise (an extended header's padding, a name field past its NUL,
// anything after the first zero block) is as a canonical writer leaves it.
namespace TarHeaders {

struct Entry
{
    enum class Kind { file, folder, other };
    // As the strict readers name it, a folder's trailing slash dropped.
    QByteArray name;
    Kind kind = Kind::file;
    qint64 size = 0;
    // Where the member's first header is: its extended records' (a global
    // one included), as libarchive reports a header's position.
    qint64 headerAt = 0;
};

struct Walk
{
    std::vector<Entry> entries;
    // Where the walk stopped: the first end-of-archive record, a block
    // that is no header, or the end of the bytes.
    qint64 endAt = 0;
    // A reading the readers are known to take differently, said as the end
    // of a sentence ("… because it holds …"); nullopt when none was met.
    std::optional<QString> problem;
};

// At most maxEntries members are listed; a tar with more is a problem.
Walk walk(QByteArrayView bytes, qsizetype maxEntries);

} // namespace TarHeaders
