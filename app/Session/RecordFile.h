#pragma once

#include <QByteArray>
#include <QJsonValue>
#include <QString>

#include <optional>

// Whole-file reads and atomic whole-file writes of library records.
namespace RecordFile {

// Temp file then rename (QSaveFile): a reader sees the old or the new file, never half.
// Inside the library the file is private and never written through a link
// (LibraryPrivacy). Raises FileError.
void writeAtomically(const QString &path, const QByteArray &bytes);
// Encodes with the shared pretty encoder first (JsonEncodingError), then writes.
void writeJson(const QString &path, const QJsonValue &value);
void writeText(const QString &path, const QString &text);

// Creates the folder and its missing parents; raises FileError when it is
// not a folder afterwards. Inside the library every folder made is private and
// none is made behind a link (LibraryPrivacy).
void makeFolder(const QString &path);

// Lenient: nullopt when missing or unreadable.
std::optional<QByteArray> read(const QString &path);

} // namespace RecordFile
