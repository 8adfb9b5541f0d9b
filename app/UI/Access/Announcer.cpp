#include "UI/Access/Announcer.h"

#include "UI/Access/AccessibleKind.h"

Announcer::Announcer(QWidget *parent)
    : QWidget(parent)
{
    AccessibleKind::setRole(this, QAccessible::Notification);
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFixedSize(0, 0);
    // Shown only by a message: a window appearing would otherwise announce an empty one.
    hide();
    m_expiry.setSingleShot(true);
    m_expiry.setInterval(10000);
    connect(&m_expiry, &QTimer::timeout, this, &QWidget::hide);
}

void Announcer::announce(const QString &message)
{
    m_last = message;
    setAccessibleName(message);
    // Hidden and shown again in one turn: nothing moves on screen, and the
    // screen reader hears a notification appear even when the words repeat.
    hide();
    show();
    m_expiry.start();
}
