#include "Core/LibraryPrivacy.h"

#include "Core/PrivateFolder.h"
#include "Core/TandrelError.h"
#include "Core/TandrelStorage.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace LibraryPrivacy {
namespace {

QString cleanRoot()
{
    return QDir::cleanPath(QDir(TandrelStorage::root()).absolutePath());
}

// The components below the root, or nothing when path is not inside it.
std::optional<QStringList> componentsBelowRoot(const QString &path, const QString &root)
{
    const QString cleaned = QDir::cleanPath(QDir(path).absolutePath());
    if (!cleaned.startsWith(root + QLatin1Char('/')))
        return std::nullopt;
    return cleaned.mid(root.size() + 1).split(QLatin1Char('/'), Qt::SkipEmptyParts);
}

QString systemError()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

// The root created private, or made private when an earlier version left it
// readable by others. A root that is a link is the user's choice: left alone.
void makeRootPrivate(const QString &root)
{
    const QByteArray native = QFile::encodeName(root);
    struct stat status;
    if (::lstat(native.constData(), &status) != 0) {
        if (!PrivateFolder::makePath(root))
            throw FileError(root, QStringLiteral("could not create the folder"));
        ::chmod(native.constData(), S_IRWXU);
        return;
    }
    if (S_ISDIR(status.st_mode) && status.st_uid == ::getuid() && (status.st_mode & 07777) != S_IRWXU)
        ::chmod(native.constData(), S_IRWXU);
}

} // namespace

bool isInsideLibrary(const QString &path)
{
    return componentsBelowRoot(path, cleanRoot()).has_value();
}

void requireSafeWriteTarget(const QString &path)
{
    const QString root = cleanRoot();
    const auto components = componentsBelowRoot(path, root);
    if (!components || components->isEmpty())
        return;
    QString current = root;
    for (qsizetype i = 0; i < components->size(); ++i) {
        current += QLatin1Char('/') + components->at(i);
        struct stat status;
        if (::lstat(QFile::encodeName(current).constData(), &status) != 0) {
            if (errno == ENOENT)
                return; // a new file or folder: nothing below it exists yet
            throw FileError(path, systemError());
        }
        const bool last = i == components->size() - 1;
        if (S_ISLNK(status.st_mode))
            throw FileError(path,
                last ? QStringLiteral(
                    "it is a symbolic link; Tandrel writes only regular files in its library")
                     : QStringLiteral(
                         "%1 is a symbolic link; Tandrel never writes through links in its library")
                           .arg(current));
        if (last ? !S_ISREG(status.st_mode) : !S_ISDIR(status.st_mode))
            throw FileError(path,
                QStringLiteral("%1 is not a %2")
                    .arg(current, last ? QStringLiteral("regular file") : QStringLiteral("folder")));
    }
}

void makeFolder(const QString &path)
{
    const QString root = cleanRoot();
    const auto components = componentsBelowRoot(path, root);
    if (!components) {
        if (QDir::cleanPath(QDir(path).absolutePath()) == root)
            makeRootPrivate(root);
        else if (!QDir().mkpath(path))
            throw FileError(path, QStringLiteral("could not create the folder"));
        if (!QFileInfo(path).isDir())
            throw FileError(path, QStringLiteral("could not create the folder"));
        return;
    }
    makeRootPrivate(root);
    QString current = root;
    for (const QString &component : *components) {
        current += QLatin1Char('/') + component;
        const QByteArray native = QFile::encodeName(current);
        struct stat status;
        if (::lstat(native.constData(), &status) == 0) {
            if (S_ISLNK(status.st_mode))
                throw FileError(path,
                    QStringLiteral("%1 is a symbolic link; Tandrel never writes through links in its library")
                        .arg(current));
            if (!S_ISDIR(status.st_mode))
                throw FileError(path, QStringLiteral("%1 is not a folder").arg(current));
            continue;
        }
        if (::mkdir(native.constData(), S_IRWXU) != 0 && errno != EEXIST)
            throw FileError(path, systemError());
        // mkdir's mode passes through the umask; the folder must be private whatever it is.
        ::chmod(native.constData(), S_IRWXU);
    }
}

void prepareFile(const QString &path)
{
    requireSafeWriteTarget(path);
    const bool inside = isInsideLibrary(path);
    const QByteArray native = QFile::encodeName(path);
    const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC,
        inside ? S_IRUSR | S_IWUSR : 0666);
    if (fd < 0)
        throw FileError(path, systemError());
    if (inside)
        ::fchmod(fd, S_IRUSR | S_IWUSR);
    ::close(fd);
}

} // namespace LibraryPrivacy
