#pragma once

#include "Library/Project.h"

#include <QDateTime>
#include <QList>
#include <QSet>
#include <QString>

#include <optional>

// Projects under <storage root>/projects, one folder each with project.json.
// Synchronous file work on the caller's thread; reads are lenient.
namespace ProjectStore {

// <storage root>/projects, created (errors ignored) on every access.
QString projectsRoot();
// <projects root>/<id>; raises TandrelError for an id that is not a safe folder name.
QString folderFor(const QString &projectID);

// Every readable project, latest updatedAt first (stable for equal dates).
QList<Project> listProjects();
std::optional<Project> loadProject(const QString &id);
// A new empty project named after the trimmed name ("Untitled Project" when
// blank), saved; its id never collides with an existing project folder.
Project createProject(const QString &name);
void save(const Project &project);
// Removes the project folder; nothing to do when it is already gone.
void deleteProject(const QString &id);
// A new step (not added, not saved): "Process <n>" when unnamed, a unique slug
// id, depending on the current last step.
ProjectStep makeStep(const std::optional<QString> &name, const Project &project);

// Lower-cased a–z, 0–9 and "-"; each run of other characters becomes one "-";
// hyphens trimmed from both ends; the fallback when nothing is left.
QString slug(const QString &text, const QString &fallback);
// Local "yyyyMMdd-HHmmss", "-", slug(name, "project").
QString generateProjectID(const QString &name, const QDateTime &at);
// base, else base-2, base-3, ... whichever is not in existing.
QString uniqueID(const QString &base, const QSet<QString> &existing);

} // namespace ProjectStore
