// RecordingArchiveService::restore: brings offloaded media back from the very
// archive the offload verified, then removes the receipt.
#include "Storage/RecordingArchiveService.h"

#include "Core/RecordFile.h"
#include "Core/Sha256.h"
#include "Core/TandrelError.h"
#include "Storage/ArchivePosix.h"
#include "Storage/DriveFullError.h"
#include "Storage/NoSpaceError.h"
#include "Storage/RecordingArchiveError.h"
#include "Storage/RecordingArchiveNames.h"
#include "Storage/RecordingArchiveReceipt.h"
#include "Storage/StagingFolder.h"
#include "Storage/StagingSweep.h"

#include <QDir>
#include <QFileInfo>
#include <QUuid>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QByteArray readOrFail(const QString &path)
{
    const std::optional<QByteArray> bytes = RecordFile::read(path);
    if (!bytes) {
        struct stat status
        {
        };
        ArchivePosix::fail(path, ::stat(ArchivePosix::native(path).c_str(), &status) != 0 ? errno : EIO);
    }
    return *bytes;
}

} // namespace

void RecordingArchiveService::restore(
    const Session &session, const std::optional<QString> &archive, const Progress &progress) const
{
    // What restores killed before their end left in the recording.
    StagingSweep::sweep(session.folder, RecordingArchiveNames::restoreStagingPrefix);
    const QString receiptPath = session.folder + QLatin1Char('/') + RecordingArchiveNames::receiptFile;
    const RecordingArchiveReceipt receipt = RecordingArchiveReceipt::decode(readOrFail(receiptPath));
    const QString archiveFolder = archive.value_or(receipt.archivePath);

    const QByteArray manifestBytes
        = readOrFail(archiveFolder + QLatin1Char('/') + RecordingArchiveNames::manifestFile);
    if (Sha256::hexOf(manifestBytes) != receipt.manifestSHA256)
        throw RecordingArchiveError::invalid(QStringLiteral(
            "This archive does not match the verified recording. Choose the original archive folder."));
    const RecordingArchiveManifest manifest = RecordingArchiveManifest::decode(manifestBytes);
    const QString identityMessage = QStringLiteral("The archive identity or media list is invalid.");
    if (!manifest.complete || manifest.sessionID != session.id)
        throw RecordingArchiveError::invalid(identityMessage);
    RecordingArchiveEntries manifestMedia;
    for (const RecordingArchiveEntry &entry : manifest.entries) {
        if (isMedia(entry.path))
            manifestMedia.append(entry);
    }
    if (manifestMedia != receipt.media)
        throw RecordingArchiveError::invalid(identityMessage);

    progress(QStringLiteral("Verifying archive…"));
    verify(manifest, archiveFolder);

    RecordingArchiveEntries missing;
    for (const RecordingArchiveEntry &entry : receipt.media) {
        const QString local = safeURL(entry.path, session.folder, Root::recording);
        struct stat status
        {
        };
        if (::lstat(ArchivePosix::native(local).c_str(), &status) == 0)
            verify(entry, session.folder, Root::recording);
        else
            missing.append(entry);
    }

    try {
        placeMissing(missing, archiveFolder, session.folder, progress);
    } catch (const NoSpaceError &) {
        // The staging folder is gone by now; what is still to be placed needs room.
        QList<qint64> sizes;
        for (const RecordingArchiveEntry &entry : missing) {
            struct stat status
            {
            };
            const QString placed = safeURL(entry.path, session.folder, Root::recording);
            if (::lstat(ArchivePosix::native(placed).c_str(), &status) != 0)
                sizes.append(entry.bytes);
        }
        throw DriveFullError::measure(TransferOperation::restore, session.folder, sizes);
    }

    for (const RecordingArchiveEntry &entry : receipt.media) {
        const auto [bytes, digest] = hashFile(safeURL(entry.path, session.folder, Root::recording));
        if (bytes != entry.bytes || digest != entry.sha256)
            throw RecordingArchiveError::invalid(QStringLiteral("Verification failed for ") + entry.path
                + QStringLiteral(". No further files were removed or replaced."));
    }

    if (::unlink(ArchivePosix::native(receiptPath).c_str()) != 0)
        ArchivePosix::fail(receiptPath, errno);
    synchronizeDirectory(session.folder);
}

void RecordingArchiveService::placeMissing(const RecordingArchiveEntries &missing,
    const QString &archiveFolder, const QString &folder, const Progress &progress) const
{
    StagingFolder staging(folder,
        RecordingArchiveNames::restoreStagingPrefix
            + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper());
    const QString stagingPath = staging.path();
    try {
        const qsizetype count = missing.size();
        for (qsizetype i = 0; i < count; ++i) {
            progress(QStringLiteral("Restoring file %1 of %2…").arg(i + 1).arg(count));
            copy(missing.at(i), archiveFolder, stagingPath);
        }

        for (const RecordingArchiveEntry &entry : missing) {
            checkpoint();
            const QString placed = safeURL(entry.path, folder, Root::recording);
            ArchivePosix::makeFolders(QFileInfo(placed).path());
            const QString staged = safeURL(entry.path, stagingPath);
            moveNoReplace(staged, placed);
            synchronizeDirectory(QFileInfo(placed).path());
        }
    } catch (const NoSpaceError &) {
        throw;
    } catch (const FileError &error) {
        // A staged copy is the recording's file to be: name that.
        throw staging.shownAs(error, folder);
    }
}
