#pragma once

#include "Library/Session.h"

#include <QString>
#include <QStringList>

// What a recording left in its folder, as the screens name it ("movie",
// "event log", "narration", "2 voice notes"), read from the folder itself:
// a screen that says what was kept of a capture cut short names every file
// that was kept and none that was not.
namespace KeptRecordingFiles {

QStringList names(const Session &session);
// "movie, event log and narration"; empty for none.
QString joined(const QStringList &names);
// "Its movie, event log and narration are kept in its folder." or, with
// nothing kept, that nothing it recorded is there.
QString sentence(const Session &session, const QString &qualifier = QString());

} // namespace KeptRecordingFiles
