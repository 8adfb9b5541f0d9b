#pragma once

#include <QByteArray>
#include <QJsonValue>
#include <QString>

#include <optional>

#include <sys/types.h>

// Whole-file reads and atomic whole-file writes of library records.
namespace RecordFile {

// The largest files read whole. A larger one is refused and never loaded:
// a record that size is damaged or not ours, and would stall whoever reads it.
inline constexpr qint64 largestEventLogBytes = 64 * 1024 * 1024;
inline constexpr qint64 largestRecordBytes = 8 * 1024 * 1024;

// Temp file, every write, flush and sync checked, then rename: a reader sees the old
// or the new file, never half, and a write that fails (a full disk) leaves the old one.
// Inside the library the file is private and never written through a link
// (LibraryPrivacy). With a mode, the file gets exactly that mode whatever the
// umask or the replaced file's, before it takes its name; a file found with
// another mode afterwards is a FileError: for files that name or hold a
// program to run, which nobody else may rewrite. Raises FileError.
void writeAtomically(const QString &path, const QByteArray &bytes, std::optional<mode_t> mode = std::nullopt);
// Encodes with the shared pretty encoder first (JsonEncodingError), then writes.
void writeJson(const QString &path, const QJsonValue &value);
void writeText(const QString &path, const QString &text);

// Strict: raises FileError naming the file when it is missing, not a regular
// file, unreadable or larger than limitBytes.
QByteArray readChecked(const QString &path, qint64 limitBytes = largestRecordBytes);
// Lenient: nullopt when missing or unreadable; a file over the limit is refused
// the same way, and the refusal logged with its name.
std::optional<QByteArray> read(const QString &path, qint64 limitBytes = largestRecordBytes);
// The file as UTF-8 text (a leading byte-order mark dropped); nullopt as read()
// does, and when the bytes are not valid UTF-8 (notUtf8 then set).
std::optional<QString> readUtf8(
    const QString &path, bool *notUtf8 = nullptr, qint64 limitBytes = largestRecordBytes);

// Creates the folder and its missing parents; raises FileError when it is
// not a folder afterwards. Inside the library every folder made is private and
// none is made behind a link (LibraryPrivacy).
void makeFolder(const QString &path);

} // namespace RecordFile
