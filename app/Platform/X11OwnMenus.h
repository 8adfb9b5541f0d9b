#pragma once

#include <QtGlobal>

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

    // A button press read from the connection, after it was judged: the
    // deepest window under the pointer then, and whether that is in a panel.
    void notePress(xcb_window_t pressed, bool onPanel);
    // How many times so far the tray host has said it is about to show
    // Tandrel's menu (TrayHostActivity); passed before each event is handled.
    void noteHostWords(quint64 words);
    // Whether Tandrel's menu shows as drawn by a tray host in a window of the
    // host's own (a StatusNotifierItem host). That window is named by what the
    // X server says of it, not by when it came: a menu window of another
    // client, mapped after a press in a panel window of that same client (the
    // press on the icon the host draws), that showed when the host's word was
    // read or was the first such to map after it. It counts while it stays
    // mapped, so a host that never says the menu closed leaves nothing
    // behind. A word that names no window ends at the next press: another
    // program's menu, opened by a press of its own, is that program's. (The
    // press on the icon is read long before the host's word can come back.)
    bool hostDrawnShowing() const { return m_hostMenu != XCB_WINDOW_NONE; }

private:
    enum class Menu { none, own, other };
    // Another client's menu window that shows, and whether the last press
    // read before it mapped was in a panel window of the same client.
    struct OtherMenu
    {
        bool openedFromPanel = false;
        quint64 mappedOrder = 0;
    };
    // A window that bypasses the window manager and says it is a menu: of this process or another.
    Menu menuKind(xcb_window_t window);
    xcb_atom_t intern(const char *name);
    void noteOtherMapped(xcb_window_t window, bool openedFromPanel);
    void noteOtherGone(xcb_window_t window);
    // Which client made a window: the resource-id base the server gave it.
    xcb_window_t clientOf(xcb_window_t window) const { return window & ~m_resourceIdMask; }

    xcb_connection_t *m_connection;
    xcb_window_t m_root;
    qint64 m_ownProcess;
    xcb_atom_t m_netWmPid = XCB_ATOM_NONE;
    xcb_atom_t m_windowType = XCB_ATOM_NONE;
    std::set<xcb_atom_t> m_menuTypes;
    std::set<xcb_window_t> m_showing;
    uint32_t m_resourceIdMask = 0;
    std::map<xcb_window_t, OtherMenu> m_othersShowing;
    quint64 m_mapsSeen = 0;
    // The client of the last press read and whether it was in a panel; none before any.
    xcb_window_t m_lastPressClient = XCB_WINDOW_NONE;
    bool m_lastPressOnPanel = false;
    quint64 m_hostWordsSeen = 0;
    // A word read with no menu of the host's showing waits for one to map.
    bool m_awaitingHostMenu = false;
    xcb_window_t m_hostMenu = XCB_WINDOW_NONE;
};
