#include "Model/LibraryNavigator.h"

#include "Model/LibraryModel.h"

bool LibraryNavigator::navigate(const std::optional<LibrarySelection> &to)
{
    if (m_model.selection() == to)
        return true;
    if (m_model.recordingTransferInProgress())
        return false;
    if (m_model.pendingSaveCoordinator().attemptSaveBefore(to).isFailed())
        return false;
    m_model.publishSelection(to);
    return true;
}

std::optional<QString> LibraryNavigator::selectedRecordingID() const
{
    const std::optional<LibrarySelection> &selection = m_model.selection();
    if (!selection)
        return std::nullopt;
    switch (selection->kind()) {
    case LibrarySelection::Case::session:
        return selection->id();
    case LibrarySelection::Case::projectStep: {
        const std::optional<Project> project = m_model.project(selection->projectID());
        if (!project)
            return std::nullopt;
        const std::optional<ProjectStep> step = project->step(selection->stepID());
        if (!step || !step->sessionId || step->sessionId->isEmpty())
            return std::nullopt;
        return step->sessionId;
    }
    default:
        return std::nullopt;
    }
}
