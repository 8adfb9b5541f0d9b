#pragma once

#include "Library/Session.h"
#include "Storage/RecordingArchiveEntry.h"
#include "Storage/RecordingArchiveManifest.h"
#include "Storage/TransferOperation.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

// Runs every archive operation (export, offload, restore) on its file
// primitives. Synchronous; the transfer model calls it on its worker thread.
// Its own failures are RecordingArchiveError with the whole message (a full
// drive is a DriveFullError, never the path of the file that found no room);
// other file, decoding and cancellation errors pass through unchanged.
class RecordingArchiveService
{
public:
    using Progress = std::function<void(const QString &)>;
    using CancellationFlag = std::shared_ptr<const std::atomic<bool>>;

    // Called with the recording's folder and the destination before an
    // offload writes anything. Default: requireExternalDestination.
    std::function<void(const QString &, const QString &)> validateOffloadDestination;
    // The cooperative stop point before each block, file or move. Default:
    // raises TransferCancelled once the flag is set.
    std::function<void()> checkpoint;

    // Whose folder a relative path is resolved in: errors about a link say
    // which one holds it.
    enum class Root { archive, recording };

    explicit RecordingArchiveService(CancellationFlag cancelled = {});

    // --- Rules ---
    // First path piece "video", "voice" or "narration" and a media extension.
    static bool isMedia(const QString &relativePath);
    // Accepts only a folder on an external or network drive that is not the
    // reference's volume and not kept in sync with cloud storage.
    static void requireExternalDestination(const QString &reference, const QString &destination);
    // The path under root, refusing unsafe pieces, links on the way and escapes.
    static QString safeURL(const QString &relativePath, const QString &root, Root kind = Root::archive);
    // Schema 1, at least one entry, no path twice; the files are not looked at.
    static void requireSupported(const RecordingArchiveManifest &manifest);
    // Textual: candidate is folder or lies below it.
    static bool isInside(const QString &candidate, const QString &folder);

    // --- File primitives ---
    // (size, SHA-256 hex) of a regular file, read in 1 MiB blocks.
    std::pair<qint64, QString> hashFile(const QString &path) const;
    // Every file below root with size and digest, ascending by path; the
    // receipt and restore staging folders at the top level are left out.
    RecordingArchiveEntries inventory(const QString &root) const;
    // Copies one entry and proves the copied bytes are the listed ones.
    // The target is a staging folder; `from` says whose the source folder is.
    void copy(const RecordingArchiveEntry &entry, const QString &fromRoot, const QString &toRoot,
        Root from = Root::archive) const;
    static void synchronizeDirectory(const QString &folder);
    // Temp file, fsync, rename over the target, fsync of the folder.
    static void writeDurably(const QByteArray &bytes, const QString &path);
    void verify(const RecordingArchiveManifest &manifest, const QString &archiveRoot) const;
    void verify(const RecordingArchiveEntry &entry, const QString &root, Root kind = Root::archive) const;

    // --- Operations ---
    // Returns the new archive folder.
    QString exportRecording(const Session &session, const QString &destination, bool documentsOnly,
        const Progress &progress) const;
    QString offload(const Session &session, const QString &destination, const Progress &progress) const;
    void restore(
        const Session &session, const std::optional<QString> &archive, const Progress &progress) const;

    // Moves a file or folder to a name that must not exist yet; never replaces.
    static void moveNoReplace(const QString &from, const QString &to);

private:
    // The export, its running out of room told as the `operation`'s.
    QString exportAs(TransferOperation operation, const Session &session, const QString &destination,
        bool documentsOnly, const Progress &progress) const;
    // The export's staged copy into the resolved, checked destination; sets
    // `written` to the sizes of the files it writes once they are known.
    QString exportInto(const Session &session, const QString &target, bool documentsOnly,
        const Progress &progress, std::optional<QList<qint64>> &written) const;
    // The restore's copies of the missing media, staged in the recording's
    // folder and then moved into place one by one.
    void placeMissing(const RecordingArchiveEntries &missing, const QString &archiveFolder,
        const QString &folder, const Progress &progress) const;
    // The refusals of an export that need nothing but the recording itself.
    static void requireExportable(const Session &session, bool documentsOnly);
    // A media file lies in the recording (or a link hides what it holds).
    bool holdsMedia(const QString &folder) const;
    RecordingArchiveEntries documentsSelection(
        const RecordingArchiveEntries &entries, bool documentsOnly) const;
};
