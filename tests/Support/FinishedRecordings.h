#pragma once

#include "Documents/SOPDocument.h"
#include "Library/Session.h"
#include "Library/SessionMeta.h"

#include <QDateTime>
#include <QStringList>

#include <optional>

namespace tandrel::test {

// A finished recording's meta.json in the library's sessions folder (set up
// by TempLibrary), `seconds` long; the session as the store then reads it.
Session writeFinishedRecording(const QString &id, SessionKind kind, const QDateTime &createdAt, qint64 seconds,
    std::optional<QString> name = std::nullopt);

// A finished SOP recording that began ten minutes ago and ran two, holding
// `document` (its createdAt set to the recording's start).
Session writeSOPRecording(const QString &id, SOPDocument document);

// The library's one session; none when it holds none or several.
std::optional<Session> onlySession();

// A document with a title and one step a line ("step-1", "step-2", ...).
SOPDocument sopWithSteps(const QString &title, const QStringList &instructions);

} // namespace tandrel::test
