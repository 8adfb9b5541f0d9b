#pragma once

#include "Storage/RecordingArchiveEntry.h"

#include <QByteArray>
#include <QString>

// Left in a session folder whose media were offloaded (.tandrel-archive.json):
// where the archive is, the digest of its manifest and the media removed.
// finished stays false until every media file was removed locally.
struct RecordingArchiveReceipt
{
    QString archivePath;
    QString manifestSHA256;
    RecordingArchiveEntries media;
    bool finished = false;

    QJsonObject toJson() const;
    static std::optional<RecordingArchiveReceipt> fromJson(const QJsonObject &object);

    QByteArray encode() const;
    // Raises DocumentDecodingError for bytes that are not a receipt.
    static RecordingArchiveReceipt decode(const QByteArray &bytes);
    // Lenient: nullopt when the session folder's receipt is missing or unreadable.
    static std::optional<RecordingArchiveReceipt> read(const QString &sessionFolder);
};
