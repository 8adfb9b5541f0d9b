#include "Updates/AppImageReplacer.h"

#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace AppImageReplacer {

QString stagingTemplate(const QString &target)
{
    const QFileInfo info(target);
    return info.absolutePath() + QStringLiteral("/.") + info.fileName() + QStringLiteral(".update-XXXXXX");
}

bool replace(const QString &staged, const QString &target, QString *error)
{
    auto fail = [&](const QString &what) {
        if (error)
            *error = QStringLiteral("Couldn't replace %1: %2 (%3).")
                         .arg(target, what, QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    };
    const QByteArray stagedPath = QFile::encodeName(staged);
    const QByteArray targetPath = QFile::encodeName(target);

    mode_t mode = 0755;
    struct stat targetStat
    {
    };
    if (::stat(targetPath.constData(), &targetStat) == 0)
        mode = (targetStat.st_mode & 07777) | S_IXUSR | S_IRUSR;
    if (::chmod(stagedPath.constData(), mode) != 0)
        return fail(QStringLiteral("the new file's permissions could not be set"));

    const int fd = ::open(stagedPath.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return fail(QStringLiteral("the new file could not be opened"));
    const int synced = ::fsync(fd);
    ::close(fd);
    if (synced != 0)
        return fail(QStringLiteral("the new file could not be written to disk"));

    if (::rename(stagedPath.constData(), targetPath.constData()) != 0)
        return fail(QStringLiteral("the new file could not be moved into place"));

    // Make the rename itself durable.
    const QByteArray folder = QFile::encodeName(QFileInfo(target).absolutePath());
    const int folderFd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd >= 0) {
        ::fsync(folderFd);
        ::close(folderFd);
    }
    return true;
}

} // namespace AppImageReplacer
