#pragma once

#include "Platform/ClickTarget.h"
#include "Platform/X11WindowStack.h"

#include <map>
#include <xcb/xcb.h>

class X11WindowReader;

// Names the window a press went to from the windows of the press's own
// moment (X11WindowStack), so a dialog that closes on the release still gets
// the click. What a window is (application, title) is read when it appears,
// while it can still be read, and again at a press while it exists.
// Used on the reading thread of the connection only.
class X11ClickTargetFinder
{
public:
    X11ClickTargetFinder(xcb_connection_t *connection, xcb_window_t root, X11WindowReader &windows);

    void open();
    // Every event read from the connection passes here, in order.
    void apply(const xcb_generic_event_t *event);
    // The press at this root point; windowNow is the top-level window the
    // server finds there now (none over the bare root).
    ClickTarget at(int x, int y, xcb_window_t windowNow);

private:
    struct Facts
    {
        std::optional<DesktopApplication> application;
        std::optional<QString> title;
    };
    std::optional<Facts> read(xcb_window_t window);

    X11WindowStack m_stack;
    X11WindowReader &m_windows;
    std::map<xcb_window_t, Facts> m_facts;
};
