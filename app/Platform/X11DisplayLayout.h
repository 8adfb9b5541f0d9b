#pragma once

#include <QByteArray>
#include <QPoint>
#include <QRect>

#include <optional>

// The monitors of an X display in root-window pixels, read through RandR
// monitors (a whole-root fallback where RandR is absent). An empty display
// name means $DISPLAY. Opens its own short connection, so any thread may call.
namespace X11DisplayLayout {

// The primary monitor, else the first one, else the whole root window.
// nullopt when the display cannot be reached.
std::optional<QRect> primaryScreen(const QByteArray &displayName = {});

// The monitor that contains the point, else the primary one.
std::optional<QRect> screenContaining(const QPoint &point, const QByteArray &displayName = {});

} // namespace X11DisplayLayout
