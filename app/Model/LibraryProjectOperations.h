#pragma once

#include "Library/CompletedRecording.h"
#include "Library/Project.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class LibraryModel;

// Creating, deleting and editing projects, the project draft, and the
// hand-over of a finished capture, for the library model.
class LibraryProjectOperations
{
public:
    explicit LibraryProjectOperations(LibraryModel &model)
        : m_model(model)
    {
    }

    bool createProject(const QString &name);
    bool deleteProject(const QString &id);
    bool addStep(const QString &projectID);
    bool renameProject(const QString &id, const QString &name);
    bool markStep(const QString &projectID, const QString &stepID, ProjectStepStatus status);
    bool setDependencies(const QString &projectID, const QString &stepID, const QStringList &dependsOn);
    bool renameStep(const QString &projectID, const QString &stepID, const QString &name);
    bool attachSession(const QString &sessionID, const QString &stepID, const QString &projectID);
    std::optional<QString> buildProjectDoc(const QString &projectID);
    bool handleRecordingCompleted(const CompletedRecording &recording);

    // The dependencies a step keeps: ids of steps in front of it, in the
    // order of the project's steps (so a caller's set gives the same file
    // every time), repeats kept.
    static QStringList filteredDependencies(
        const Project &project, const QString &stepID, const QStringList &dependsOn);

private:
    // The project to edit: the model's copy, else its project.json.
    std::optional<Project> projectToEdit(const QString &id) const;
    // Loads, edits a copy, stamps updatedAt, saves, reloads. False when the
    // project is missing (nothing reported) or the save failed (lastError).
    bool updateProject(const QString &id, const std::function<void(Project &)> &mutation);
    // The attach edit; navigates to the step when it exists.
    void applyAttach(Project &project, const QString &sessionID, const QString &stepID);

    LibraryModel &m_model;
};
