// The archive service's rules and file primitives.
#include "Storage/RecordingArchiveService.h"

#include "Core/Sha256.h"
#include "Core/TandrelError.h"
#include "Core/Utf8Text.h"
#include "Platform/VolumeInspector.h"
#include "Storage/ArchivePosix.h"
#include "Storage/FolderWalk.h"
#include "Storage/RecordingArchiveError.h"
#include "Storage/RecordingArchiveNames.h"
#include "Storage/TransferCancelled.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <vector>

using ArchivePosix::Fd;
using ArchivePosix::native;

namespace {

constexpr long blockSize = 1'048'576;

const QString externalDestinationMessage = QStringLiteral(
    "To free space, choose an external or network drive. For a local or cloud-sync folder, use Export a Copy "
    "instead.");

QString nearestExisting(const QString &path)
{
    QString current = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    while (!QFileInfo::exists(current) && current != QStringLiteral("/"))
        current = QFileInfo(current).path();
    return current;
}

} // namespace

RecordingArchiveService::RecordingArchiveService(CancellationFlag cancelled)
    : validateOffloadDestination(&RecordingArchiveService::requireExternalDestination)
    , checkpoint([cancelled] {
        if (cancelled && cancelled->load())
            throw TransferCancelled();
    })
{
}

void RecordingArchiveService::requireExternalDestination(const QString &reference, const QString &destination)
{
    struct stat status
    {
    };
    if (::stat(native(destination).c_str(), &status) != 0)
        ArchivePosix::fail(destination, errno);
    const QString resolved = QFileInfo(destination).canonicalFilePath();
    const VolumeInspector &volumes = VolumeInspector::current();
    const VolumeFacts target = volumes.facts(resolved);
    const VolumeFacts referenceVolume = volumes.facts(nearestExisting(reference));
    if (target.cloud || target.mountPoint.isEmpty() || target.isSameVolume(referenceVolume))
        throw RecordingArchiveError::invalid(externalDestinationMessage);
    if (target.external || target.network)
        return;
    throw RecordingArchiveError::invalid(externalDestinationMessage);
}

