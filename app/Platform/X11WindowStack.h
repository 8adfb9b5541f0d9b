#pragma once

#include <optional>
#include <vector>
#include <xcb/xcb.h>

// The windows directly below the root, bottom to top, as the X server had
// them when the last event read from the connection was sent. Kept from the
// root's SubstructureNotify events on the connection that also reads the
// presses, so a press is matched with the windows of its own moment: a dialog
// that closes on the button's release is still the window the press went to.
// Used from one thread only, the connection's reader.
class X11WindowStack
{
public:
    X11WindowStack(xcb_connection_t *connection, xcb_window_t root);

    // Asks for the root's structure events, then reads the windows there now.
    void open();
    // Applies one event read from the connection; true when it changed the stack.
    bool apply(const xcb_generic_event_t *event);
    // The topmost mapped window whose input region holds the point; nothing
    // over the bare root.
    std::optional<xcb_window_t> windowAt(int x, int y);
    // The window became mapped (for the caller to learn about it while it exists).
    bool isMapNotify(const xcb_generic_event_t *event, xcb_window_t &window) const;

private:
    struct TopLevel
    {
        xcb_window_t id = XCB_WINDOW_NONE;
        int x = 0, y = 0, width = 0, height = 0;
        bool mapped = false;
        // Its input passes through (an empty input shape), as last seen.
        bool inputPassesThrough = false;
    };

    std::vector<TopLevel>::iterator find(xcb_window_t window);
    void raiseAbove(xcb_window_t window, xcb_window_t sibling);
    void addOnTop(const TopLevel &window);
    void readGeometry(TopLevel &window);
    void learnInputRegion(TopLevel &window);
    // Whether the window's input region holds the point; nothing when the
    // window is gone (then the last answer holds).
    std::optional<bool> inputRegionHolds(const TopLevel &window, int x, int y);

    xcb_connection_t *m_connection;
    xcb_window_t m_root;
    bool m_hasShape = false;
    std::vector<TopLevel> m_windows;
};
