#include "UI/Storage/TransferKeys.h"

#include "UI/Access/ModalOnTop.h"
#include "UI/Access/ScreenFocus.h"

#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

TransferKeys::TransferKeys(QWidget *screen, QPushButton *cancel)
    : m_screen(screen)
    , m_cancel(cancel)
{
    m_cancel->installEventFilter(this);
}

bool TransferKeys::eventFilter(QObject *watched, QEvent *event)
{
    // Hidden with the keys on it: Qt would pass them down the tab order next.
    if (watched == m_cancel && event->type() == QEvent::Hide && m_cancel->hasFocus()) {
        QWidget *back = m_opener;
        if (!back || !back->isVisible() || !back->isEnabled() || back->focusPolicy() == Qt::NoFocus)
            back = back && back->parentWidget() ? ScreenFocus::nearestControl(back->parentWidget()) : nullptr;
        if (back && back != m_cancel)
            back->setFocus(Qt::OtherFocusReason);
    }
    return false;
}

QWidget *TransferKeys::focusIn(QWidget *screen)
{
    QWidget *focus = QApplication::focusWidget();
    if (focus && focus->window() == screen->window())
        return focus;
    return screen->window()->focusWidget();
}

void TransferKeys::settle(QWidget *focusBefore, bool transferOver)
{
    if (!transferOver && !m_opener && focusBefore && focusBefore != m_cancel
        && m_screen->isAncestorOf(focusBefore))
        m_opener = focusBefore;
    if (transferOver && !m_cancel->isVisible())
        m_opener.clear();
    // Only the refresh that took the keys' control away moves them.
    if (transferOver || !focusBefore || !m_screen->isAncestorOf(focusBefore) || focusBefore->isEnabled())
        return;
    // Already moved on to a control beside it, which can be pressed: they stay there.
    QWidget *now = focusIn(m_screen);
    if (now && now != focusBefore && now != m_cancel && m_screen->isAncestorOf(now)
        && ScreenFocus::isStop(now))
        return;
    // Cancel shows in the same turn, by the transfer row's own refresh,
    // which may come after this one.
    const auto toCancel = [screen = QPointer<QWidget>(m_screen), cancel = QPointer<QPushButton>(m_cancel)] {
        if (screen && cancel && screen->isVisible() && cancel->isVisible() && cancel->isEnabled())
            ModalOnTop::waitOn(cancel);
    };
    if (m_cancel->isVisible())
        toCancel();
    else
        QTimer::singleShot(0, m_cancel, toCancel);
}
