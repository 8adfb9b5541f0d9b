#pragma once

#include "Library/Project.h"
#include "Library/Session.h"
#include "Model/LibrarySelection.h"

#include <optional>

class LibraryModel;

// What the detail column shows for a selection, with the records the screen
// is built from. Decided afresh on every change of the library, so a removed
// item falls back to the empty library screen.
struct LibraryRoute
{
    enum class Screen {
        emptyLibrary,
        project,
        projectStep,
        sopEditor,
        reviewBrief,
        workflowSession,
        skillsHome,
        promptsHome,
        skillCreator,
        installTargets,
    };

    Screen screen = Screen::emptyLibrary;
    std::optional<Project> project;
    std::optional<ProjectStep> step;
    std::optional<Session> session;

    static LibraryRoute decide(const LibraryModel &library, const std::optional<LibrarySelection> &selection);
};
