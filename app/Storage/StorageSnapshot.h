#pragma once

#include "Storage/StorageCandidate.h"

#include <QList>

#include <atomic>
#include <optional>

// One measurement of the library: bytes used under a root, free bytes on its
// volume, and the offload facts of each given recording. Changes nothing.
struct StorageSnapshot
{
    qint64 usedBytes = 0;
    std::optional<qint64> availableBytes;
    // In the order of the sessions given; a recording whose folder holds a
    // link or cannot be walked whole is left out.
    QList<StorageCandidate> candidates;

    // Raises FileError when the root cannot be measured and TransferCancelled
    // once `cancelled` is set (checked at every session and item).
    static StorageSnapshot scan(
        const QString &root, const QList<Session> &sessions, const std::atomic<bool> *cancelled = nullptr);
};
