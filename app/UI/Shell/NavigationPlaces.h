#pragma once

#include "Model/LibrarySelection.h"

#include <QObject>

// Where a Navigate item (Ctrl+1 to Ctrl+4) takes the person for its screen's
// own selection: the place they left there. Made a child of the main window
// by whoever knows the screens; without one the item opens the screen itself.
class NavigationPlaces : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    virtual LibrarySelection placeFor(const LibrarySelection &screenRoot) const = 0;
};
