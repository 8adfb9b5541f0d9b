#include "UI/Library/StepAdder.h"

#include "Model/LibraryModel.h"

namespace StepAdder {

bool addStep(LibraryModel &library, const QString &projectID)
{
    const std::optional<LibrarySelection> before = library.selection();
    if (library.addStep(projectID))
        return true;
    const std::optional<LibrarySelection> &now = library.selection();
    if (now && now != before && now->kind() == LibrarySelection::Case::projectStep) {
        const std::optional<Project> project = library.project(now->projectID());
        if (!project || !project->step(now->stepID())) {
            // The failure text stays for the screens that show it.
            const std::optional<QString> failure = library.lastError();
            library.navigate(before);
            library.setLastError(failure);
        }
    }
    return false;
}

} // namespace StepAdder
