#include "Storage/StorageSnapshot.h"

#include "Platform/VolumeInspector.h"
#include "Session/SessionMeta.h"
#include "Session/TandrelError.h"
#include "Storage/FolderWalk.h"
#include "Storage/RecordingArchiveNames.h"
#include "Storage/RecordingArchiveService.h"
#include "Storage/RecordingStorage.h"
#include "Storage/TransferCancelled.h"

#include <QFile>
#include <QFileInfo>

namespace {

void checkCancelled(const std::atomic<bool> *cancelled)
{
    if (cancelled && cancelled->load())
        throw TransferCancelled();
}

QDateTime modificationTime(const struct stat &status)
{
    return QDateTime::fromMSecsSinceEpoch(
        static_cast<qint64>(status.st_mtim.tv_sec) * 1000 + status.st_mtim.tv_nsec / 1'000'000, Qt::UTC);
}

// The walk of one session folder; nullopt when it must be left out.
std::optional<StorageCandidate> inspect(const Session &session, const std::atomic<bool> *cancelled)
{
    const std::optional<SessionMeta> meta = SessionMeta::read(session.metaPath());
    QDateTime lastActivity = meta && meta->stoppedAt ? *meta->stoppedAt : session.createdAt;
    const QString base = QFileInfo(session.folder).canonicalFilePath();
    if (base.isEmpty())
        return std::nullopt;
    bool incomplete = false;
    bool hasMedia = false;
    try {
        FolderWalk::walk(base, [&](const FolderWalk::Item &item) {
            checkCancelled(cancelled);
            if (S_ISLNK(item.status.st_mode)) {
                incomplete = true;
                return FolderWalk::Visit::skip;
            }
            const QDateTime modified = modificationTime(item.status);
            if (modified >= lastActivity)
                lastActivity = modified;
            if (!hasMedia && S_ISREG(item.status.st_mode)
                && RecordingArchiveService::isMedia(QFile::decodeName(item.relativePath.c_str())))
                hasMedia = true;
            return FolderWalk::Visit::descend;
        });
    } catch (const FileError &) {
        return std::nullopt;
    }
    if (incomplete)
        return std::nullopt;
    return StorageCandidate { session, meta && meta->final, RecordingArchiveNames::hasReceipt(session.folder),
        hasMedia, lastActivity };
}

} // namespace

StorageSnapshot StorageSnapshot::scan(
    const QString &root, const QList<Session> &sessions, const std::atomic<bool> *cancelled)
{
    StorageSnapshot snapshot;
    snapshot.usedBytes = RecordingStorage::bytes(root);
    snapshot.availableBytes = VolumeInspector::current().facts(root).availableBytes;
    for (const Session &session : sessions) {
        checkCancelled(cancelled);
        if (std::optional<StorageCandidate> candidate = inspect(session, cancelled))
            snapshot.candidates.append(std::move(*candidate));
    }
    return snapshot;
}
