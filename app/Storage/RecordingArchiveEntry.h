#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

// One file of a recording: its path relative to the recording (and archive)
// folder, "/"-joined, its size and its SHA-256 as 64 lower-case hex digits.
struct RecordingArchiveEntry
{
    QString path;
    qint64 bytes = 0;
    QString sha256;

    bool operator==(const RecordingArchiveEntry &other) const = default;

    QJsonObject toJson() const;
    // Every key required with its type.
    static std::optional<RecordingArchiveEntry> fromJson(const QJsonObject &object);
};

using RecordingArchiveEntries = QList<RecordingArchiveEntry>;
