#pragma once

#include "Model/LibrarySelection.h"
#include "UI/Library/LibraryRoute.h"
#include "UI/Shell/NavigationPlaces.h"

#include <QHash>

class LibraryModel;

// Where the person was on each of the library's screens: the last thing a
// screen showed (a skill in the Skills screen, a prompt in the Prompts
// screen). A key that opens a screen (Ctrl+1 to Ctrl+4) brings that back, so
// the keys can return to the field they left, unless it is gone meanwhile.
class ScreenPlaces : public NavigationPlaces
{
    Q_OBJECT

public:
    explicit ScreenPlaces(LibraryModel *library, QObject *parent = nullptr);

    // What to show when `screenRoot` (a screen's own selection) is asked for.
    LibrarySelection placeFor(const LibrarySelection &screenRoot) const override;

private:
    void remember();
    bool stillThere(const LibrarySelection &place) const;

    LibraryModel *m_library;
    // By screen (LibraryRoute::Screen).
    QHash<int, LibrarySelection> m_places;
};
