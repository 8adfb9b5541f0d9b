#include "UI/Shell/RecordingBarPlacement.h"

#include "UI/Shell/OverlayPlacement.h"

#include <QApplication>
#include <QEvent>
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
    const QRect area = OverlayPlacement::activeScreenArea();
    if (area.isEmpty())
        return;
    m_bar->adjustSize();
    m_placedAt
        = OverlayPlacement::clearOf(m_bar->size(), area, OverlayPlacement::applicationWindowFrames(m_bar));
    m_bar->move(m_placedAt);
    qApp->installEventFilter(this);
}

void RecordingBarPlacement::release()
{
    qApp->removeEventFilter(this);
    m_bar = nullptr;
}

bool RecordingBarPlacement::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    // Tandrel's windows coming, moving or growing, and the bar growing (its status line).
    if ((type == QEvent::Show || type == QEvent::Move || type == QEvent::Resize) && watched->isWidgetType()
        && static_cast<QWidget *>(watched)->isWindow() && (watched != m_bar || type == QEvent::Resize))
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
    if (!m_bar || !m_bar->isVisible() || m_bar->pos() != m_placedAt)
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
    m_placedAt = OverlayPlacement::clearOf(m_bar->size(), area, windows);
    m_bar->move(m_placedAt);
}
