#include "Core/PrivateFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace PrivateFolder {

bool makePath(const QString &path)
{
    const QString cleaned = QDir::cleanPath(QDir(path).absolutePath());
    const QStringList components = cleaned.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    QString current;
    for (const QString &component : components) {
        current += QLatin1Char('/') + component;
        const QByteArray native = QFile::encodeName(current);
        struct stat status;
        if (::lstat(native.constData(), &status) == 0 || errno != ENOENT)
            continue;
        if (::mkdir(native.constData(), S_IRWXU) != 0) {
            if (errno == EEXIST)
                continue; // made meanwhile by someone else: theirs to keep as it is
            return false;
        }
        // mkdir's mode passes through the umask.
        ::chmod(native.constData(), S_IRWXU);
    }
    return QFileInfo(cleaned).isDir();
}

bool makeOwn(const QString &path)
{
    if (!makePath(path))
        return false;
    const QByteArray native = QFile::encodeName(QDir::cleanPath(QDir(path).absolutePath()));
    struct stat status;
    if (::lstat(native.constData(), &status) == 0 && S_ISDIR(status.st_mode) && status.st_uid == ::getuid()
        && (status.st_mode & 07777) != S_IRWXU)
        ::chmod(native.constData(), S_IRWXU);
    return true;
}

} // namespace PrivateFolder
