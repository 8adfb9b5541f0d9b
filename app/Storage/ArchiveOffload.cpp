// RecordingArchiveService::offload: a complete verified archive elsewhere,
// then the local media removed behind a receipt.
#include "Storage/RecordingArchiveService.h"

#include "Core/RecordFile.h"
#include "Core/Sha256.h"
#include "Core/Utf8Text.h"
#include "Storage/ArchivePosix.h"
#include "Storage/DriveFullError.h"
#include "Storage/FolderWalk.h"
#include "Storage/NoSpaceError.h"
#include "Storage/RecordingArchiveError.h"
#include "Storage/RecordingArchiveNames.h"
#include "Storage/RecordingArchiveReceipt.h"
#include "Storage/StagingSweep.h"

#include <QFile>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// What a local media file looked like when it was verified, so that the
// removal pass notices a change without hashing it a second time.
struct VerifiedFile
{
    QString path;
    struct stat status;
};

bool unchangedSince(const VerifiedFile &file)
{
    struct stat now
    {
    };
    if (::lstat(ArchivePosix::native(file.path).c_str(), &now) != 0)
        return false;
    return S_ISREG(now.st_mode) && now.st_ino == file.status.st_ino && now.st_dev == file.status.st_dev
        && now.st_size == file.status.st_size && now.st_mtim.tv_sec == file.status.st_mtim.tv_sec
        && now.st_mtim.tv_nsec == file.status.st_mtim.tv_nsec;
}

const QString nothingToOffload = QStringLiteral("This recording has no recording media to offload.");

// The receipt is the one file an offload writes into the recording.
void writeReceipt(const RecordingArchiveReceipt &receipt, const QString &folder)
{
    const QByteArray bytes = receipt.encode();
    try {
        RecordingArchiveService::writeDurably(
            bytes, folder + QLatin1Char('/') + RecordingArchiveNames::receiptFile);
    } catch (const NoSpaceError &) {
        throw DriveFullError::measure(TransferOperation::offload, folder, QList<qint64> { bytes.size() });
    }
}

} // namespace

bool RecordingArchiveService::holdsMedia(const QString &folder) const
{
    bool found = false;
    FolderWalk::walk(folder, [&](const FolderWalk::Item &item) {
        checkpoint();
        const QString relative = Utf8Text::decode(item.relativePath.c_str());
        if (found || (item.depth == 0 && relative.startsWith(RecordingArchiveNames::restoreStagingPrefix)))
            return FolderWalk::Visit::skip;
        // What a link hides is not known here; the export refuses it by name.
        if (S_ISLNK(item.status.st_mode) || (S_ISREG(item.status.st_mode) && isMedia(relative)))
            found = true;
        return found ? FolderWalk::Visit::skip : FolderWalk::Visit::descend;
    });
    return found;
}

QString RecordingArchiveService::offload(
    const Session &session, const QString &destination, const Progress &progress) const
{
    validateOffloadDestination(session.folder, destination);
    StagingSweep::sweep(session.folder, RecordingArchiveNames::restoreStagingPrefix);
    // Decided before anything is copied: an archive that frees nothing would
    // only fill the drive, one full copy per try.
    requireExportable(session, false);
    if (!holdsMedia(session.folder))
        throw RecordingArchiveError::invalid(nothingToOffload);
    const QString archive = exportAs(TransferOperation::offload, session, destination, false, progress);
    checkpoint();

    const std::optional<QByteArray> manifestBytes
        = RecordFile::read(archive + QLatin1Char('/') + RecordingArchiveNames::manifestFile);
    if (!manifestBytes)
        ArchivePosix::fail(archive + QLatin1Char('/') + RecordingArchiveNames::manifestFile, ENOENT);
    const RecordingArchiveManifest manifest = RecordingArchiveManifest::decode(*manifestBytes);

    RecordingArchiveReceipt receipt;
    receipt.archivePath = archive;
    receipt.manifestSHA256 = Sha256::hexOf(*manifestBytes);
    for (const RecordingArchiveEntry &entry : manifest.entries) {
        if (isMedia(entry.path))
            receipt.media.append(entry);
    }
    // The media went between the test above and the export's listing.
    if (receipt.media.isEmpty())
        throw RecordingArchiveError::invalid(nothingToOffload);

    // Every archived copy and every local file is proven before the receipt
    // exists or anything is removed: a failure or a cancellation here leaves
    // the recording exactly as it was.
    QList<VerifiedFile> verified;
    for (const RecordingArchiveEntry &entry : receipt.media) {
        checkpoint();
        verify(entry, archive);
        const QString local = safeURL(entry.path, session.folder, Root::recording);
        struct stat before
        {
        };
        if (::lstat(ArchivePosix::native(local).c_str(), &before) != 0)
            ArchivePosix::fail(local, errno);
        verify(entry, session.folder, Root::recording);
        verified.append(VerifiedFile { local, before });
    }

    receipt.finished = false;
    writeReceipt(receipt, session.folder);

    // Unlinks only from here on: quick, and not stopped half-way by a cancel.
    for (qsizetype i = 0; i < receipt.media.size(); ++i) {
        progress(QStringLiteral("Freeing local space…"));
        const VerifiedFile &file = verified.at(i);
        if (!unchangedSince(file))
            throw RecordingArchiveError::invalid(QStringLiteral("Verification failed for ")
                + receipt.media.at(i).path + QStringLiteral(". No further files were removed or replaced."));
        if (::unlink(ArchivePosix::native(file.path).c_str()) != 0)
            ArchivePosix::fail(file.path, errno);
    }

    receipt.finished = true;
    writeReceipt(receipt, session.folder);
    return archive;
}
