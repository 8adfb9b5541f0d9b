#include "Storage/StagingFolder.h"

#include "Core/Utf8Text.h"
#include "Storage/ArchivePosix.h"

#include <QFile>
#include <QUuid>

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using ArchivePosix::Fd;
using ArchivePosix::native;

namespace {

// Named after its folder, so that no file of a recording copied into the
// folder can ever take the lock's place.
QString lockNameFor(const QString &folderName)
{
    return folderName + QStringLiteral(".lock");
}

QString folderName(const QString &path)
{
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

bool sameFile(const struct stat &a, const struct stat &b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Removes everything below an open folder except `keep`, never following a
// link; adds the sizes of the regular files removed to `freed`.
void removeContents(int folderFd, const QString &path, const std::string &keep, qint64 &freed)
{
    const int listingFd = ::openat(folderFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listingFd < 0)
        ArchivePosix::fail(path, errno);
    DIR *dir = ::fdopendir(listingFd);
    if (!dir) {
        const int error = errno;
        ::close(listingFd);
        ArchivePosix::fail(path, error);
    }
    // Names first, removals after: a folder changed while it is read may
    // return its entries in any order or twice.
    std::vector<std::string> names;
    int readError = 0;
    for (;;) {
        errno = 0;
        const dirent *entry = ::readdir(dir);
        if (!entry) {
            readError = errno;
            break;
        }
        const std::string name = entry->d_name;
        if (name != "." && name != ".." && name != keep)
            names.push_back(name);
    }
    ::closedir(dir);
    if (readError != 0)
        ArchivePosix::fail(path, readError);

    for (const std::string &name : names) {
        const QString childPath = path + QLatin1Char('/') + Utf8Text::decode(name.c_str());
        struct stat status
        {
        };
        if (::fstatat(folderFd, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0)
            ArchivePosix::fail(childPath, errno);
        if (S_ISDIR(status.st_mode)) {
            Fd child(::openat(folderFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            if (child.get() < 0)
                ArchivePosix::fail(childPath, errno);
            removeContents(child.get(), childPath, std::string(), freed);
            if (::unlinkat(folderFd, name.c_str(), AT_REMOVEDIR) != 0)
                ArchivePosix::fail(childPath, errno);
            continue;
        }
        if (::unlinkat(folderFd, name.c_str(), 0) != 0)
            ArchivePosix::fail(childPath, errno);
        if (S_ISREG(status.st_mode))
            freed += static_cast<qint64>(status.st_size);
    }
}

// Removes the folder whose descriptor and lock are held, the lock file last.
qint64 removeLocked(int folderFd, const QString &path, const QString &lockName)
{
    qint64 freed = 0;
    const std::string lock = native(lockName);
    removeContents(folderFd, path, lock, freed);
    if (::unlinkat(folderFd, lock.c_str(), 0) != 0 && errno != ENOENT)
        ArchivePosix::fail(path + QLatin1Char('/') + lockName, errno);
    if (::rmdir(native(path).c_str()) != 0)
        ArchivePosix::fail(path, errno);
    return freed;
}

} // namespace

StagingFolder::StagingFolder(const QString &parent, const QString &name)
    : m_path(parent + QLatin1Char('/') + name)
    , m_lockName(lockNameFor(name))
{
    const std::string path = native(m_path);
    if (::mkdir(path.c_str(), 0700) != 0)
        ArchivePosix::fail(m_path, errno);
    m_folderFd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    int error = m_folderFd < 0 ? errno : 0;
    if (!error) {
        // O_EXCL: a sweep that reached the new folder first made the lock file;
        // the folder is then its to remove.
        m_lockFd = ::openat(
            m_folderFd, native(m_lockName).c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (m_lockFd < 0 || ::flock(m_lockFd, LOCK_EX | LOCK_NB) != 0)
            error = errno;
    }
    if (!error) {
        // A sweep that took the lock between our open and our flock removed
        // the folder; what we hold would then be a lock on nothing.
        struct stat held
        {
        };
        struct stat named
        {
        };
        struct stat folderHeld
        {
        };
        struct stat folderNamed
        {
        };
        if (::fstat(m_lockFd, &held) != 0 || ::fstatat(m_folderFd, native(m_lockName).c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0
            || ::fstat(m_folderFd, &folderHeld) != 0 || ::lstat(path.c_str(), &folderNamed) != 0
            || !sameFile(held, named) || !sameFile(folderHeld, folderNamed))
            error = ENOENT;
    }
    if (error) {
        if (m_lockFd >= 0)
            ::close(m_lockFd);
        if (m_folderFd >= 0)
            ::close(m_folderFd);
        ArchivePosix::fail(m_path, error);
    }
}

StagingFolder::~StagingFolder()
{
    if (!m_kept) {
        try {
            removeLocked(m_folderFd, m_path, m_lockName);
        } catch (...) {
            // Left for the next sweep, which finds it unlocked once we close.
        }
    }
    ::close(m_lockFd);
    ::close(m_folderFd);
}

void StagingFolder::keepAs(const QString &finalFolder)
{
    m_kept = true;
    // The descriptor followed the folder to its new name.
    ::unlinkat(m_folderFd, native(m_lockName).c_str(), 0);
    m_path = finalFolder;
}

FileError StagingFolder::shownAs(const FileError &error, const QString &finalFolder) const
{
    const QString &path = error.path();
    if (m_kept || (path != m_path && !path.startsWith(m_path + QLatin1Char('/'))))
        return error;
    // The description is "path: reason".
    const QString reason = error.description().mid(path.size() + 2);
    return FileError(finalFolder + path.mid(m_path.size()), reason);
}

bool StagingFolder::isStagingName(const QString &name, const QString &prefix)
{
    if (!name.startsWith(prefix) || name.size() != prefix.size() + 36)
        return false;
    return !QUuid::fromString(QStringView(name).mid(prefix.size())).isNull();
}

std::optional<qint64> StagingFolder::removeUnowned(const QString &path)
{
    Fd folder(::open(native(path).c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (folder.get() < 0) {
        if (errno == ELOOP || errno == ENOTDIR || errno == ENOENT)
            return std::nullopt;
        ArchivePosix::fail(path, errno);
    }
    // A folder without a lock file was left by a crash before the transfer
    // could take it; making the file here claims the folder for this sweep.
    const QString lockName = lockNameFor(folderName(path));
    Fd lock(::openat(
        folder.get(), native(lockName).c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (lock.get() < 0)
        ArchivePosix::fail(path + QLatin1Char('/') + lockName, errno);
    if (::flock(lock.get(), LOCK_EX | LOCK_NB) != 0) {
        if (errno == EWOULDBLOCK)
            return std::nullopt;
        ArchivePosix::fail(path + QLatin1Char('/') + lockName, errno);
    }
    return removeLocked(folder.get(), path, lockName);
}
