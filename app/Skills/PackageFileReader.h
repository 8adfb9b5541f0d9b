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

struct Contents
{
    enum class Kind { read, tooLarge, notRegularFile };
    Kind kind = Kind::read;
    // Only for Kind::read.
    QByteArray bytes;
};

// Raises FileError when the file cannot be opened or read.
Contents read(const QString &path, qint64 maxBytes = maxTextBytes);
// The same by the path's native bytes, for names that are not UTF-8.
Contents readNative(const QByteArray &path, qint64 maxBytes = maxTextBytes);

// What the scanner skips as binary: a zero byte within the first 8 KiB.
// Anything else, valid UTF-8 or not, is read as text.
bool looksBinary(QByteArrayView bytes);
// No zero byte and valid UTF-8 (no overlong forms, surrogates or values past U+10FFFF).
bool isText(QByteArrayView bytes);
// The package file as text: nullopt when it cannot be read, is not a regular
// file, is larger than maxTextBytes or is not text.
std::optional<QString> readText(const QString &path);

} // namespace PackageFileReader
