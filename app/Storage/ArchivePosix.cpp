#include "Storage/ArchivePosix.h"

#include "Core/TandrelError.h"
#include "Storage/NoSpaceError.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace ArchivePosix {

std::string native(const QString &path)
{
    return QFile::encodeName(path).toStdString();
}

void fail(const QString &path, int error)
{
    const QString reason = QString::fromLocal8Bit(std::strerror(error));
    if (error == ENOSPC || error == EDQUOT)
        throw NoSpaceError(path, reason);
    throw FileError(path, reason);
}

void Fd::reset()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

long readFully(int fd, char *buffer, long size, const QString &path)
{
    long total = 0;
    while (total < size) {
        const ssize_t count = ::read(fd, buffer + total, static_cast<size_t>(size - total));
        if (count == 0)
            break;
        if (count < 0) {
            if (errno == EINTR)
                continue;
            fail(path, errno);
        }
        total += count;
    }
    return total;
}

void writeFully(int fd, const char *data, long size, const QString &path)
{
    long written = 0;
    while (written < size) {
        const ssize_t count = ::write(fd, data + written, static_cast<size_t>(size - written));
        if (count < 0) {
            if (errno == EINTR)
                continue;
            fail(path, errno);
        }
        written += count;
    }
}

void makeFolders(const QString &path)
{
    const QString clean = QDir::cleanPath(path);
    struct stat status
    {
    };
    if (::stat(native(clean).c_str(), &status) == 0) {
        if (!S_ISDIR(status.st_mode))
            fail(clean, ENOTDIR);
        return;
    }
    const int slash = clean.lastIndexOf(QLatin1Char('/'));
    if (slash > 0)
        makeFolders(clean.left(slash));
    if (::mkdir(native(clean).c_str(), 0700) != 0 && errno != EEXIST)
        fail(clean, errno);
}

} // namespace ArchivePosix
