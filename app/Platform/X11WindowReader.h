#pragma once

#include "Platform/DesktopApplication.h"
#include "Platform/DesktopEntryIndex.h"

#include <QMargins>
#include <QRect>
#include <QString>

#include <optional>
#include <xcb/xcb.h>

// Reads which window is active and what application it belongs to through
// EWMH and ICCCM properties, on a connection the caller owns and uses from one
// thread only.
class X11WindowReader
{
public:
    X11WindowReader(xcb_connection_t *connection, xcb_window_t root);

    // _NET_ACTIVE_WINDOW while it names a window that is still shown; else
    // (no EWMH window manager, or one that left the property naming a window
    // since unmapped or destroyed) the application window holding the input
    // focus. None when nothing is active.
    std::optional<xcb_window_t> activeWindow();
    // The application window at or around one that has the keyboard: the
    // window or its nearest ancestor with WM_CLASS, else the client inside it
    // (a frame). None for the window manager's own focus window and for a
    // window of no application.
    std::optional<xcb_window_t> applicationWindowOf(xcb_window_t window);
    // WM_CLASS, _NET_WM_PID, the matching desktop file (by WM_CLASS, else by
    // /proc/PID/exe) and a display name from it, else WM_CLASS's class.
    DesktopApplication application(xcb_window_t window);
    // _NET_WM_NAME, else (missing, empty or no text) WM_NAME; each read by
    // the type it was written with.
    std::optional<QString> title(xcb_window_t window);

    // The process (_NET_WM_PID) of the application window at or around this
    // one: the window or an ancestor below the root, else the first client
    // inside it (a window manager's frame holds its client).
    std::optional<qint64> owningProcess(xcb_window_t window);
    // Whether, below the top-level window under the pointer, a window that
    // names this process lies under it: one this process made and another
    // client took inside its own (a tray icon that an XEmbed tray reparented
    // into its panel).
    bool ownWindowEmbeddedUnderPointer(xcb_window_t topLevel);
    // The innermost window under the pointer, from a top-level one down (the
    // top-level itself when nothing lies inside it there).
    xcb_window_t deepestUnderPointer(xcb_window_t topLevel);
    // The client window at or inside a top-level one: the window itself when
    // it has WM_CLASS, else the first window inside with one (a window
    // manager's frame holds its client). None when there is none or it is gone.
    std::optional<xcb_window_t> clientOf(xcb_window_t topLevel);
    // The window's outside (border included) in root coordinates now; none once it is gone.
    std::optional<QRect> rectOnRoot(xcb_window_t window);
    // Whether a top-level window is a panel (_NET_WM_WINDOW_TYPE_DOCK, on
    // it or its client).
    bool isPanel(xcb_window_t topLevel);
    // _GTK_FRAME_EXTENTS: the margins a window that draws its own decorations
    // keeps around what it shows as the window (a shadow, a border to resize
    // by), in the server's pixels; none when it sets none.
    std::optional<QMargins> drawnMargins(xcb_window_t window);
    // The window that keys go to now: the input focus, or the top-level
    // window under the pointer when the focus follows the pointer.
    std::optional<xcb_window_t> keyboardTarget();

    xcb_atom_t activeWindowAtom() const { return m_netActiveWindow; }
    xcb_atom_t netWmNameAtom() const { return m_netWmName; }

private:
    std::optional<QByteArray> property(xcb_window_t window, xcb_atom_t atom, xcb_atom_t type);
    std::optional<QString> textProperty(xcb_window_t window, xcb_atom_t atom);
    std::optional<xcb_window_t> topLevelWithClass(xcb_window_t window);
    std::optional<qint64> processProperty(xcb_window_t window);
    std::optional<xcb_window_t> parentOf(xcb_window_t window);
    bool isViewable(xcb_window_t window);
    // The window an EWMH window manager focuses when no client has the focus.
    std::optional<xcb_window_t> windowManagerWindow();
    std::optional<xcb_window_t> focusedApplicationWindow();
    const DesktopEntryIndex &entries();

    xcb_connection_t *m_connection;
    xcb_window_t m_root;
    xcb_atom_t m_netActiveWindow = XCB_ATOM_NONE;
    xcb_atom_t m_netWmPid = XCB_ATOM_NONE;
    xcb_atom_t m_netWmName = XCB_ATOM_NONE;
    xcb_atom_t m_netSupportingWmCheck = XCB_ATOM_NONE;
    xcb_atom_t m_utf8String = XCB_ATOM_NONE;
    xcb_atom_t m_compoundText = XCB_ATOM_NONE;
    xcb_atom_t m_gtkFrameExtents = XCB_ATOM_NONE;
    xcb_atom_t m_windowType = XCB_ATOM_NONE;
    xcb_atom_t m_windowTypeDock = XCB_ATOM_NONE;
    std::optional<DesktopEntryIndex> m_entries;
};
