#include "Capture/CaptureDiskWatch.h"

#include "Core/TandrelLog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace {

// Bytes an unprivileged writer may still use there; -1 when unknown.
qint64 bytesAvailable(const QString &folder)
{
    struct statvfs info
    {
    };
    if (::statvfs(QFile::encodeName(folder).constData(), &info) != 0)
        return -1;
    return qint64(info.f_bavail) * qint64(info.f_frsize);
}

} // namespace

CaptureDiskWatch::CaptureDiskWatch(QObject *parent)
    : QObject(parent)
{
    m_timer.setInterval(intervalMs);
    connect(&m_timer, &QTimer::timeout, this, &CaptureDiskWatch::check);
}

CaptureDiskWatch::~CaptureDiskWatch()
{
    releaseHeadroom();
}

void CaptureDiskWatch::start(const QString &folder)
{
    releaseHeadroom();
    m_folder = folder;
    m_full = false;
    m_headroom = QFileInfo(folder).absolutePath() + QStringLiteral("/.capture-headroom");
    // Allocated, not just sized: a sparse file would hold nothing back.
    const QByteArray path = QFile::encodeName(m_headroom);
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0) {
        const bool held = ::posix_fallocate(fd, 0, headroomBytes) == 0;
        ::close(fd);
        if (!held) {
            ::unlink(path.constData());
            m_headroom.clear();
        }
    } else {
        m_headroom.clear();
    }
    m_timer.start();
    check();
}

void CaptureDiskWatch::stop()
{
    m_timer.stop();
}

void CaptureDiskWatch::releaseHeadroom()
{
    if (m_headroom.isEmpty())
        return;
    ::unlink(QFile::encodeName(m_headroom).constData());
    m_headroom.clear();
}

void CaptureDiskWatch::giveBack(qint64 bytes)
{
    if (m_headroom.isEmpty())
        return;
    const QByteArray path = QFile::encodeName(m_headroom);
    struct stat held {};
    if (::stat(path.constData(), &held) != 0)
        return;
    [[maybe_unused]] const int cut = ::truncate(path.constData(), std::max<qint64>(0, held.st_size - bytes));
}

void CaptureDiskWatch::check()
{
    if (m_full || m_folder.isEmpty())
        return;
    const qint64 available = bytesAvailable(m_folder);
    if (available < 0 || available >= fullBelowBytes)
        return;
    m_full = true;
    m_timer.stop();
    TandrelLog::line(
        QStringLiteral("the disk holding %1 is full (%2 bytes left)").arg(m_folder).arg(available));
    emit diskFull();
}
