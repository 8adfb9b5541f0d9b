#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <optional>

// The one way files of an outside package are read: never through a link at
// the final component (O_NOFOLLOW), never anything but a regular file, and the
// size checked on the open file (fstat) before a byte is read.
namespace PackageFileReader {

inline constexpr qint64 maxTextBytes = 1'000'000;
// SKILL.md and PROMPT.md: the documents the library lists are read whole up to this.
inline constexpr qint64 maxDocumentBytes = 8 * 1024 * 1024;

struct Contents
{
    enum class Kind { read, tooLarge, notRegularFile };
    Kind kind = Kind::read;
    // Only for Kind::read.
    QByteArray bytes;
    // Only for Kind::tooLarge: the file's first bytes (up to headBytes).
    QByteArray head;
    // Any execute bit of the file as opened (for read and tooLarge).
    bool executable = false;
};
inline constexpr qsizetype headBytes = 64;

// Raises FileError when the file cannot be opened or read.
Contents read(const QString &path, qint64 maxBytes = maxTextBytes);
// The same by the path's native bytes, for names that are not UTF-8.
Contents readNative(const QByteArray &path, qint64 maxBytes = maxTextBytes);
// The same for the entry name of the open folder folderFd, whose path is
// path (for errors only): no path is walked again for each file of a folder.
Contents readNativeAt(int folderFd, const QByteArray &name, const QByteArray &path, qint64 maxBytes = maxTextBytes);

// What the scanner skips as binary: a zero byte within the first 8 KiB.
// Anything else, valid UTF-8 or not, is read as text.
bool looksBinary(QByteArrayView bytes);

// Why a file of a library package (a skill's or prompt's folder) was not read.
enum class Refusal { outsidePackage, notRegularFile, tooLarge };
struct PackageRead
{
    std::optional<Refusal> refusal;
    // Only when nothing was refused.
    QByteArray bytes;
};
// The file at path, which names something inside the package folder root.
// Links are followed only while they resolve inside root (the root itself
// resolved first); only a regular file is opened, its size is checked before
// a byte is read, and the opened file is checked once more to lie inside
// root, so a link swapped in meanwhile leads nowhere. Raises FileError when
// the file is missing or cannot be read.
PackageRead readInside(const QString &root, const QString &path, qint64 maxBytes = maxTextBytes);
// The file read by readInside as text (a leading byte-order mark dropped);
// nullopt when it is missing, refused, or not text.
std::optional<QString> readInsideText(
    const QString &root, const QString &path, qint64 maxBytes = maxDocumentBytes);
// Text without a leading UTF-8 byte-order mark; nullopt when not text (isText).
std::optional<QString> decodeText(QByteArrayView bytes);
// The reason shown to the user, as the end of a sentence ("… because it …").
QString describe(Refusal refusal);

// No zero byte and valid UTF-8 (no overlong forms, surrogates or values past U+10FFFF).
bool isText(QByteArrayView bytes);
// The package file as text: nullopt when it cannot be read, is not a regular
// file, is larger than maxTextBytes or is not text.
std::optional<QString> readText(const QString &path);

} // namespace PackageFileReader
