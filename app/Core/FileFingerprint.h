#pragma once

#include <QByteArray>
#include <QString>

// What a file held when a screen read or wrote it: the SHA-256 of its bytes, or
// a word for a file that is not there or cannot be read. A save compares it with
// the file's fingerprint now to tell whether someone else wrote the file since.
namespace FileFingerprint {

QString of(const QString &path);
QString ofBytes(const QByteArray &bytes);

// The file now holds readable content other than what was read: a save would
// replace someone else's text. A file gone or unreadable since holds nothing
// a save could lose (and a save into it fails on its own).
bool writtenSince(const QString &whenRead, const QString &now);

} // namespace FileFingerprint
