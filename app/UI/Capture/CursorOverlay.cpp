#include "UI/Capture/CursorOverlay.h"

#include "UI/Capture/ClickRingView.h"
#include "UI/Shell/RoundedWindowShape.h"

#include <QCursor>
#include <QPropertyAnimation>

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
    auto *ring = new ClickRingView(RoundedWindowShape::compositorRunning() ? ClickRingView::Look::translucentDisc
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
        if (ring) {
            ring->hide();
            ring->deleteLater();
        }
    });
    fade->start(QAbstractAnimation::KeepWhenStopped);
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
