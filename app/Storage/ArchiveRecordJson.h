#pragma once

#include "Storage/RecordingArchiveEntry.h"

#include <QJsonArray>
#include <QJsonObject>

// Entry arrays of the manifest and the receipt, read strictly.
namespace ArchiveRecordJson {

QJsonArray entriesToJson(const RecordingArchiveEntries &entries);
bool readEntries(const QJsonObject &object, const QString &key, RecordingArchiveEntries &out);
// The decoder's failure for bytes that do not hold the named record.
[[noreturn]] void throwUndecodable(const QString &record);

} // namespace ArchiveRecordJson
