#include "Core/ShownFile.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QStringDecoder>

#include <algorithm>
#include <cerrno>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ShownFile {
namespace {

// Closes the descriptor on every way out.
struct Descriptor
{
    int fd = -1;
    ~Descriptor()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

} // namespace

Read read(const QString &path, qint64 limitBytes)
{
    Descriptor file;
    file.fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (file.fd < 0) {
        if (errno == ENOENT || errno == ENOTDIR)
            return { std::nullopt, Failure::missing };
        // O_NOFOLLOW on a link; an open that would have to wait (a device).
        if (errno == ELOOP || errno == ENXIO || errno == EWOULDBLOCK)
            return { std::nullopt, Failure::notRegular };
        return { std::nullopt, Failure::unreadable };
    }
    struct stat info
    {
    };
    if (::fstat(file.fd, &info) != 0)
        return { std::nullopt, Failure::unreadable };
    if (!S_ISREG(info.st_mode))
        return { std::nullopt, Failure::notRegular };
    if (info.st_size > limitBytes)
        return { std::nullopt, Failure::unreadable };
    QByteArray bytes;
    bytes.resize(static_cast<qsizetype>(info.st_size));
    qsizetype filled = 0;
    // One byte past the limit tells a file that grew since fstat.
    for (;;) {
        if (filled == bytes.size()) {
            if (bytes.size() > limitBytes)
                return { std::nullopt, Failure::unreadable };
            bytes.resize(std::min<qint64>(limitBytes + 1, bytes.size() + 64 * 1024));
        }
        const ssize_t got
            = ::read(file.fd, bytes.data() + filled, static_cast<size_t>(bytes.size() - filled));
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return { std::nullopt, Failure::unreadable };
        }
        if (got == 0)
            break;
        filled += got;
    }
    bytes.truncate(filled);
    if (bytes.size() > limitBytes)
        return { std::nullopt, Failure::unreadable };
    return { std::move(bytes), Failure::missing };
}

Text readUtf8(const QString &path, qint64 limitBytes)
{
    Read raw = read(path, limitBytes);
    if (!raw.bytes)
        return { std::nullopt, raw.failure };
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(*raw.bytes);
    if (decoder.hasError())
        return { std::nullopt, Failure::notUtf8 };
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    return { std::move(text), Failure::missing };
}

QImage image(const QString &path, QSize filling)
{
    Read raw = read(path, largestImageBytes);
    if (!raw.bytes)
        return {};
    QBuffer buffer(&*raw.bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    if (filling.isValid()) {
        const QSize original = reader.size();
        if (original.isValid()) {
            const QSize scaled = original.scaled(filling, Qt::KeepAspectRatioByExpanding);
            // Decoding straight at the shown size keeps big screenshots cheap.
            if (scaled.width() < original.width())
                reader.setScaledSize(scaled);
        }
    }
    return reader.read();
}

QStringList regularFiles(const QString &folder, bool (*accept)(const QString &name))
{
    struct stat folderInfo
    {
    };
    if (::lstat(QFile::encodeName(folder).constData(), &folderInfo) != 0 || !S_ISDIR(folderInfo.st_mode))
        return {};
    QStringList names;
    for (const QString &name :
        QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System)) {
        if (accept && !accept(name))
            continue;
        struct stat info
        {
        };
        const QString path = folder + QLatin1Char('/') + name;
        if (::lstat(QFile::encodeName(path).constData(), &info) == 0 && S_ISREG(info.st_mode))
            names.append(name);
    }
    std::sort(names.begin(), names.end(), [](const QString &a, const QString &b) { return a < b; });
    return names;
}

} // namespace ShownFile