std::pair<qint64, QString> RecordingArchiveService::hashFile(const QString &path) const
{
    const std::string name = native(path);
    struct stat status
    {
    };
    if (::lstat(name.c_str(), &status) != 0)
        ArchivePosix::fail(path, errno);
    if (!S_ISREG(status.st_mode))
        throw RecordingArchiveError::invalid(QStringLiteral("Archive entries must be regular files."));
    Fd fd(::open(name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (fd.get() < 0) {
        if (errno == ELOOP)
            throw RecordingArchiveError::invalid(QStringLiteral("Archive entries must be regular files."));
        ArchivePosix::fail(path, errno);
    }
    Sha256 hasher;
    std::vector<char> block(blockSize);
    qint64 total = 0;
    for (;;) {
        checkpoint();
        const long count = ArchivePosix::readFully(fd.get(), block.data(), blockSize, path);
        if (count == 0)
            break;
        hasher.update(block.data(), static_cast<std::size_t>(count));
        total += count;
        if (count < blockSize)
            break;
    }
    return { total, hasher.finishHex() };
}

RecordingArchiveEntries RecordingArchiveService::inventory(const QString &root) const
{
    struct stat rootStatus
    {
    };
    if (::lstat(native(root).c_str(), &rootStatus) != 0)
        ArchivePosix::fail(root, errno);
    if (S_ISLNK(rootStatus.st_mode))
        throw RecordingArchiveError::invalid(
            QStringLiteral("Recording and archive roots cannot be symbolic links."));
    const QString base = QDir::cleanPath(QFileInfo(root).canonicalFilePath());
    if (base.isEmpty() || !S_ISDIR(rootStatus.st_mode))
        throw RecordingArchiveError::invalid(QStringLiteral("The recording folder could not be read."));

    RecordingArchiveEntries entries;
    FolderWalk::walk(base, [&](const FolderWalk::Item &item) {
        checkpoint();
        const QString relative = Utf8Text::decode(item.relativePath.c_str());
        if (item.depth == 0
            && (relative == RecordingArchiveNames::receiptFile
                || relative.startsWith(RecordingArchiveNames::restoreStagingPrefix)))
            return FolderWalk::Visit::skip;
        if (S_ISLNK(item.status.st_mode))
            throw RecordingArchiveError::invalid(QStringLiteral("The recording contains a symbolic link: ")
                + relative + QStringLiteral(". Export was stopped to avoid copying unrelated files."));
        if (S_ISDIR(item.status.st_mode))
            return FolderWalk::Visit::descend;
        if (!S_ISREG(item.status.st_mode))
            throw RecordingArchiveError::invalid(QStringLiteral("Unsupported recording file: ") + relative);
        const auto [bytes, digest] = hashFile(Utf8Text::decode(item.absolutePath.c_str()));
        entries.append(RecordingArchiveEntry { relative, bytes, digest });
        return FolderWalk::Visit::descend;
    });
    std::stable_sort(entries.begin(), entries.end(),
        [](const RecordingArchiveEntry &a, const RecordingArchiveEntry &b) { return a.path < b.path; });
    return entries;
}

void RecordingArchiveService::copy(
    const RecordingArchiveEntry &entry, const QString &fromRoot, const QString &toRoot, Root from) const
{
    const QString source = safeURL(entry.path, fromRoot, from);
    const QString target = safeURL(entry.path, toRoot);
    ArchivePosix::makeFolders(QFileInfo(target).path());

    Fd input(::open(native(source).c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (input.get() < 0)
        ArchivePosix::fail(source, errno);
    Fd output(::open(native(target).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (output.get() < 0)
        ArchivePosix::fail(target, errno);

    Sha256 hasher;
    std::vector<char> block(blockSize);
    qint64 total = 0;
    for (;;) {
        checkpoint();
        const long count = ArchivePosix::readFully(input.get(), block.data(), blockSize, source);
        if (count == 0)
            break;
        hasher.update(block.data(), static_cast<std::size_t>(count));
        total += count;
        ArchivePosix::writeFully(output.get(), block.data(), count, target);
        if (count < blockSize)
            break;
    }
    if (::fsync(output.get()) != 0)
        ArchivePosix::fail(target, errno);
    if (total != entry.bytes || hasher.finishHex() != entry.sha256)
        throw RecordingArchiveError::invalid(QStringLiteral("The source changed while copying ") + entry.path
            + QStringLiteral(". Try exporting again."));
}

void RecordingArchiveService::synchronizeDirectory(const QString &folder)
{
    Fd fd(::open(native(folder).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.get() < 0)
        ArchivePosix::fail(folder, errno);
    if (::fsync(fd.get()) != 0)
        ArchivePosix::fail(folder, errno);
}

void RecordingArchiveService::writeDurably(const QByteArray &bytes, const QString &path)
{
    const QString folder = QFileInfo(path).path();
    const QString temporary
        = folder + QStringLiteral("/.tandrel-write-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    // Failures name the file being written: the temporary name is ours alone.
    {
        Fd fd(::open(native(temporary).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (fd.get() < 0)
            ArchivePosix::fail(path, errno);
        try {
            ArchivePosix::writeFully(fd.get(), bytes.constData(), bytes.size(), path);
            if (::fsync(fd.get()) != 0)
                ArchivePosix::fail(path, errno);
        } catch (...) {
            ::unlink(native(temporary).c_str());
            throw;
        }
    }
    if (::rename(native(temporary).c_str(), native(path).c_str()) != 0) {
        const int error = errno;
        ::unlink(native(temporary).c_str());
        ArchivePosix::fail(path, error);
    }
    synchronizeDirectory(folder);
}

void RecordingArchiveService::verify(
    const RecordingArchiveManifest &manifest, const QString &archiveRoot) const
{
    requireSupported(manifest);
    for (const RecordingArchiveEntry &entry : manifest.entries)
        verify(entry, archiveRoot);
}

void RecordingArchiveService::verify(const RecordingArchiveEntry &entry, const QString &root, Root kind) const
{
    const auto [bytes, digest] = hashFile(safeURL(entry.path, root, kind));
    if (bytes != entry.bytes || digest != entry.sha256)
        throw RecordingArchiveError::invalid(QStringLiteral("Verification failed for ") + entry.path
            + QStringLiteral(". No further files were removed or replaced."));
}

void RecordingArchiveService::moveNoReplace(const QString &from, const QString &to)
{
    const std::string source = native(from);
    const std::string target = native(to);
#ifdef SYS_renameat2
    if (::syscall(SYS_renameat2, AT_FDCWD, source.c_str(), AT_FDCWD, target.c_str(), 1 /* RENAME_NOREPLACE */)
        == 0)
        return;
    if (errno != EINVAL && errno != ENOSYS)
        ArchivePosix::fail(to, errno);
#endif
    // The filesystem cannot refuse a replacing rename: a hard link fails on an
    // existing name; a folder takes the place of an empty folder made here.
    struct stat status
    {
    };
    if (::lstat(source.c_str(), &status) != 0)
        ArchivePosix::fail(from, errno);
    if (S_ISDIR(status.st_mode)) {
        if (::mkdir(target.c_str(), 0700) != 0)
            ArchivePosix::fail(to, errno);
        if (::rename(source.c_str(), target.c_str()) != 0) {
            const int error = errno;
            ::rmdir(target.c_str());
            ArchivePosix::fail(to, error);
        }
        return;
    }
    if (::link(source.c_str(), target.c_str()) != 0)
        ArchivePosix::fail(to, errno);
    ::unlink(source.c_str());
}
