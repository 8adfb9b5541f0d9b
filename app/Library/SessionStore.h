#pragma once

#include "Library/Session.h"

#include <QList>
#include <QString>

// Lists, loads, renames and deletes the sessions under <storage root>/sessions.
// Synchronous file work on the caller's thread; reads are lenient.
namespace SessionStore {

inline constexpr const char *errorDomain = "Tandrel.SessionStore";

// <storage root>/sessions, created (errors ignored) on every access.
QString sessionsRoot();
// <sessions root>/<sessionID>; raises TandrelError for an id that is not a
// safe folder name ("", ".", "..", anything with "/").
QString folderFor(const QString &sessionID);

// Every visible folder in the sessions root, newest first (stable for equal dates).
QList<Session> listSessions();
// Always a session: from meta.json, else fallbacks taken from the folder itself.
Session loadSession(const QString &folder);
// Trims the name (blank means no name) and rewrites meta.json keeping its state.
// Raises DomainError "Session <id> was not found" when the folder is missing.
Session rename(const QString &sessionID, const QString &name);
// Removes the session folder; nothing to do when it is already gone.
void deleteSession(const QString &sessionID);

} // namespace SessionStore
