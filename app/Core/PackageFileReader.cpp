#include "Core/PackageFileReader.h"

#include "Core/NativeFileNames.h"
#include "Core/TandrelError.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace PackageFileReader {
namespace {

class FileDescriptor
{
public:
    explicit FileDescriptor(int fd)
        : m_fd(fd)
    {
    }
    ~FileDescriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    FileDescriptor(const FileDescriptor &) = delete;
    FileDescriptor &operator=(const FileDescriptor &) = delete;
    int get() const { return m_fd; }

private:
    int m_fd;
};

FileError systemError(const QString &path)
{
    return FileError(path, QString::fromLocal8Bit(std::strerror(errno)));
}

bool isInsideOrAt(const QByteArray &resolved, const QByteArray &root)
{
    return resolved == root || resolved.startsWith(root.endsWith('/') ? root : root + '/');
}

// The path with every link resolved; empty (errno set) when that fails.
QByteArray resolvedPath(const QByteArray &path)
{
    char *resolved = ::realpath(path.constData(), nullptr);
    if (!resolved)
        return {};
    QByteArray result(resolved);
    std::free(resolved);
    return result;
}

// Reads into bytes until it is full or the file ends; answers how many bytes were read.
qsizetype fillFrom(int fd, QByteArray &bytes, const QString &path)
{
    qsizetype filled = 0;
    while (filled < bytes.size()) {
        const ssize_t got = ::read(fd, bytes.data() + filled, static_cast<size_t>(bytes.size() - filled));
        if (got < 0) {
            if (errno == EINTR)
                continue;
            throw systemError(path);
        }
        if (got == 0)
            break;
        filled += got;
    }
    return filled;
}

// Reads an opened regular file of known size, never more than maxBytes + 1.
std::optional<QByteArray> readBounded(int fd, qint64 size, qint64 maxBytes, const QString &path)
{
    QByteArray bytes(static_cast<qsizetype>(std::min(size, maxBytes)) + 1, Qt::Uninitialized);
    const qsizetype filled = fillFrom(fd, bytes, path);
    if (filled > maxBytes)
        return std::nullopt;
    bytes.truncate(filled);
    return bytes;
}

// The first headBytes of an opened file (fewer only at its end).
QByteArray readHead(int fd, const QString &path)
{
    QByteArray head(headBytes, Qt::Uninitialized);
    const qsizetype filled = fillFrom(fd, head, path);
    head.truncate(filled);
    return head;
}

bool isContinuation(unsigned char byte)
{
    return (byte & 0xC0) == 0x80;
}

} // namespace

Contents read(const QString &path, qint64 maxBytes)
{
    QByteArray native = QFile::encodeName(path);
    // A path shown with escaped bytes ("d\xFE", see NativeFileNames) is read
    // by those bytes when nothing bears the escaped name itself.
    struct stat status
    {
    };
    if (path.contains(QLatin1String("\\x")) && ::lstat(native.constData(), &status) != 0)
        native = NativeFileNames::fromDisplay(path);
    return readNative(native, maxBytes);
}

namespace {

// errno's error for the file, read before the name is decoded.
[[noreturn]] void fail(const QByteArray &nativePath)
{
    const QString reason = QString::fromLocal8Bit(std::strerror(errno));
    throw FileError(QFile::decodeName(nativePath), reason);
}

// The file opened for reading (fd < 0: the open failed, errno set); path only names it in errors.
Contents readOpened(int openedFd, const QByteArray &nativePath, qint64 maxBytes)
{
    const auto path = [&] { return QFile::decodeName(nativePath); };
    const FileDescriptor fd(openedFd);
    if (fd.get() < 0) {
        if (errno == ELOOP)
            return { Contents::Kind::notRegularFile, {}, {} };
        fail(nativePath);
    }
    struct stat status
    {
    };
    if (::fstat(fd.get(), &status) != 0)
        fail(nativePath);
    if (!S_ISREG(status.st_mode))
        return { Contents::Kind::notRegularFile, {}, {} };
    const bool executable = (status.st_mode & 0111) != 0;
    if (status.st_size > maxBytes)
        return { Contents::Kind::tooLarge, {}, readHead(fd.get(), path()), executable };
    // Read to the end, bounded: a file that grows meanwhile is still cut at the limit + 1.
    QByteArray bytes(static_cast<qsizetype>(status.st_size) + 1, Qt::Uninitialized);
    qsizetype filled = 0;
    while (filled < bytes.size()) {
        const qsizetype wanted = bytes.size() - filled;
        const ssize_t got = ::read(fd.get(), bytes.data() + filled, static_cast<size_t>(wanted));
        if (got < 0) {
            if (errno == EINTR)
                continue;
            fail(nativePath);
        }
        if (got == 0)
            break;
        filled += got;
        // Short at the size it had: the file ends there, no read more needed to tell.
        if (got < wanted && filled == status.st_size)
            break;
    }
    if (filled > maxBytes)
        return { Contents::Kind::tooLarge, {}, bytes.first(std::min(filled, headBytes)), executable };
    bytes.truncate(filled);
    return { Contents::Kind::read, std::move(bytes), {}, executable };
}

constexpr int readFlags = O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | O_NOCTTY;

} // namespace

