#include "Skills/PackagePermissions.h"

#include "Session/TandrelError.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>

namespace PackagePermissions {

void stripExecutableBits(const QString &folder)
{
    QStringList folders { folder };
    while (!folders.isEmpty()) {
        const QString current = folders.takeLast();
        const QStringList names = QDir(current).entryList(
            QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::NoSort);
        for (const QString &name : names) {
            if (name == QLatin1String(".git"))
                continue;
            const QString path = current + QLatin1Char('/') + name;
            const QByteArray native = QFile::encodeName(path);
            struct stat status
            {
            };
            if (::lstat(native.constData(), &status) != 0)
                continue;
            if (S_ISDIR(status.st_mode)) {
                folders.append(path);
                continue;
            }
            if (!S_ISREG(status.st_mode) || (status.st_mode & 0111) == 0)
                continue;
            if (::chmod(native.constData(), status.st_mode & 07666) != 0)
                throw FileError(path, QString::fromLocal8Bit(std::strerror(errno)));
        }
    }
}

} // namespace PackagePermissions
