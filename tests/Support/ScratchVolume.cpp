#include "Support/ScratchVolume.h"

#include "Support/ProcessEnd.h"

#include <QDir>
#include <QFile>
#include <QProcess>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace tandrel::test {
namespace {

bool runTool(const QString &program, const QStringList &arguments)
{
    QProcess process;
    // clock: runs a tool named by the caller; its end is the state waited for
    process.setProgram(program);
    process.setArguments(arguments);
    process.setStandardInputFile(QProcess::nullDevice());
    process.start();
    if (!process.waitForFinished(30'000)) {
        endProcess(process);
        return false;
    }
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

void listAsExternal(const QString &mountPoint)
{
    QString listed = qEnvironmentVariable("TANDREL_TEST_EXTERNAL_MOUNTS");
    if (!listed.split(QLatin1Char(':')).contains(mountPoint))
        listed = listed.isEmpty() ? mountPoint : listed + QLatin1Char(':') + mountPoint;
    qputenv("TANDREL_TEST_EXTERNAL_MOUNTS", listed.toLocal8Bit());
}

} // namespace

ScratchVolume::ScratchVolume(qint64 sizeBytes, Kind kind)
    : m_size(sizeBytes)
    , m_kind(kind)
{
    m_mountPoint = m_dir.path() + QStringLiteral("/volume");
    QDir().mkpath(m_mountPoint);
    m_mountPoint = QDir(m_mountPoint).canonicalPath();
    if (::geteuid() == 0)
        m_mounted = mountFresh();
    if (m_mounted)
        listAsExternal(m_mountPoint);
}

ScratchVolume::~ScratchVolume()
{
    unmount();
}

bool ScratchVolume::mountFresh()
{
    if (m_kind == Kind::tmpfs)
        return mountAt({ QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
            QStringLiteral("size=%1,mode=0755").arg(m_size), QStringLiteral("tmpfs"), m_mountPoint });
    m_image = m_dir.path() + QStringLiteral("/image-%1.ext4").arg(++m_images);
    if (!makeExt4Image(m_image, m_size))
        return false;
    return mountAt({ QStringLiteral("-o"), QStringLiteral("loop"), m_image, m_mountPoint });
}

bool ScratchVolume::unmount()
{
    if (!m_mounted)
        return false;
    m_mounted = !umountAt(m_mountPoint);
    return !m_mounted;
}

bool ScratchVolume::remount()
{
    if (m_mounted || ::geteuid() != 0)
        return false;
    m_mounted = mountFresh();
    return m_mounted;
}

bool ScratchVolume::makeExt4Image(const QString &imagePath, qint64 sizeBytes)
{
    QFile image(imagePath);
    if (!image.open(QIODevice::WriteOnly) || !image.resize(sizeBytes))
        return false;
    image.close();
    return runTool(
        QStringLiteral("/usr/sbin/mkfs.ext4"), { QStringLiteral("-q"), QStringLiteral("-F"), imagePath });
}

bool ScratchVolume::mountAt(const QStringList &arguments)
{
    return runTool(QStringLiteral("/usr/bin/mount"), arguments);
}

bool ScratchVolume::umountAt(const QString &mountPoint)
{
    return runTool(QStringLiteral("/usr/bin/umount"), { mountPoint });
}

bool fillDisk(const QString &folder)
{
    const QByteArray path = QFile::encodeName(folder + QStringLiteral("/filler"));
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    // Halving the block down to one byte leaves no room a smaller write would find.
    const QByteArray block(256 * 1024, 'x');
    for (qsizetype size = block.size(); size > 0; size /= 2) {
        while (::write(fd, block.constData(), size_t(size)) == ssize_t(size)) { }
    }
    const bool full = errno == ENOSPC;
    ::close(fd);
    return full;
}

} // namespace tandrel::test
