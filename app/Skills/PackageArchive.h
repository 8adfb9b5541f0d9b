#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <functional>
#include <optional>

// An archive a package ships, read in memory through libarchive (the library
// bsdtar is built on): zip and the formats built on it, tar, and tar or a
// single file compressed by gzip, bzip2, xz or zstd. Nothing is ever unpacked
// to disk, and no member is followed out of the archive.
namespace PackageArchive {

// Unpacked bytes one archive a package ships may come to, with every archive
// inside it; and how many times its own packed size one archive may unpack to
// (an archive smaller than the floor may unpack to the floor).
inline constexpr qint64 totalBudget = 64 * 1024 * 1024;
inline constexpr qint64 ratioLimit = 100;
inline constexpr qint64 ratioFloor = 1024 * 1024;
// Archives inside archives are read this deep; the outermost is the first.
inline constexpr int maxDepth = 3;

// What is left of totalBudget while an archive and those inside it are read.
struct Budget
{
    qint64 remaining = totalBudget;
};

// Whether the bytes open as an archive read here: a zip's local header or
// its end record (an empty zip), gzip, bzip2, xz, zstd, or a tar header.
bool startsAsArchive(QByteArrayView bytes);
// Whether a zip's end record lies within the last bytes, where Python's
// zipimport looks for one: a file of any other shape (an image, a script)
// that ends in a zip can be put on sys.path and imported from.
bool endsAsZip(QByteArrayView bytes);

struct Member
{
    // As stored in the archive, relative; never leads out of it.
    QByteArray name;
    QByteArray bytes;
    // Any execute bit of the member's mode.
    bool executable = false;
};

// Hands every regular file of the archive to visit, in the archive's order
// (folders are passed over). Answers why the archive could not be read
// whole, as the end of a sentence ("… because it is damaged"), or nullopt:
// a member whose name leads out of it ("../x", "/etc/x"), a link or any
// other kind of entry, an encrypted member, a damaged archive, or one that
// would unpack past the budget or ratioLimit times its size. Members met
// before such a problem were handed over already; the archive is never
// read past a damaged part.
std::optional<QString> read(
    QByteArrayView archive, Budget &budget, const std::function<void(Member &&)> &visit);

} // namespace PackageArchive
