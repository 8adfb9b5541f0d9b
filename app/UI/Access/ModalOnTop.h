#pragma once

#include <QList>
#include <QObject>
#include <QPointer>

class QWidget;

// A dialog that must be answered stays where the person can answer it: raised
// and active whenever it shows, and again whenever a window it blocks comes
// forward (the main window brought back after a capture, say). Otherwise the
// window manager may leave it stacked under the window it blocks, which then
// ignores every key and click: a trap for the keyboard and the mouse alike.
// When it closes, or any dialog, sheet or popover opened over a window does,
// answered or not, that window is active again and the focus goes back to the
// control that had it, or, if that one went away meanwhile, to the nearest
// control of the same screen.
class ModalOnTop : public QObject
{
    Q_OBJECT

public:
    // Once per application; later calls do nothing.
    static void installEverywhere();

    // A window that must be answered before the windows it blocks take input again.
    static bool mustBeAnswered(const QWidget *window);
    // The dialog that must be answered before `window` takes input, if any.
    static QWidget *blockerOf(const QWidget *window);

    // Work a control started has disabled it, and the keys wait on `standIn`
    // (the work's Cancel) meanwhile instead of where Qt's chain passed them.
    // They still come back to the control once it is enabled again, as they
    // would from the chain's place: this class is the one that gives them back.
    static void waitOn(QWidget *standIn);

    // A dialog the person answered has closed and its window is not yet
    // active again: the keys are on their way back. A notice spoken now would
    // be cut short by the reader's words for the focus when it lands.
    static bool returningFocus();
    // The window the person works in: the active one, or, while the keys are
    // between windows (a question just answered, its chooser not yet up), the
    // one they go back to. A dialog opened now belongs over it: over another
    // window it would leave this one answerable and bounce the keys.
    static QWidget *windowInUse();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    explicit ModalOnTop(QObject *parent);

    void bringForwardSoon(QWidget *dialog);
    // Remembers where the focus was; a dialog that must be answered is also brought forward.
    void dialogShown(QWidget *dialog, bool bringForward = true);
    void dialogHidden(QWidget *dialog);
    void returnFocus();
    // A control was disabled: Qt has passed its window's focus along the chain.
    void focusPassedOn(QWidget *disabled);

    struct Return
    {
        QPointer<QWidget> dialog;
        QPointer<QWidget> control;
        // Where it was: the control's window, which gets the focus back.
        QPointer<QWidget> window;
        // The control's parents, closest first, for when it went away meanwhile.
        QList<QPointer<QWidget>> surroundings;
        // Where Qt's own focus chain put the window's focus when the control
        // was disabled while the dialog was up; still there when the window
        // is back means no one chose it, and the control takes it back.
        QPointer<QWidget> passedTo;
        bool passedOn = false;
        // The place was taken over by a stand-in the screen chose (the work's Cancel), not by the chain.
        bool standIn = false;
    };
    // A control that was disabled when its dialog closed, and the one holding the focus meanwhile.
    struct Waiting
    {
        QPointer<QWidget> control;
        QPointer<QWidget> holder;
        // The person's presses and clicks counted when it began.
        quint64 inputs = 0;
    };
    void controlEnabled(QWidget *control);
    // `now` holds the place `before` held for whoever waits to give the keys back in `window`.
    void placeTakenOver(QWidget *window, QWidget *before, QWidget *now);
    // Qt's chain moved the keys from `disabled` to `holder`, maybe rows away:
    // once the change is over they go to its neighbour, unless someone moved them.
    void toNeighbourSoon(QWidget *disabled, QWidget *holder);
    // The focus moved from `from` to `to`; no one chose it when `from` was hidden or disabled.
    void focusMoved(QWidget *from, QWidget *to);
    static ModalOnTop *instance();

    QList<Return> m_open;
    Waiting m_disabled;
    // The last move of the focus: from which control to which.
    Waiting m_lastFocusMove;
    QPointer<QWidget> m_pendingParent;
    QPointer<QWidget> m_lastActive;
    Return m_pending;
    // The dialog whose closing m_pending is for, which may still count as active a moment.
    QPointer<QWidget> m_pendingDialog;
    bool m_pendingHadKeyboard = false;
    int m_activationAsked = 0;
    // Keys pressed and clicks made by the person so far.
    quint64 m_personInputs = 0;
    // Where the keys were at the person's last press or click, and its count:
    // the control that opens a dialog even when the press moved the focus
    // on before the dialog showed (a button on a list's row selects the row).
    QPointer<QWidget> m_focusAtInput;
    quint64 m_focusAtInputCount = 0;
    bool m_bringing = false;
    // Why the focus last came to a control: Qt's chain moves it with a Tab reason.
    Qt::FocusReason m_lastFocusInReason = Qt::OtherFocusReason;
};
