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
    if (fitted.top() < area.top() || fitted.bottom() > area.bottom())
        m_window->move(m_window->x(), std::max(area.top(), area.bottom() + 1 - fitted.height()));
    m_fitting = false;
}
