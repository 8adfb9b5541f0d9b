#include "UI/Shell/WindowScreenFit.h"

#include <QEvent>
#include <QScreen>
#include <QWidget>

#include <algorithm>

void WindowScreenFit::install(QWidget *window)
{
    window->installEventFilter(new WindowScreenFit(window));
}

WindowScreenFit::WindowScreenFit(QWidget *window)
    : QObject(window)
    , m_window(window)
{
}

bool WindowScreenFit::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    if (watched == m_window && (type == QEvent::Show || type == QEvent::Move || type == QEvent::Resize))
        fit();
    return QObject::eventFilter(watched, event);
}

void WindowScreenFit::fit()
{
    QScreen *screen = m_window->screen();
    if (m_fitting || !screen || !m_window->isVisible())
        return;
    const QRect area = screen->availableGeometry();
    const QRect frame = m_window->frameGeometry();
    const int decoration = frame.height() - m_window->height();
    m_fitting = true;
    if (frame.height() > area.height())
        m_window->resize(m_window->width(), std::max(m_window->minimumHeight(), area.height() - decoration));
    const QRect fitted = m_window->frameGeometry();
    if (!area.contains(fitted)) {
        // Nearest position inside; a frame wider than the area keeps its left edge in it.
        const int x = std::max(area.left(), std::min(fitted.left(), area.right() + 1 - fitted.width()));
        const int y = std::max(area.top(), std::min(fitted.top(), area.bottom() + 1 - fitted.height()));
        if (x != fitted.left() || y != fitted.top())
            m_window->move(x, y);
    }
    m_fitting = false;
}
