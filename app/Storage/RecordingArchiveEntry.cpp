#include "Storage/RecordingArchiveEntry.h"

#include "Core/RecordFields.h"

QJsonObject RecordingArchiveEntry::toJson() const
{
    return QJsonObject { { QStringLiteral("path"), path }, { QStringLiteral("bytes"), bytes },
        { QStringLiteral("sha256"), sha256 } };
}

std::optional<RecordingArchiveEntry> RecordingArchiveEntry::fromJson(const QJsonObject &object)
{
    RecordingArchiveEntry entry;
    if (!RecordFields::readString(object, QStringLiteral("path"), entry.path)
        || !RecordFields::readInteger(object, QStringLiteral("bytes"), entry.bytes)
        || !RecordFields::readString(object, QStringLiteral("sha256"), entry.sha256))
        return std::nullopt;
    return entry;
}
