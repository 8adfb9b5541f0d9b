#include "UI/Skills/ReviewTextFile.h"

#include <QByteArray>
#include <QFile>
#include <QStringDecoder>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ReviewTextFile {

namespace {

Outcome failed(int error)
{
    Outcome outcome;
    outcome.kind = Outcome::Kind::readFailed;
    outcome.failureReason = QString::fromLocal8Bit(std::strerror(error));
    return outcome;
}

Outcome unsupported()
{
    Outcome outcome;
    outcome.kind = Outcome::Kind::unsupported;
    return outcome;
}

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

} // namespace

Outcome read(const QString &path)
{
    const QByteArray native = QFile::encodeName(path);
    // Non-blocking open: opening a FIFO for reading would otherwise wait for a writer.
    FileDescriptor file(::open(native.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (file.get() < 0)
        return failed(errno);
    struct stat status
    {
    };
    if (::fstat(file.get(), &status) != 0)
        return failed(errno);
    if (S_ISDIR(status.st_mode))
        return failed(EISDIR);
    if (!S_ISREG(status.st_mode) || status.st_size > maximumBytes)
        return unsupported();
    const int flags = ::fcntl(file.get(), F_GETFL);
    if (flags >= 0)
        ::fcntl(file.get(), F_SETFL, flags & ~O_NONBLOCK);

    // One byte past the limit tells a file that grew since fstat.
    QByteArray bytes(maximumBytes + 1, Qt::Uninitialized);
    qint64 total = 0;
    while (total < bytes.size()) {
        const ssize_t got = ::read(file.get(), bytes.data() + total, size_t(bytes.size() - total));
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return failed(errno);
        }
        if (got == 0)
            break;
        total += got;
    }
    bytes.truncate(total);
    if (total > maximumBytes || bytes.contains('\0'))
        return unsupported();
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return unsupported();
    Outcome outcome;
    outcome.kind = Outcome::Kind::text;
    outcome.text = std::move(text);
    return outcome;
}

} // namespace ReviewTextFile
