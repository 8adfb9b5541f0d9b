#include "Storage/ArchiveRecordJson.h"

#include "Documents/DocumentDecodingError.h"

namespace ArchiveRecordJson {

QJsonArray entriesToJson(const RecordingArchiveEntries &entries)
{
    QJsonArray array;
    for (const RecordingArchiveEntry &entry : entries)
        array.append(entry.toJson());
    return array;
}

bool readEntries(const QJsonObject &object, const QString &key, RecordingArchiveEntries &out)
{
    const QJsonValue value = object.value(key);
    if (!value.isArray())
        return false;
    out.clear();
    for (const QJsonValue &element : value.toArray()) {
        if (!element.isObject())
            return false;
        const std::optional<RecordingArchiveEntry> entry
            = RecordingArchiveEntry::fromJson(element.toObject());
        if (!entry)
            return false;
        out.append(*entry);
    }
    return true;
}

void throwUndecodable(const QString &record)
{
    throw DocumentDecodingError(
        QStringLiteral("The data couldn’t be read because it isn’t a valid %1.").arg(record));
}

} // namespace ArchiveRecordJson
