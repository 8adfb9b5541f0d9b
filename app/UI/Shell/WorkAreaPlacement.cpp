#include "UI/Shell/WorkAreaPlacement.h"

#include "UI/Shell/WindowPlacement.h"

#include <QApplication>
#include <QCursor>
#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QStyle>
#include <QWidget>

#include <algorithm>

namespace {

// Before its first mapping a window's frame is unknown: a title bar as the
// style draws one, thin borders and a handle along the bottom stand for it
// (openbox draws 20, 1 and 5 pixels).
QMargins assumedFrame(const QWidget *window)
{
    const int border = 4;
    const int handle = 8;
    const int titleBar = std::max(window->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, window),
        window->fontMetrics().height() * 3 / 2);
    return { border, titleBar + border, border, handle };
}

} // namespace

void WorkAreaPlacement::install(QWidget *window)
{
    window->installEventFilter(new WorkAreaPlacement(window));
}

WorkAreaPlacement::WorkAreaPlacement(QWidget *window)
    : QObject(window)
    , m_window(window)
{
}

bool WorkAreaPlacement::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_window) {
        // The show event comes after the native window exists and before it
        // is mapped: what is set here is what the window manager first sees.
        if (event->type() == QEvent::Show)
            place();
        else if (m_frameUnchecked
            && (event->type() == QEvent::Move || event->type() == QEvent::Resize
                || event->type() == QEvent::WindowActivate || event->type() == QEvent::UpdateRequest))
            fitFramed();
    }
    return QObject::eventFilter(watched, event);
}

void WorkAreaPlacement::place()
{
    if (m_window->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen))
        return;
    // First on the screen under the pointer, where the user is looking;
    // shown again, on the screen it was left on.
    QScreen *screen = m_placed ? m_window->screen() : QGuiApplication::screenAt(QCursor::pos());
    if (!screen)
        screen = m_window->screen();
    if (!screen)
        return;
    if (!m_designedMinimum.isValid())
        m_designedMinimum = m_window->minimumSize();
    const QRect area = screen->availableGeometry();
    QMargins margins = WindowPlacement::frameMargins(m_window);
    if (margins.isNull())
        margins = assumedFrame(m_window);
    m_window->setMinimumSize(m_designedMinimum.boundedTo(area.size().shrunkBy(margins)));
    m_frameUnchecked = true;
    const QRect frame = m_window->geometry().marginsAdded(margins);
    if (m_placed && area.contains(frame))
        return;
    m_placed = true;
    const QRect target = WindowPlacement::placed(frame.size(), QRect(), area);
    // The inner rectangle: a top-level's move() would count a frame not yet known.
    m_window->setGeometry(target.marginsRemoved(margins));
}

void WorkAreaPlacement::fitFramed()
{
    const QMargins margins = WindowPlacement::frameMargins(m_window);
    QScreen *screen = m_window->screen();
    if (margins.isNull() || !screen || !m_window->isVisible())
        return;
    m_frameUnchecked = false;
    if (m_window->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen))
        return;
    const QRect area = screen->availableGeometry();
    // The real frame may leave more room than the one assumed, or less: the
    // minimum follows, without growing the window.
    m_window->setMinimumSize(
        m_designedMinimum.boundedTo(area.size().shrunkBy(margins)).boundedTo(m_window->size()));
    const QRect frame = m_window->frameGeometry();
    if (area.contains(frame))
        return;
    const QSize size = frame.size().boundedTo(area.size());
    const QRect target = WindowPlacement::placed(size, QRect(frame.topLeft(), size), area);
    m_window->setGeometry(target.marginsRemoved(margins));
}
