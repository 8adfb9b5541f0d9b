#include "Model/LibraryProjectOperations.h"

#include "Core/PathComponent.h"
#include "Core/TandrelError.h"
#include "Documents/ProjectDocBuilder.h"
#include "Library/ProjectStore.h"
#include "Model/LibraryModel.h"

#include <QDateTime>

#include <algorithm>

namespace {

QString sanitizedName(const QString &name, const QString &fallback)
{
    const QString trimmed = name.trimmed();
    return trimmed.isEmpty() ? fallback : trimmed;
}

ProjectStep *firstStep(Project &project, const QString &stepID)
{
    for (ProjectStep &step : project.steps) {
        if (step.id == stepID)
            return &step;
    }
    return nullptr;
}

} // namespace

bool LibraryProjectOperations::createProject(const QString &name)
{
    m_model.setLastError(std::nullopt);
    Project created;
    try {
        created = ProjectStore::createProject(name);
    } catch (const TandrelError &error) {
        m_model.setLastError(error.description());
        return false;
    }
    m_model.reload();
    m_model.navigate(LibrarySelection::project(created.id));
    return true;
}

bool LibraryProjectOperations::deleteProject(const QString &id)
{
    m_model.setLastError(std::nullopt);
    try {
        PathComponent::require(id, QStringLiteral("project id"));
        ProjectStore::deleteProject(id);
    } catch (const TandrelError &error) {
        m_model.setLastError(error.description());
        return false;
    }
    const std::optional<LibrarySelection> &selection = m_model.selection();
    if (selection
        && ((selection->kind() == LibrarySelection::Case::project && selection->projectID() == id)
            || (selection->kind() == LibrarySelection::Case::projectStep && selection->projectID() == id)))
        m_model.navigate(std::nullopt);
    m_model.reload();
    return true;
}

std::optional<Project> LibraryProjectOperations::projectToEdit(const QString &id) const
{
    if (std::optional<Project> inMemory = m_model.project(id))
        return inMemory;
    if (!PathComponent::isSafe(id))
        return std::nullopt;
    return ProjectStore::loadProject(id);
}

bool LibraryProjectOperations::updateProject(
    const QString &id, const std::function<void(Project &)> &mutation)
{
    m_model.setLastError(std::nullopt);
    std::optional<Project> project = projectToEdit(id);
    if (!project)
        return false;
    mutation(*project);
    project->updatedAt = QDateTime::currentDateTimeUtc();
    try {
        ProjectStore::save(*project);
    } catch (const TandrelError &error) {
        m_model.setLastError(error.description());
        return false;
    }
    m_model.reload();
    return true;
}

bool LibraryProjectOperations::addStep(const QString &projectID)
{
    std::optional<ProjectStep> added;
    const bool saved = updateProject(projectID, [&](Project &project) {
        added = ProjectStore::makeStep(std::nullopt, project);
        project.steps.append(*added);
    });
    // Only a saved step can be selected: a failed save leaves the selection where it was.
    if (saved && added)
        m_model.navigate(LibrarySelection::projectStep(projectID, added->id));
    return saved;
}

bool LibraryProjectOperations::renameProject(const QString &id, const QString &name)
{
    return updateProject(id, [&](Project &project) { project.name = sanitizedName(name, project.name); });
}

bool LibraryProjectOperations::markStep(
    const QString &projectID, const QString &stepID, ProjectStepStatus status)
{
    return updateProject(projectID, [&](Project &project) {
        if (ProjectStep *step = firstStep(project, stepID))
            step->status = status;
    });
}

QStringList LibraryProjectOperations::filteredDependencies(
    const Project &project, const QString &stepID, const QStringList &dependsOn)
{
    const QList<ProjectStep> earlier = project.earlierSteps(stepID);
    const auto positionOf = [&](const QString &id) -> qsizetype {
        for (qsizetype i = 0; i < earlier.size(); ++i) {
            if (earlier[i].id == id)
                return i;
        }
        return -1;
    };
    QStringList kept;
    for (const QString &id : dependsOn) {
        if (positionOf(id) >= 0)
            kept.append(id);
    }
    std::stable_sort(kept.begin(), kept.end(),
        [&](const QString &a, const QString &b) { return positionOf(a) < positionOf(b); });
    return kept;
}

bool LibraryProjectOperations::setDependencies(
    const QString &projectID, const QString &stepID, const QStringList &dependsOn)
{
    return updateProject(projectID, [&](Project &project) {
        const QStringList kept = filteredDependencies(project, stepID, dependsOn);
        if (ProjectStep *step = firstStep(project, stepID))
            step->dependsOn = kept;
    });
}

bool LibraryProjectOperations::renameStep(
    const QString &projectID, const QString &stepID, const QString &name)
{
    return updateProject(projectID, [&](Project &project) {
        if (ProjectStep *step = firstStep(project, stepID))
            step->name = sanitizedName(name, step->name);
    });
}

void LibraryProjectOperations::applyAttach(Project &project, const QString &sessionID, const QString &stepID)
{
    ProjectStep *step = firstStep(project, stepID);
    if (!step)
        return;
    step->sessionId = sessionID;
    if (step->status == ProjectStepStatus::notStarted)
        step->status = ProjectStepStatus::draft;
    m_model.navigate(LibrarySelection::projectStep(project.id, stepID));
}

bool LibraryProjectOperations::attachSession(
    const QString &sessionID, const QString &stepID, const QString &projectID)
{
    return updateProject(projectID, [&](Project &project) { applyAttach(project, sessionID, stepID); });
}

std::optional<QString> LibraryProjectOperations::buildProjectDoc(const QString &projectID)
{
    const std::optional<Project> project = m_model.project(projectID);
    if (!project)
        return std::nullopt;
    return ProjectDocBuilder::build(*project, m_model.sessions());
}

bool LibraryProjectOperations::handleRecordingCompleted(const CompletedRecording &recording)
{
    // Arrives on its own when a capture ends, so it leaves a message the user
    // has not read yet alone; its own outcome is the result.
    m_model.reload();
    const QString sessionID = recording.session.id;
    if (recording.target.isStandalone()) {
        m_model.navigate(LibrarySelection::session(sessionID));
        return true;
    }
    const QString projectID = recording.target.projectID;
    const QString stepID = recording.target.stepID;
    bool filed = true;
    if (std::optional<Project> project = projectToEdit(projectID)) {
        applyAttach(*project, sessionID, stepID);
        project->updatedAt = QDateTime::currentDateTimeUtc();
        try {
            ProjectStore::save(*project);
            m_model.reload();
        } catch (const TandrelError &error) {
            m_model.setLastError(error.description());
            filed = false;
        }
    }
    m_model.navigate(LibrarySelection::projectStep(projectID, stepID));
    return filed;
}
