#include "UI/Library/ScreenPlaces.h"

#include "Model/LibraryModel.h"

ScreenPlaces::ScreenPlaces(LibraryModel *library, QObject *parent)
    : NavigationPlaces(parent)
    , m_library(library)
{
    connect(library, &LibraryModel::selectionChanged, this, &ScreenPlaces::remember);
    remember();
}

void ScreenPlaces::remember()
{
    const std::optional<LibrarySelection> &selection = m_library->selection();
    if (!selection)
        return;
    const LibraryRoute route = LibraryRoute::decide(*m_library, selection);
    if (route.screen != LibraryRoute::Screen::emptyLibrary)
        m_places.insert(static_cast<int>(route.screen), *selection);
}

LibrarySelection ScreenPlaces::placeFor(const LibrarySelection &screenRoot) const
{
    const LibraryRoute::Screen screen = LibraryRoute::decide(*m_library, screenRoot).screen;
    // Asked for from the screen itself: its start, as the key says. The place
    // is for coming back from another screen.
    if (const std::optional<LibrarySelection> &current = m_library->selection();
        current && LibraryRoute::decide(*m_library, current).screen == screen)
        return screenRoot;
    const auto place = m_places.constFind(static_cast<int>(screen));
    if (place == m_places.cend() || LibraryRoute::decide(*m_library, *place).screen != screen
        || !stillThere(*place))
        return screenRoot;
    return *place;
}

// Only what can be looked up is brought back; anything else (a collection,
// a tag) opens the screen at its start.
bool ScreenPlaces::stillThere(const LibrarySelection &place) const
{
    using Case = LibrarySelection::Case;
    switch (place.kind()) {
    case Case::skill:
    case Case::skillFile:
        return m_library->skill(place.id()).has_value();
    case Case::prompt:
        return m_library->prompt(place.id()).has_value();
    case Case::skillsLibrary:
    case Case::favourites:
    case Case::promptsLibrary:
    case Case::skillCreator:
    case Case::installTargets:
        return true;
    default:
        return false;
    }
}
