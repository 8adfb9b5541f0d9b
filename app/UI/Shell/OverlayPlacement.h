#pragma once

#include <QList>
#include <QPoint>
#include <QRect>
#include <QSize>

class QWidget;

// Where the shell's floating overlays go: on the screen that holds the mouse
// pointer, else the primary screen; with no screen at all they stay put.
namespace OverlayPlacement {

// The available geometry (without panels and docks) of the screen under the
// pointer, or of the primary screen; an empty rect when there is none.
QRect activeScreenArea();

// Centres `widget` in the active screen's available area.
void centerOnActiveScreen(QWidget *widget);

// Where an overlay of `size` inside `area` covers none of `avoid`: the area's
// top centre, else just above one of them, else the bottom centre, below one
// of them or a corner; where every place covers one, the place that covers
// least, the lowest of equals (a window's menus and toolbars are at its top).
QPoint clearOf(QSize size, const QRect &area, const QList<QRect> &avoid);
// The frames of Tandrel's own windows on screen, other than `except`: no menus,
// tooltips or click-through overlays.
QList<QRect> applicationWindowFrames(const QWidget *except);

} // namespace OverlayPlacement
