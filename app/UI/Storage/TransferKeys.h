#pragma once

#include <QObject>
#include <QPointer>

class QPushButton;
class QWidget;

// A transfer disables the controls of the screen that started it, the one the
// keys are on among them, and Qt would pass the keys down the window's tab
// order (to a tool bar, say). They wait on the transfer's Cancel instead.
// Giving them back once the transfer is over is ModalOnTop's, as for any
// control disabled while its work runs: one owner, whatever opened the work.
// The person may also go to Cancel by Tab and press it: when it then goes
// away with the keys on it, they go back to the control that started the
// transfer, not down the window's tab order.
class TransferKeys : public QObject
{
public:
    TransferKeys(QWidget *screen, QPushButton *cancel);

    // After a refresh that may have disabled controls, with the focus
    // widget from before it (focusIn()).
    void settle(QWidget *focusBefore, bool transferOver);

    // Where the keys are in the screen's window, also while another window
    // (the folder chooser that started the transfer) is active.
    static QWidget *focusIn(QWidget *screen);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *m_screen;
    QPushButton *m_cancel;
    // Where the keys were when the transfer began.
    QPointer<QWidget> m_opener;
};
