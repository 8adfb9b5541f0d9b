#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>
#include <QStringList>

#include <optional>

// Reading the library's files for a screen. A screen shows a file only when it
// is a regular file: the name itself is never followed as a link
// (O_NOFOLLOW), and the open never waits (O_NONBLOCK), so a FIFO, a device or
// a socket in a recording's folder is refused before a byte is read instead
// of freezing the window; the kind is taken from the opened descriptor
// (fstat), so nothing can be swapped in between a check and the read.
namespace ShownFile {

// Screenshots are far below this; anything larger is not one of ours.
inline constexpr qint64 largestImageBytes = 256 * 1024 * 1024;

enum class Failure {
    missing, // nothing by that name
    notRegular, // a link, folder, FIFO, device or socket
    unreadable, // permissions, I/O errors, or larger than the limit
    notUtf8, // readUtf8 only
};

struct Read
{
    std::optional<QByteArray> bytes;
    Failure failure = Failure::missing;
};

Read read(const QString &path, qint64 limitBytes);

struct Text
{
    std::optional<QString> text;
    Failure failure = Failure::missing;
};

// The file as UTF-8 text, a leading byte-order mark dropped.
Text readUtf8(const QString &path, qint64 limitBytes);

// The image in the file, decoded from the bytes read as above; a null image
// when the file is refused or holds no image. With a size, decoded at about
// the size that fills it (for thumbnails).
QImage image(const QString &path, QSize filling = QSize());

// The visible entries of folder that are regular files themselves (no links), for
// which accept(name) holds, sorted by name as plain text; none when the
// folder itself is a link or not a folder.
QStringList regularFiles(const QString &folder, bool (*accept)(const QString &name));

} // namespace ShownFile
