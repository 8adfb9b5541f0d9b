#include "UI/Storage/TransferKeys.h"

#include <QApplication>
#include <QPushButton>

TransferKeys::TransferKeys(QWidget *screen, QPushButton *cancel, QWidget *transferRow)
    : m_screen(screen)
    , m_cancel(cancel)
    , m_transferRow(transferRow)
{
}

void TransferKeys::setFallbacks(const QList<QWidget *> &fallbacks)
{
    m_fallbacks.clear();
    for (QWidget *widget : fallbacks)
        m_fallbacks.append(widget);
}

void TransferKeys::settle(QWidget *focusBefore, bool transferOver)
{
    if (focusBefore && m_screen->isAncestorOf(focusBefore) && !focusBefore->isEnabled()) {
        m_left = focusBefore;
        if (m_screen->isVisible() && m_cancel->isVisibleTo(m_screen) && m_cancel->isEnabled())
            m_cancel->setFocus(Qt::OtherFocusReason);
        return;
    }
    if (!m_left || !transferOver)
        return;
    // Still on the transfer's row, or passed out of the screen: back where
    // the person was. Moved on by the person within the screen: left there.
    QWidget *focus = QApplication::focusWidget();
    const bool lost = !focus || !m_screen->isAncestorOf(focus) || m_transferRow->isAncestorOf(focus)
        || focus == m_transferRow;
    if (lost && m_screen->isVisible()) {
        if (QWidget *target = returnTarget())
            target->setFocus(Qt::OtherFocusReason);
    }
    m_left.clear();
}

QWidget *TransferKeys::returnTarget() const
{
    if (m_left && m_left->isEnabled() && m_left->isVisible())
        return m_left;
    for (const QPointer<QWidget> &fallback : m_fallbacks) {
        if (fallback && fallback->isEnabled() && fallback->isVisible())
            return fallback;
    }
    return nullptr;
}
