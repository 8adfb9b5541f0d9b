#include "UI/Library/LibraryRoute.h"

#include "Model/LibraryModel.h"
#include "UI/Library/LibraryLookup.h"

LibraryRoute LibraryRoute::decide(
    const LibraryModel &library, const std::optional<LibrarySelection> &selection)
{
    LibraryRoute route;
    if (!selection)
        return route;
    using Case = LibrarySelection::Case;
    switch (selection->kind()) {
    case Case::project:
        if ((route.project = library.project(selection->id())))
            route.screen = Screen::project;
        return route;
    case Case::projectStep:
        route.project = library.project(selection->projectID());
        if (route.project)
            route.step = route.project->step(selection->stepID());
        if (route.step)
            route.screen = Screen::projectStep;
        else
            route.project.reset();
        return route;
    case Case::session:
        route.session = LibraryLookup::findSession(library, selection->id());
        if (!route.session)
            return route;
        switch (route.session->kind) {
        case SessionKind::sop:
            route.screen = Screen::sopEditor;
            break;
        case SessionKind::feedback:
        case SessionKind::webFeedback:
            route.screen = Screen::reviewBrief;
            break;
        case SessionKind::workflow:
            route.screen = Screen::workflowSession;
            break;
        }
        return route;
    case Case::collection:
    case Case::tag:
    case Case::bundle:
    case Case::skill:
    case Case::skillFile:
    case Case::skillsLibrary:
    case Case::favourites:
        route.screen = Screen::skillsHome;
        return route;
    case Case::prompt:
    case Case::promptsLibrary:
        route.screen = Screen::promptsHome;
        return route;
    case Case::skillCreator:
        route.screen = Screen::skillCreator;
        return route;
    case Case::installTargets:
        route.screen = Screen::installTargets;
        return route;
    }
    return route;
}
