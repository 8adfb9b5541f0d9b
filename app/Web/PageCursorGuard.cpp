#include "Web/PageCursorGuard.h"

#include <QApplication>
#include <QCursor>
#include <QEvent>
#include <QWidget>

PageCursorGuard::PageCursorGuard(QWidget *view, QObject *parent)
    : QObject(parent)
    , m_view(view)
{
    if (m_view)
        m_view->installEventFilter(this);
}

PageCursorGuard::~PageCursorGuard()
{
    override(false);
}

void PageCursorGuard::override(bool on)
{
    if (on == m_overriding)
        return;
    m_overriding = on;
    if (on)
        QApplication::setOverrideCursor(Qt::ArrowCursor);
    else
        QApplication::restoreOverrideCursor();
}

void PageCursorGuard::setActive(bool active)
{
    m_active = active;
    override(active && m_view && m_view->isVisible()
        && m_view->rect().contains(m_view->mapFromGlobal(QCursor::pos())));
}

bool PageCursorGuard::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_view) {
        if (event->type() == QEvent::Enter)
            override(m_active);
        else if (event->type() == QEvent::Show)
            setActive(m_active);
        else if (event->type() == QEvent::Leave || event->type() == QEvent::Hide)
            override(false);
    }
    return QObject::eventFilter(watched, event);
}
