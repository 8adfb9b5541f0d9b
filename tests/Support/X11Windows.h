#pragma once

#include <QList>
#include <QRect>
#include <QSize>
#include <QString>

#include <optional>
#include <xcb/xcb.h>

namespace tandrel::test {

// What the X server itself says of the desktop's windows, on a connection of
// its own: never Qt's idea of its windows, which follows the server late.
class X11Windows
{
public:
    X11Windows();
    ~X11Windows();
    X11Windows(const X11Windows &) = delete;
    X11Windows &operator=(const X11Windows &) = delete;

    // The windows of that process (_NET_WM_PID) with exactly that title
    // (_NET_WM_NAME, else WM_NAME), shown or not; override-redirect ones too.
    QList<xcb_window_t> windowsOf(qint64 pid, const QString &title);
    bool isViewable(xcb_window_t window);
    // The window's inside, in root coordinates; none once it is gone.
    std::optional<QRect> rectOnScreen(xcb_window_t window);
    // The child of the root that holds the window (its frame under a window manager).
    xcb_window_t topLevelOf(xcb_window_t window);
    // Whether the top-level holding `upper` is stacked above the one holding `lower`.
    bool isAbove(xcb_window_t upper, xcb_window_t lower);
    // Where the windows stacked above the top-level holding `window` show, in
    // root coordinates, whoever owns them; none when the server cannot say.
    std::optional<QList<QRect>> shownAbove(xcb_window_t window);
    // The work area the window manager publishes (_NET_WORKAREA, first desktop).
    std::optional<QRect> workArea();
    // The smallest size the window asks for (WM_NORMAL_HINTS); none when it names none.
    std::optional<QSize> minimumSize(xcb_window_t window);

private:
    QList<xcb_window_t> children(xcb_window_t window);
    std::optional<QByteArray> property(xcb_window_t window, const char *name);

    xcb_connection_t *m_connection = nullptr;
    xcb_window_t m_root = XCB_WINDOW_NONE;
};

} // namespace tandrel::test