Contents readNative(const QByteArray &nativePath, qint64 maxBytes)
{
    // O_NONBLOCK: a FIFO put in the file's place must not hang the open.
    return readOpened(::open(nativePath.constData(), readFlags), nativePath, maxBytes);
}

Contents readNativeAt(int folderFd, const QByteArray &name, const QByteArray &path, qint64 maxBytes)
{
    return readOpened(::openat(folderFd, name.constData(), readFlags), path, maxBytes);
}

bool looksBinary(QByteArrayView bytes)
{
    constexpr qsizetype sniffLength = 8 * 1024;
    return bytes.first(std::min(bytes.size(), sniffLength)).contains('\0');
}

PackageRead readInside(const QString &root, const QString &path, qint64 maxBytes)
{
    const QByteArray resolvedRoot = resolvedPath(QFile::encodeName(root));
    if (resolvedRoot.isEmpty())
        throw systemError(root);
    const QByteArray resolved = resolvedPath(QFile::encodeName(path));
    if (resolved.isEmpty())
        throw systemError(path);
    if (!isInsideOrAt(resolved, resolvedRoot))
        return { Refusal::outsidePackage, {} };
    // O_NONBLOCK: a FIFO put in the file's place must not hang the open.
    const FileDescriptor fd(
        ::open(resolved.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (fd.get() < 0) {
        // A link put in place of the resolved file since realpath.
        if (errno == ELOOP)
            return { Refusal::outsidePackage, {} };
        throw systemError(path);
    }
    struct stat status
    {
    };
    if (::fstat(fd.get(), &status) != 0)
        throw systemError(path);
    if (!S_ISREG(status.st_mode))
        return { Refusal::notRegularFile, {} };
    // A folder on the way swapped for a link since realpath: the opened file tells.
    const QByteArray opened
        = resolvedPath(QByteArrayLiteral("/proc/self/fd/") + QByteArray::number(fd.get()));
    if (opened.isEmpty() || !isInsideOrAt(opened, resolvedRoot))
        return { Refusal::outsidePackage, {} };
    if (status.st_size > maxBytes)
        return { Refusal::tooLarge, {} };
    std::optional<QByteArray> bytes = readBounded(fd.get(), status.st_size, maxBytes, path);
    if (!bytes)
        return { Refusal::tooLarge, {} };
    return { std::nullopt, std::move(*bytes) };
}

std::optional<QString> decodeText(QByteArrayView bytes)
{
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes = bytes.sliced(3);
    if (!isText(bytes))
        return std::nullopt;
    return QString::fromUtf8(bytes);
}

std::optional<QString> readInsideText(const QString &root, const QString &path, qint64 maxBytes)
{
    try {
        const PackageRead read = readInside(root, path, maxBytes);
        if (read.refusal)
            return std::nullopt;
        return decodeText(read.bytes);
    } catch (const FileError &) {
        return std::nullopt;
    }
}

QString describe(Refusal refusal)
{
    switch (refusal) {
    case Refusal::outsidePackage:
        return QStringLiteral("it is a link that leads outside its folder");
    case Refusal::notRegularFile:
        return QStringLiteral("it is not a regular file");
    case Refusal::tooLarge:
        return QStringLiteral("it is too large to show");
    }
    return {};
}

bool isText(QByteArrayView bytes)
{
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.data());
    const auto *end = p + bytes.size();
    while (p < end) {
        const unsigned char lead = *p;
        if (lead != 0 && lead < 0x80) {
            ++p;
            continue;
        }
        if (lead == 0)
            return false;
        int length = 0;
        unsigned minimum = 0;
        unsigned scalar = 0;
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2, minimum = 0x80, scalar = lead & 0x1F;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3, minimum = 0x800, scalar = lead & 0x0F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4, minimum = 0x10000, scalar = lead & 0x07;
        } else {
            return false;
        }
        if (end - p < length)
            return false;
        for (int k = 1; k < length; ++k) {
            if (!isContinuation(p[k]))
                return false;
            scalar = (scalar << 6) | (p[k] & 0x3F);
        }
        if (scalar < minimum || scalar > 0x10FFFF || (scalar >= 0xD800 && scalar <= 0xDFFF))
            return false;
        p += length;
    }
    return true;
}

std::optional<QString> readText(const QString &path)
{
    try {
        const Contents contents = read(path);
        if (contents.kind != Contents::Kind::read || !isText(contents.bytes))
            return std::nullopt;
        return QString::fromUtf8(contents.bytes);
    } catch (const FileError &) {
        return std::nullopt;
    }
}

} // namespace PackageFileReader
