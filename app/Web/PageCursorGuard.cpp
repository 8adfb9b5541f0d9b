#include "Web/PageCursorGuard.h"

#include <QChildEvent>
#include <QEvent>
#include <QWidget>

PageCursorGuard::PageCursorGuard(QWidget *view, QObject *parent)
    : QObject(parent)
    , m_view(view)
{
    if (m_view)
        watch(m_view);
}

void PageCursorGuard::watch(QWidget *widget)
{
    widget->installEventFilter(this);
    for (QWidget *child : widget->findChildren<QWidget *>())
        child->installEventFilter(this);
}

// An image cursor is any the engine could not name with a standard shape:
// the page's `url()` cursors and the few it draws itself alike.
void PageCursorGuard::replace(QWidget *widget)
{
    if (!m_active || !widget->testAttribute(Qt::WA_SetCursor) || widget->cursor().shape() != Qt::BitmapCursor)
        return;
    m_pageCursors.insert(widget, widget->cursor());
    widget->setCursor(Qt::ArrowCursor);
}

void PageCursorGuard::setActive(bool active)
{
    if (m_active == active)
        return;
    m_active = active;
    if (!m_view)
        return;
    if (active) {
        replace(m_view);
        for (QWidget *child : m_view->findChildren<QWidget *>())
            replace(child);
        return;
    }
    for (auto it = m_pageCursors.cbegin(); it != m_pageCursors.cend(); ++it) {
        QWidget *widget = it.key();
        if ((widget == m_view || m_view->isAncestorOf(widget)) && widget->cursor().shape() == Qt::ArrowCursor)
            widget->setCursor(it.value());
    }
    m_pageCursors.clear();
}

bool PageCursorGuard::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::ChildAdded || event->type() == QEvent::ChildPolished) {
        QObject *child = static_cast<QChildEvent *>(event)->child();
        if (child && child->isWidgetType()) {
            auto *widget = static_cast<QWidget *>(child);
            watch(widget);
            replace(widget);
        }
    } else if (event->type() == QEvent::CursorChange && watched->isWidgetType()) {
        replace(static_cast<QWidget *>(watched));
    } else if (event->type() == QEvent::Destroy) {
        m_pageCursors.remove(static_cast<QWidget *>(watched));
    }
    return QObject::eventFilter(watched, event);
}
