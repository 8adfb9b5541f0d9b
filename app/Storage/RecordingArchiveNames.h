#pragma once

#include "Library/Session.h"

#include <QString>

// The names archives use on disk.
namespace RecordingArchiveNames {

inline const QString manifestFile = QStringLiteral("tandrel-archive.json");
inline const QString receiptFile = QStringLiteral(".tandrel-archive.json");
inline const QString transferStagingPrefix = QStringLiteral(".tandrel-transfer-");
inline const QString restoreStagingPrefix = QStringLiteral(".tandrel-restore-");

// The session's name when it has a character (spaces count), else its id;
// runs outside [A-Za-z0-9_-] become one "-"; the first 48 characters.
QString label(const Session &session);
// "Tandrel-" + label + "-" + uuid + "-documents" or "-recording".
QString archiveFolderName(const Session &session, const QString &uuid, bool documentsOnly);
// A new random UUID, lower-case, 36 characters.
QString newLowerUuid();
// <session folder>/.tandrel-archive.json exists.
bool hasReceipt(const QString &sessionFolder);

} // namespace RecordingArchiveNames
