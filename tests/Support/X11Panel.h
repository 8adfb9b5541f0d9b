#pragma once

#include "Support/XcbScreen.h"

#include <QRect>

#include <xcb/xcb.h>

namespace tandrel::test {

// A panel along the bottom of the screen, as a desktop's task bar is: a dock
// window that reserves its strip (_NET_WM_STRUT_PARTIAL), so the window
// manager leaves it out of the work area. On a connection of its own; the
// panel goes when this does.
class X11Panel
{
public:
    explicit X11Panel(int height);
    ~X11Panel();
    X11Panel(const X11Panel &) = delete;
    X11Panel &operator=(const X11Panel &) = delete;

    // Shown and its strip reserved: the published work area leaves it out.
    [[nodiscard]] bool waitUntilReserved();
    // The panel's strip in root coordinates.
    QRect strip() const { return m_strip; }

private:
    xcb_atom_t atom(const char *name);

    XcbScreen m_display;
    xcb_connection_t *m_connection = nullptr;
    xcb_window_t m_window = XCB_WINDOW_NONE;
    QRect m_strip;
};

} // namespace tandrel::test
