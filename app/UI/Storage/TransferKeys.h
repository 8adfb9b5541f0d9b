#pragma once

#include <QList>
#include <QPointer>
#include <QWidget>

class QPushButton;

// A transfer disables the controls of the screen that started it, the one the
// keys are on among them, and Qt would pass the keys down the window's tab
// order (to a tool bar, say). They wait on the transfer's Cancel instead, and
// once the transfer is over come back to the control the person left, or,
// where that stays disabled, to the first enabled fallback. A person who
// moves the keys off Cancel themselves keeps them where they put them.
class TransferKeys
{
public:
    TransferKeys(QWidget *screen, QPushButton *cancel);
    ~TransferKeys();
    TransferKeys(const TransferKeys &) = delete;
    TransferKeys &operator=(const TransferKeys &) = delete;

    void setFallbacks(const QList<QWidget *> &fallbacks);
    // After a refresh that may have disabled controls, with the focus
    // widget from before it (focusBefore()).
    void settle(QWidget *focusBefore, bool transferOver);

    // Where the keys are in the screen's window, also while another window
    // (the folder chooser that started the transfer) is active.
    static QWidget *focusIn(QWidget *screen);

private:
    void park();
    QWidget *returnTarget() const;

    QWidget *m_screen;
    QPushButton *m_cancel;
    QPointer<QObject> m_watch;
    QList<QPointer<QWidget>> m_fallbacks;
    QPointer<QWidget> m_left;
};
