#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <functional>
#include <optional>
#include <variant>

// An archive a package ships, read in memory through libarchive (the library
// bsdtar is built on): zip and the formats built on it, tar, and a stream
// compressed by gzip, bzip2, xz, zstd, compress or lzip. Each format is
// chosen from the bytes here, never by libarchive's own guess, and a reading
// that another reader of the same bytes could take differently (Python's
// zipfile and tarfile, GNU tar, unzip) is called damage. Nothing is ever
// unpacked to disk, and no member is followed out of the archive.
namespace PackageArchive {

// Unpacked bytes one archive a package ships may come to, with every archive
// inside it; and how many times its own packed size one archive may unpack to
// (an archive smaller than the floor may unpack to the floor).
inline constexpr qint64 totalBudget = 64 * 1024 * 1024;
inline constexpr qint64 ratioLimit = 100;
inline constexpr qint64 ratioFloor = 1024 * 1024;
// Entries (folders too) all the archives of one package may hold together.
inline constexpr qint64 memberLimit = 10'000;
// Archives inside archives are read this deep; the outermost is the first.
// A compressed stream is no archive of its own: a tar.gz is one level.
inline constexpr int maxDepth = 3;
// Compressed streams inside one another, however deep in archives.
inline constexpr int maxCompressedLayers = 4;

// What is left of totalBudget, and of memberLimit, while an archive and
// those inside it are read.
struct Budget
{
    qint64 remaining = totalBudget;
    qint64 members = memberLimit;
};

// Every way a reader may take the bytes as an archive, judged from the bytes
// alone: what GNU tar, Python's tarfile and zipfile, zipimport and unzip look for.
struct Readings
{
    // A tar header at the start: "ustar" at offset 257, or a header whose checksum holds.
    bool tar = false;
    // A header with a checksum that holds further on, at a multiple of 512
    // bytes, with none at the start: GNU tar skips to it and extracts from there.
    bool tarPastTheStart = false;
    // The magic of a compressed stream at the start.
    bool compressed = false;
    // An end-of-central-directory record anywhere (zipfile and zipimport look
    // in the last 64 KiB and 22 bytes, unzip further), or a zip's local header
    // at the start.
    bool zip = false;

    bool any() const { return tar || tarPastTheStart || compressed || zip; }
};
Readings readingsOf(QByteArrayView bytes);

// Whether the bytes open as an archive: a tar header, a compressed stream,
// or a zip's local header or end record.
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

using Visit = std::function<void(Member &&)>;

// Why an archive could not be read whole, as the end of a sentence
// ("… because it is damaged"), or nullopt. Members met before such a problem
// were handed over already; the archive is never read past a damaged part.
// A member whose name leads out of it ("../x", "/etc/x"), a link or any other
// kind of entry, an encrypted member, damage of any kind, a warning, more
// entries than the budget's, or unpacking past the budget or ratioLimit times
// its size are problems.
using Problem = std::optional<QString>;

// The tar at the start of the bytes (not compressed), every regular file handed to visit.
Problem readTar(QByteArrayView bytes, Budget &budget, const Visit &visit);
// Every zip an end record before the last 64 KiB and 22 bytes ends (each one
// that does not read cleanly is damage), then the zip the end record in them
// names (zipfile's reading), checked against its
// local headers walked from its start (a streaming reader's), every regular
// file handed to visit. A folder entry with data, a folder by its mode but
// not by its name, sizes, names or methods the two headers disagree on, a
// CRC that fails, a second end record that fits, a zip64 end record or
// locator anywhere (readers differ on whether they take it), or a zip
// stream at the start that the directory does not describe are damage.
Problem readZip(QByteArrayView bytes, Budget &budget, const Visit &visit);

// A compressed stream unpacked whole, and the name its header stores, if any (gzip's).
struct Unpacked
{
    QByteArray bytes;
    QByteArray storedName;
};
std::variant<Unpacked, QString> unpack(QByteArrayView bytes, Budget &budget);

// What bsdtar (libarchive with its every built-in filter and format) takes
// the bytes for, beyond the readings above: a stream only libarchive's other
// filters decode (uuencode or base64 behind a "begin" line anywhere in the
// first 128 KiB, lz4, lzma, rpm), handed over decoded, with the name a
// "begin" line gives; and a format it chooses that is not read here (7-Zip,
// RAR, cpio, ISO 9660, an ar or WARC archive), or a zip or tar that
// readingsOf did not find, as a problem. Asked of every file, whatever its
// bytes: libarchive's own detection decides, from the first bytes it looks at.
struct OtherReading
{
    std::optional<Unpacked> decoded;
    Problem problem;
};
OtherReading otherReading(QByteArrayView bytes, const Readings &readings, Budget &budget);

// Every reading of readingsOf and otherReading, one after another, stopping
// at the first problem: a compressed stream that holds a tar hands over the
// tar's files; one that does not is its one member, named by its header or "data".
Problem read(QByteArrayView archive, Budget &budget, const Visit &visit);

} // namespace PackageArchive
