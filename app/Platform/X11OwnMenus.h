#pragma once

#include <QtGlobal>

#include <set>
#include <xcb/xcb.h>

// Which of this process's pop-up menus (the tray icon's, a context menu) are
// showing, as the X server had them when the last event read from the
// connection was sent. A menu that shows holds the keyboard and the pointer
// with a grab, so a key read while one shows went to this process, not to
// another program that grabbed the keyboard; and the key that closes the
// menu is still read as sent while it showed, though the menu is gone by the
// time anyone could ask. Kept from the root's SubstructureNotify events on
// the connection that reads the presses (the caller selects them). Used from
// that connection's reading thread only.
class X11OwnMenus
{
public:
    X11OwnMenus(xcb_connection_t *connection, xcb_window_t root, qint64 ownProcess);

    // Reads the menus showing now (the events select no earlier state).
    void open();
    // Every event read from the connection passes here, in order.
    void apply(const xcb_generic_event_t *event);
    bool anyShowing() const { return !m_showing.empty(); }
    // Whether another program's pop-up menu shows: a tray that draws
    // Tandrel's menu itself shows it in a window of its own.
    bool anyOtherShowing() const { return !m_othersShowing.empty(); }

private:
    enum class Menu { none, own, other };
    // A window that bypasses the window manager and says it is a menu: of this process or another.
    Menu menuKind(xcb_window_t window);
    xcb_atom_t intern(const char *name);

    xcb_connection_t *m_connection;
    xcb_window_t m_root;
    qint64 m_ownProcess;
    xcb_atom_t m_netWmPid = XCB_ATOM_NONE;
    xcb_atom_t m_windowType = XCB_ATOM_NONE;
    std::set<xcb_atom_t> m_menuTypes;
    std::set<xcb_window_t> m_showing;
    std::set<xcb_window_t> m_othersShowing;
};
