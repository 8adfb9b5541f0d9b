#include "UI/Capture/CursorOverlay.h"

#include "UI/Capture/ClickRingView.h"
#include "UI/Shell/RoundedWindowShape.h"

#include <QCursor>
#include <QGuiApplication>
#include <QPropertyAnimation>

#include <xcb/xcb.h>

#include <cstdlib>

namespace {

xcb_connection_t *x11Connection()
{
    const auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

// The ring's window as the X server places it, in screen pixels (Qt's own
// geometry is in its scaled units).
QRect screenArea(ClickRingView *ring)
{
    xcb_connection_t *connection = x11Connection();
    if (!connection || !ring->testAttribute(Qt::WA_WState_Created))
        return ring->geometry();
    const auto window = static_cast<xcb_window_t>(ring->winId());
    xcb_get_geometry_reply_t *geometry
        = xcb_get_geometry_reply(connection, xcb_get_geometry(connection, window), nullptr);
    if (!geometry)
        return ring->geometry();
    xcb_translate_coordinates_reply_t *origin = xcb_translate_coordinates_reply(
        connection, xcb_translate_coordinates(connection, window, geometry->root, 0, 0), nullptr);
    const QRect area
        = origin ? QRect(origin->dst_x, origin->dst_y, geometry->width, geometry->height) : ring->geometry();
    std::free(origin);
    std::free(geometry);
    return area;
}

} // namespace

CursorOverlay::CursorOverlay(QObject *parent)
    : CursorOverlay(fadeMs, parent)
{
}

CursorOverlay::CursorOverlay(int fadeDurationMs, QObject *parent)
    : QObject(parent)
    , m_fadeDurationMs(fadeDurationMs)
{
}

CursorOverlay::~CursorOverlay()
{
    for (const auto &window : m_activeWindows)
        delete window.data();
}

void CursorOverlay::flash(QPointF)
{
    // Asked at each click: a compositing manager may have started or ended since.
    auto *ring
        = new ClickRingView(RoundedWindowShape::compositorRunning() ? ClickRingView::Look::translucentDisc
                                                                    : ClickRingView::Look::outlineOnly);
    const QPoint pointer = QCursor::pos();
    ring->move(pointer - QPoint(ClickRingView::sidePixels / 2, ClickRingView::sidePixels / 2));
    ring->setWindowOpacity(1.0);
    m_activeWindows.append(ring);
    ring->show();
    ring->raise();

    auto *fade = new QPropertyAnimation(ring, "windowOpacity", ring);
    fade->setDuration(m_fadeDurationMs);
    fade->setStartValue(1.0);
    fade->setEndValue(0.0);
    connect(fade, &QPropertyAnimation::finished, this, [this, ring = QPointer<ClickRingView>(ring)] {
        m_activeWindows.removeIf(
            [&](const QPointer<ClickRingView> &window) { return window == ring || !window; });
        if (ring)
            takeOff(ring);
    });
    fade->start(QAbstractAnimation::KeepWhenStopped);
}

QList<QRect> CursorOverlay::clear()
{
    for (const auto &ring : std::as_const(m_activeWindows)) {
        if (ring)
            takeOff(ring);
    }
    m_activeWindows.clear();
    m_gone.removeIf([](const GoneRing &gone) { return gone.since.hasExpired(lingerMs); });
    QList<QRect> areas;
    for (const GoneRing &gone : std::as_const(m_gone))
        areas.append(gone.area);
    // The picture is read on a connection of its own: the unmaps must be done first.
    if (auto *connection = x11Connection())
        std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
    return areas;
}

void CursorOverlay::takeOff(ClickRingView *ring)
{
    GoneRing gone { screenArea(ring), {} };
    gone.since.start();
    m_gone.append(gone);
    ring->hide();
    ring->deleteLater();
}

QList<ClickRingView *> CursorOverlay::activeWindows() const
{
    QList<ClickRingView *> windows;
    for (const auto &window : m_activeWindows) {
        if (window)
            windows.append(window.data());
    }
    return windows;
}
