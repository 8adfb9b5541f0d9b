// RecordingArchiveService::exportRecording: a verified copy in a new archive folder.
#include "Storage/RecordingArchiveService.h"

#include "Core/TandrelError.h"
#include "Core/TandrelStorage.h"
#include "Documents/CutShortNotice.h"
#include "Library/SessionMeta.h"
#include "Storage/ArchivePosix.h"
#include "Storage/DriveFullError.h"
#include "Storage/NoSpaceError.h"
#include "Storage/RecordingArchiveError.h"
#include "Storage/RecordingArchiveNames.h"
#include "Storage/StagingFolder.h"
#include "Storage/StagingSweep.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QStorageInfo>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString extensionOf(const QString &path)
{
    const QString last = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
    const int dot = last.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : last.mid(dot + 1).toLower();
}

bool isDocumentOrImage(const QString &path)
{
    static const QStringList rootDocuments { QStringLiteral("process.md"), QStringLiteral("request.md"),
        QStringLiteral("context.json"), QStringLiteral("transcript.md"), QStringLiteral("sop.json"),
        QStringLiteral("sop.md") };
    static const QStringList images { QStringLiteral("png"), QStringLiteral("jpg"), QStringLiteral("jpeg"),
        QStringLiteral("gif"), QStringLiteral("webp") };
    if (path.startsWith(QStringLiteral("out/")) || rootDocuments.contains(path))
        return true;
    const QString extension = extensionOf(path);
    if (images.contains(extension))
        return true;
    return (path.startsWith(QStringLiteral("voice/")) || path.startsWith(QStringLiteral("narration/")))
        && (extension == QStringLiteral("txt") || extension == QStringLiteral("json"));
}

QString resolvedOrClean(const QString &path)
{
    const QString canonical = QFileInfo(path).canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(QFileInfo(path).absoluteFilePath()) : canonical;
}

// The manifest an export of these entries writes, dated now.
RecordingArchiveManifest exportManifest(
    const RecordingArchiveEntries &selected, const Session &session, bool documentsOnly)
{
    RecordingArchiveManifest manifest;
    manifest.schema = 1;
    manifest.sessionID = session.id;
    manifest.createdAt = QDateTime::currentDateTimeUtc();
    manifest.complete = !documentsOnly;
    manifest.entries = selected;
    manifest.cutShort = CutShortNotice::reason(session);
    return manifest;
}

// The files an export writes: the selected ones and its manifest.
QList<qint64> writtenSizes(
    const RecordingArchiveEntries &selected, const Session &session, bool documentsOnly)
{
    QList<qint64> sizes { exportManifest(selected, session, documentsOnly).encode().size() };
    for (const RecordingArchiveEntry &entry : selected)
        sizes.append(entry.bytes);
    return sizes;
}

} // namespace

RecordingArchiveEntries RecordingArchiveService::documentsSelection(
    const RecordingArchiveEntries &entries, bool documentsOnly) const
{
    if (!documentsOnly)
        return entries;
    RecordingArchiveEntries selected;
    for (const RecordingArchiveEntry &entry : entries) {
        if (isDocumentOrImage(entry.path))
            selected.append(entry);
    }
    return selected;
}

void RecordingArchiveService::requireExportable(const Session &session, bool documentsOnly)
{
    const std::optional<SessionMeta> meta = SessionMeta::read(session.metaPath());
    if (!meta || !meta->final)
        throw RecordingArchiveError::invalid(
            QStringLiteral("Wait until this recording has finished processing before exporting."));
    if (!documentsOnly && RecordingArchiveNames::hasReceipt(session.folder))
        throw RecordingArchiveError::invalid(
            QStringLiteral("Restore the recording before exporting another complete archive."));
}

QString RecordingArchiveService::exportRecording(
    const Session &session, const QString &destination, bool documentsOnly, const Progress &progress) const
{
    return exportAs(documentsOnly ? TransferOperation::documents : TransferOperation::complete, session,
        destination, documentsOnly, progress);
}

