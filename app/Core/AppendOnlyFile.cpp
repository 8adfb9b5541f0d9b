#include "Core/AppendOnlyFile.h"

#include "Core/LibraryPrivacy.h"
#include "Core/TandrelError.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString systemError(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

} // namespace

AppendOnlyFile::AppendOnlyFile(const QString &path)
    : m_path(path)
{
    LibraryPrivacy::requireSafeWriteTarget(path);
    const QByteArray native = QFile::encodeName(path);
    // Read access only to look at the last byte. O_NONBLOCK: a FIFO left at
    // the path must not hang the open.
    m_fd = ::open(native.constData(), O_RDWR | O_CREAT | O_APPEND | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK,
        S_IRUSR | S_IWUSR);
    if (m_fd < 0)
        throw FileError(path, systemError(errno));
    struct stat status;
    if (::fstat(m_fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(m_fd);
        m_fd = -1;
        throw FileError(path, QStringLiteral("it is not a regular file"));
    }
    if (LibraryPrivacy::isInsideLibrary(path) && (status.st_mode & 07777) != (S_IRUSR | S_IWUSR))
        ::fchmod(m_fd, S_IRUSR | S_IWUSR);
}

AppendOnlyFile::~AppendOnlyFile()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

bool AppendOnlyFile::endsAtLineStart() const
{
    struct stat status;
    if (::fstat(m_fd, &status) != 0 || status.st_size == 0)
        return true;
    char last = 0;
    if (::pread(m_fd, &last, 1, status.st_size - 1) != 1) {
        // Starting a new line when unsure costs at most an empty line, which readers drop.
        return false;
    }
    return last == '\n';
}

void AppendOnlyFile::append(const QByteArray &bytes)
{
    const char *data = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t written = ::write(m_fd, data, static_cast<size_t>(left));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            throw FileError(m_path, systemError(errno));
        }
        data += written;
        left -= written;
    }
}
