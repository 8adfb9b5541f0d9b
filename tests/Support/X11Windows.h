#pragma once

#include "Support/XcbScreen.h"

#include <QImage>
#include <QList>
#include <QRect>
#include <QSet>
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
    // Where other windows show over `window`, in root coordinates, whoever owns
    // them: at every level from it up to the root, the viewable InputOutput
    // windows stacked above the way down to it, and the windows inside it that
    // are not among `own` (ours, made by Qt). None when the server cannot say,
    // or when a compositing manager paints the screen from copies of its own
    // or the screen saver has the screen.
    std::optional<QList<QRect>> shownAbove(xcb_window_t window, const QSet<xcb_window_t> &own);
    // The pixels the screen shows in `area` (root coordinates, inside the
    // root), as a person sees them whatever drew them: the root's own image.
    // None when the server cannot say or keeps its pixels in a form other
    // than 8-bit red, green and blue.
    std::optional<QImage> shownPixels(const QRect &area);
    // The root's size.
    QRect screenArea() const;
    // The pointer's cursor as the screen shows it, its image placed in root
    // coordinates (the root's own image leaves it out); none when the server
    // cannot say.
    struct Cursor
    {
        QPoint corner;
        QImage image;
    };
    std::optional<Cursor> cursor();
    // Whether the screen saver has the screen; true when the server cannot say.
    bool screenSaverOn();
    // Whether a compositing manager holds the screen (_NET_WM_CM_S<n> owned).
    bool compositing();
    // The work area the window manager publishes (_NET_WORKAREA, first desktop).
    std::optional<QRect> workArea();
    // The smallest size the window asks for (WM_NORMAL_HINTS); none when it names none.
    std::optional<QSize> minimumSize(xcb_window_t window);

private:
    QList<xcb_window_t> children(xcb_window_t window);
    // The children bottom to top, and the parent; none once the window is gone.
    std::optional<QList<xcb_window_t>> stackOf(xcb_window_t window, xcb_window_t *parent = nullptr);
    // The window's place with its border, in root coordinates, if it shows anything.
    std::optional<QRect> showing(xcb_window_t window);
    bool foreignInside(xcb_window_t window, const QSet<xcb_window_t> &own, QList<QRect> &shown, int depth);
    std::optional<QByteArray> property(xcb_window_t window, const char *name);

    XcbScreen m_display;
    xcb_connection_t *m_connection = nullptr;
    xcb_window_t m_root = XCB_WINDOW_NONE;
    int m_screenNumber = 0;
};

} // namespace tandrel::test
