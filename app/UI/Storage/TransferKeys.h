#pragma once

#include <QList>
#include <QPointer>
#include <QWidget>

class QPushButton;

// A transfer disables the controls of the screen that started it, the one the
// keys are on among them, and Qt would pass the keys down the window's tab
// order, out of the screen (to a tool bar). They wait on the transfer's
// Cancel instead, and once the transfer is over come back to the control the
// person left, or, where that stays disabled, to the first enabled fallback.
class TransferKeys
{
public:
    TransferKeys(QWidget *screen, QPushButton *cancel, QWidget *transferRow);

    void setFallbacks(const QList<QWidget *> &fallbacks);
    // After a refresh that may have disabled controls, with the focus
    // widget from before it.
    void settle(QWidget *focusBefore, bool transferOver);

private:
    QWidget *returnTarget() const;

    QWidget *m_screen;
    QPushButton *m_cancel;
    QWidget *m_transferRow;
    QList<QPointer<QWidget>> m_fallbacks;
    QPointer<QWidget> m_left;
};
