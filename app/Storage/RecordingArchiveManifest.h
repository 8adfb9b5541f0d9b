#pragma once

#include "Storage/RecordingArchiveEntry.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

// The table of contents of an archive folder, stored as tandrel-archive.json
// at its root. Decoding accepts any schema; verification rejects all but 1.
struct RecordingArchiveManifest
{
    qint64 schema = 1;
    QString sessionID;
    QDateTime createdAt;
    bool complete = false;
    RecordingArchiveEntries entries;
    // "diskFull" when the disk cut the recording's capture short, as its
    // meta.json says: an export read apart from Tandrel still tells it.
    std::optional<QString> cutShort;

    QJsonObject toJson() const;
    static std::optional<RecordingArchiveManifest> fromJson(const QJsonObject &object);

    // The shared pretty encoder's bytes.
    QByteArray encode() const;
    // Raises DocumentDecodingError for bytes that are not a manifest.
    static RecordingArchiveManifest decode(const QByteArray &bytes);
};
