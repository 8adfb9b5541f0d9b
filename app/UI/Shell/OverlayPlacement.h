#pragma once

#include <QPoint>
#include <QRect>

class QWidget;

// Where the shell's floating overlays go: on the screen that holds the mouse
// pointer, else the primary screen; with no screen at all they stay put.
namespace OverlayPlacement {

// The available geometry (without panels and docks) of the screen under the
// pointer, or of the primary screen; an empty rect when there is none.
QRect activeScreenArea();

// Centres `widget` in the active screen's available area.
void centerOnActiveScreen(QWidget *widget);
// Centres `widget` horizontally, its top edge 12 points below the area's top.
void anchorTopCenter(QWidget *widget);

} // namespace OverlayPlacement
