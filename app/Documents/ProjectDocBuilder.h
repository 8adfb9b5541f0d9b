#pragma once

#include "Library/Project.h"
#include "Library/Session.h"

#include <QHash>
#include <QList>
#include <QString>

// The project draft (project.md): the steps with status and dependencies, a
// readiness checklist and excerpts of the linked sessions' process drafts.
namespace ProjectDocBuilder {

// Writes <projects root>/<project id>/project.md (atomically; a failure is
// ignored) and returns its path. `sessions` is the library's whole list.
QString build(const Project &project, const QList<Session> &sessions);

// The document; writes nothing. The map holds the first session of each id.
QString render(const Project &project, const QHash<QString, Session> &sessionMap);
// The quoted beginning of one process.md.
QString excerpt(const QString &processDocPath);
// Date and time of day with seconds in the current locale and time zone.
QString formatDateTime(const QDateTime &date);

} // namespace ProjectDocBuilder
