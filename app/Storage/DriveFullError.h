#pragma once

#include "Storage/RecordingArchiveError.h"
#include "Storage/TransferOperation.h"

#include <QList>

#include <optional>

// A transfer stopped because a drive filled up. The message says so, names the
// drive by its mount point and says how much more free space the transfer needs
// there: what it writes in all (each file rounded up to whole blocks of the
// drive) less what the drive has free when the message is made.
class DriveFullError : public RecordingArchiveError
{
public:
    using RecordingArchiveError::RecordingArchiveError;

    // `path` lies on the full drive; `fileSizes` are the files the transfer writes
    // there, nullopt when not known. Reads the drive's free space now: make it once
    // the partial copy is removed.
    static DriveFullError measure(
        TransferOperation operation, const QString &path, const std::optional<QList<qint64>> &fileSizes);

    // Whole blocks of `blockSize` bytes for files of these sizes.
    static qint64 footprint(const QList<qint64> &fileSizes, qint64 blockSize);
};
