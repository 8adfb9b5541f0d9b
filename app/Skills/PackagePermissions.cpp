#include "Skills/PackagePermissions.h"

#include "Core/NativeFileNames.h"
#include "Core/TandrelError.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>

namespace PackagePermissions {

void stripExecutableBits(const QString &folder)
{
    // Walked on native bytes: a folder whose name is not UTF-8 is stripped too.
    QList<QByteArray> folders { QFile::encodeName(folder) };
    while (!folders.isEmpty()) {
        const QByteArray current = folders.takeLast();
        const auto names = NativeFileNames::list(current);
        if (!names)
            continue;
        for (const QByteArray &name : *names) {
            if (name == ".git")
                continue;
            const QByteArray path = current + '/' + name;
            struct stat status
            {
            };
            if (::lstat(path.constData(), &status) != 0)
                continue;
            if (S_ISDIR(status.st_mode)) {
                folders.append(path);
                continue;
            }
            if (!S_ISREG(status.st_mode) || (status.st_mode & 0111) == 0)
                continue;
            if (::chmod(path.constData(), status.st_mode & 07666) != 0)
                throw FileError(NativeFileNames::display(path), QString::fromLocal8Bit(std::strerror(errno)));
        }
    }
}

} // namespace PackagePermissions
