#pragma once

class QWidget;

// Where the keyboard goes when what held it is gone: the first control a
// person reaches with Tab inside a screen, or the nearest one to a control
// that was hidden, disabled or deleted. Never a pane that cannot take the
// focus, which a screen reader announces as an empty "layered pane".
namespace ScreenFocus {

// Shown, enabled and reached by Tab (the stops of the window's Tab chain).
bool isStop(const QWidget *widget);

// The first Tab stop inside `screen`, in the window's Tab order; null when it has none.
QWidget *firstControl(QWidget *screen);

// The stack whose pages are the window's screens (the library's detail): a
// search for the nearest control never leaves the screen it starts in.
void holdsScreens(QWidget *stack);
// The screen (a page of such a stack) that holds `widget`, else its dialog;
// null for a widget of the main window outside every screen.
QWidget *screenOf(const QWidget *widget);

// The first Tab stop in the closest of `place`'s ancestors (itself first)
// that has one, within place's screen; null when it has none.
QWidget *nearestControl(QWidget *place);

// The control next to `gone` (disabled or hidden where it stands, say by the
// work it started being over) that the keys move to: the nearest Tab stop on
// either side of it in the window's Tab order, within its screen, the one on
// the same row first (the button beside it before the next row), else the
// next one. Null when the screen has none.
QWidget *neighbourOf(QWidget *gone);

// Disables `control`; the keys on it move straight to its neighbour first,
// rather than along the window's chain, which a screen reader hears stop by
// stop. A screen enables what it enables before it disables anything, so the
// neighbour is the control as it will be.
void disableKeepingKeysNear(QWidget *control);

} // namespace ScreenFocus
