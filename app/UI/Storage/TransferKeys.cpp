#include "UI/Storage/TransferKeys.h"

#include "UI/Access/ModalOnTop.h"

#include <QApplication>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

TransferKeys::TransferKeys(QWidget *screen, QPushButton *cancel)
    : m_screen(screen)
    , m_cancel(cancel)
{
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
    // Only the refresh that took the keys' control away moves them.
    if (transferOver || !focusBefore || !m_screen->isAncestorOf(focusBefore) || focusBefore->isEnabled())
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
