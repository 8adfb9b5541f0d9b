#pragma once

#include <QtGlobal>

#include <deque>
#include <map>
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
    // Whether Tandrel's menu shows as drawn by a tray host in a window of the
    // host's own (a StatusNotifierItem host): the first of other programs'
    // menu windows mapped while the host's word that it is about to show
    // Tandrel's menu (at aboutToShowMs) was fresh. It counts while that
    // mapping lasts, so a host that never says the menu closed leaves nothing
    // behind, and another program's menu mapped after it is that program's.
    bool hostDrawnShowing(qint64 aboutToShowMs) const;

    // How far apart the host's word and the window's mapping may be: the
    // word comes over the session bus to the main thread, the mapping over
    // the X server to the reading thread, in either order.
    static constexpr qint64 hostMenuEarlyMs = 1000;
    static constexpr qint64 hostMenuLateMs = 2000;

private:
    enum class Menu { none, own, other };
    // A window that bypasses the window manager and says it is a menu: of this process or another.
    Menu menuKind(xcb_window_t window);
    xcb_atom_t intern(const char *name);
    void noteOtherMapped(xcb_window_t window);

    xcb_connection_t *m_connection;
    xcb_window_t m_root;
    qint64 m_ownProcess;
    xcb_atom_t m_netWmPid = XCB_ATOM_NONE;
    xcb_atom_t m_windowType = XCB_ATOM_NONE;
    std::set<xcb_atom_t> m_menuTypes;
    std::set<xcb_window_t> m_showing;
    // Another program's menu windows that show, with when each was mapped (ms since the epoch).
    std::map<xcb_window_t, qint64> m_othersShowing;
    // The latest mappings of other programs' menu windows, oldest first.
    std::deque<std::pair<xcb_window_t, qint64>> m_recentOtherMaps;
};
