#include "UI/Shell/RecordingBarPlacement.h"

#include "UI/Shell/OverlayPlacement.h"

#include <QApplication>
#include <QEvent>
#include <QMouseEvent>
#include <QScreen>
#include <QTimer>
#include <QWidget>

RecordingBarPlacement::RecordingBarPlacement(QObject *parent)
    : QObject(parent)
{
}

void RecordingBarPlacement::follow(QWidget *bar)
{
    release();
    m_bar = bar;
    m_draggedByUser = false;
    // Watching starts even when no screen is known yet: the first check places the bar.
    qApp->installEventFilter(this);
    const QRect area = OverlayPlacement::activeScreenArea();
    if (area.isEmpty())
        return;
    m_bar->adjustSize();
    m_bar->move(
        OverlayPlacement::clearOf(m_bar->size(), area, OverlayPlacement::applicationWindowFrames(m_bar)));
}

void RecordingBarPlacement::release()
{
    qApp->removeEventFilter(this);
    m_bar = nullptr;
}

bool RecordingBarPlacement::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    // Only the user's drag pins the bar: a window manager may well have moved it when it was mapped.
    if (watched == m_bar && type == QEvent::MouseMove
        && (static_cast<QMouseEvent *>(event)->buttons() & Qt::LeftButton))
        m_draggedByUser = true;
    // Tandrel's windows coming, moving or growing; the bar mapped or growing (its status line).
    if ((type == QEvent::Show || type == QEvent::Move || type == QEvent::Resize) && watched->isWidgetType()
        && static_cast<QWidget *>(watched)->isWindow() && (watched != m_bar || type != QEvent::Move))
        queueCheck();
    return QObject::eventFilter(watched, event);
}

void RecordingBarPlacement::queueCheck()
{
    // A window that appears sends several of these; its frame settles meanwhile.
    if (m_checkQueued)
        return;
    m_checkQueued = true;
    QTimer::singleShot(0, this, [this] {
        m_checkQueued = false;
        check();
    });
}

void RecordingBarPlacement::check()
{
    if (!m_bar || !m_bar->isVisible() || m_draggedByUser)
        return;
    QScreen *screen = m_bar->screen();
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    const QList<QRect> windows = OverlayPlacement::applicationWindowFrames(m_bar);
    bool misplaced = !area.contains(m_bar->frameGeometry());
    for (const QRect &window : windows)
        misplaced = misplaced || window.intersects(m_bar->frameGeometry());
    if (!misplaced)
        return;
    m_bar->move(OverlayPlacement::clearOf(m_bar->size(), area, windows));
}