QString RecordingArchiveService::exportAs(TransferOperation operation, const Session &session,
    const QString &destination, bool documentsOnly, const Progress &progress) const
{
    requireExportable(session, documentsOnly);

    const QString target = resolvedOrClean(destination);
    if (isInside(target, resolvedOrClean(TandrelStorage::root())))
        throw RecordingArchiveError::invalid(
            QStringLiteral("Choose a destination outside Tandrel’s data folder."));
    struct stat status
    {
    };
    if (::stat(ArchivePosix::native(target).c_str(), &status) != 0)
        ArchivePosix::fail(destination, errno);
    if (!S_ISDIR(status.st_mode) || ::access(ArchivePosix::native(target).c_str(), W_OK) != 0)
        throw RecordingArchiveError::invalid(
            QStringLiteral("The destination folder is unavailable or read-only."));

    // What transfers killed before their end left on this drive.
    StagingSweep::sweep(target, RecordingArchiveNames::transferStagingPrefix);

    std::optional<QList<qint64>> written;
    try {
        return exportInto(session, target, documentsOnly, progress, written);
    } catch (const NoSpaceError &) {
        // The staging folder is gone by now, so the free space read is what the
        // drive offers to a new try. Full before anything was listed: list now.
        if (!written)
            written = writtenSizes(
                documentsSelection(inventory(session.folder), documentsOnly), session, documentsOnly);
        throw DriveFullError::measure(operation, target, written);
    }
}

QString RecordingArchiveService::exportInto(const Session &session, const QString &target, bool documentsOnly,
    const Progress &progress, std::optional<QList<qint64>> &written) const
{
    const QString uuid = RecordingArchiveNames::newLowerUuid();
    const QString finalFolder
        = target + QLatin1Char('/') + RecordingArchiveNames::archiveFolderName(session, uuid, documentsOnly);
    StagingFolder staging(target, RecordingArchiveNames::transferStagingPrefix + uuid);
    const QString stagingPath = staging.path();
    try {
        progress(QStringLiteral("Checking recording files…"));
        const RecordingArchiveEntries selected
            = documentsSelection(inventory(session.folder), documentsOnly);
        if (selected.isEmpty())
            throw RecordingArchiveError::invalid(QStringLiteral("There are no generated files to export."));
        written = writtenSizes(selected, session, documentsOnly);

        qint64 total = 0;
        for (const RecordingArchiveEntry &entry : selected)
            total += entry.bytes;
        const QStorageInfo volume(target);
        const qint64 available = volume.isValid() ? volume.bytesAvailable() : 0;
        if (available > 0 && available < total)
            throw RecordingArchiveError::invalid(
                QStringLiteral("The destination does not have enough space for this export."));

        const qsizetype count = selected.size();
        for (qsizetype i = 0; i < count; ++i) {
            checkpoint();
            progress(QStringLiteral("Copying file %1 of %2…").arg(i + 1).arg(count));
            copy(selected.at(i), session.folder, stagingPath, Root::recording);
        }

        if (documentsSelection(inventory(session.folder), documentsOnly) != selected)
            throw RecordingArchiveError::invalid(QStringLiteral(
                "Recording files changed during export. The originals were kept; try again."));

        const RecordingArchiveManifest manifest = exportManifest(selected, session, documentsOnly);
        writeDurably(
            manifest.encode(), stagingPath + QLatin1Char('/') + RecordingArchiveNames::manifestFile);

        progress(QStringLiteral("Verifying exported files…"));
        verify(manifest, stagingPath);
        checkpoint();
        moveNoReplace(stagingPath, finalFolder);
        staging.keepAs(finalFolder);
    } catch (const NoSpaceError &) {
        throw;
    } catch (const FileError &error) {
        throw staging.shownAs(error, finalFolder);
    }
    try {
        synchronizeDirectory(target);
    } catch (const NoSpaceError &error) {
        // The archive is complete under its final name: nothing more needs room.
        throw FileError(error);
    }
    return finalFolder;
}
