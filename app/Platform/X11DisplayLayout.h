#pragma once

#include <QByteArray>
#include <QPoint>
#include <QRect>

#include <optional>
#include <vector>

#include <xcb/xcb.h>

// The monitors of an X display in root-window pixels, read through RandR
// monitors (a whole-root fallback where RandR is absent). An empty display
// name means $DISPLAY. Opens its own short connection, so any thread may call.
namespace X11DisplayLayout {

// The primary monitor, else the first one, else the whole root window.
// nullopt when the display cannot be reached.
std::optional<QRect> primaryScreen(const QByteArray &displayName = {});

// The monitor that contains the point, else the primary one.
std::optional<QRect> screenContaining(const QPoint &point, const QByteArray &displayName = {});

// Every monitor of the screen, on a connection the caller holds.
std::vector<QRect> monitorsOf(xcb_connection_t *connection, const xcb_screen_t *screen);

} // namespace X11DisplayLayout
