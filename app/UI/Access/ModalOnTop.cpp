#include "UI/Access/ModalOnTop.h"

#include "UI/Access/SafeQuestions.h"
#include "UI/Access/ScreenFocus.h"

#include <QAccessible>
#include <QApplication>
#include <QEvent>
#include <QFocusEvent>
#include <QTimer>
#include <QWidget>

#include <utility>

namespace {

// A window a person works in, which a dialog can block (not a menu, a tool
// tip, the countdown or the recording bar).
bool isWorkingWindow(const QWidget *window)
{
    const Qt::WindowType type = window->windowType();
    return (type == Qt::Window || type == Qt::Dialog || type == Qt::Sheet)
        && !(window->windowFlags() & (Qt::WindowDoesNotAcceptFocus | Qt::BypassWindowManagerHint));
}

// A dialog, sheet or popover opened over a window (modal or not): when it
// closes, the keyboard goes back to where it was in that window.
bool opensOverAWindow(const QWidget *window)
{
    const Qt::WindowType type = window->windowType();
    return (type == Qt::Dialog || type == Qt::Sheet) && window->parentWidget() && isWorkingWindow(window);
}

// A press, click or release the person made, as it reaches a window. A key
// comes from the platform, or, with a screen reader listening for keys, as
// the copy Qt's accessibility bridge hands back once the reader let it pass,
// which is no longer spontaneous. The application's own keys go to widgets.
bool isPersonsInput(const QObject *watched, const QEvent *event)
{
    if (!watched->isWindowType())
        return false;
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
        return true;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
        return event->spontaneous();
    default:
        return false;
    }
}

bool takesFocus(const QWidget *widget)
{
    return widget && widget->isVisible() && widget->isEnabled() && widget->focusPolicy() != Qt::NoFocus;
}

QAccessible::UpdateHandler handlerBeforeBlockedFocusGuard = nullptr;

// A window a dialog blocks takes no keys: a focus Qt gives one of its
// controls meanwhile (the window manager handing the activation to the
// window under a question as it closes, while the chooser its answer opened
// is already up) is no place the person can be, and a reader that spoke it
// would speak the control that asked between the two dialogs.
void tellAllButBlockedFocus(QAccessibleEvent *event)
{
    if (event->type() == QAccessible::Focus && event->object() && event->object()->isWidgetType()
        && ModalOnTop::blockerOf(static_cast<QWidget *>(event->object())->window()))
        return;
    // Handed on as Qt would have: through whoever handled it before.
    const QAccessible::UpdateHandler self = QAccessible::installUpdateHandler(handlerBeforeBlockedFocusGuard);
    QAccessible::updateAccessibility(event);
    QAccessible::installUpdateHandler(self);
}

} // namespace

ModalOnTop::ModalOnTop(QObject *parent)
    : QObject(parent)
{
    if (auto *app = qobject_cast<QApplication *>(QCoreApplication::instance())) {
        connect(app, &QApplication::focusChanged, this, [this](QWidget *old, QWidget *now) {
            // Only a move off a control already put out of use is Qt's chain
            // passing the keys on; one the person made (Tab) is theirs, even
            // when that control goes out of use later.
            m_lastFocusMove = old && !old->isEnabled() ? Waiting { old, now } : Waiting {};
            focusMoved(old, now);
        });
    }
}

void ModalOnTop::installEverywhere()
{
    QCoreApplication *app = QCoreApplication::instance();
    if (!app || instance())
        return;
    app->installEventFilter(new ModalOnTop(app));
    // A dialog on top opens with the keys on an answer that keeps.
    SafeQuestions::installEverywhere();
    static bool guarding = false;
    if (!std::exchange(guarding, true))
        handlerBeforeBlockedFocusGuard = QAccessible::installUpdateHandler(&tellAllButBlockedFocus);
}

ModalOnTop *ModalOnTop::instance()
{
    QCoreApplication *app = QCoreApplication::instance();
    return app ? app->findChild<ModalOnTop *>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
}

void ModalOnTop::waitOn(QWidget *standIn)
{
    QWidget *window = standIn->window();
    QWidget *before = window->focusWidget();
    if (before == standIn)
        return;
    standIn->setFocus(Qt::OtherFocusReason);
    ModalOnTop *self = instance();
    if (!self || !before)
        return;
    // The stand-in holds the place the chain gave: whoever waited for that place waits for this one.
    self->placeTakenOver(window, before, standIn);
}

void ModalOnTop::placeTakenOver(QWidget *window, QWidget *before, QWidget *now)
{
    if (m_disabled.control && m_disabled.holder == before)
        m_disabled.holder = now;
    const auto standFor = [&](Return &back) {
        if (back.window == window && back.passedOn && back.passedTo == before) {
            back.passedTo = now;
            back.standIn = true;
        }
    };
    for (Return &open : m_open)
        standFor(open);
    standFor(m_pending);
}

void ModalOnTop::toNeighbourSoon(QWidget *disabled, QWidget *holder)
{
    // The refresh that disabled it may enable the button beside it next (an
    // offload over makes Restore available): the neighbour is known after it.
    QTimer::singleShot(0, this,
        [this, disabled = QPointer<QWidget>(disabled), holder = QPointer<QWidget>(holder),
            inputs = m_personInputs] {
            // Where the chain put them, or passed them on from there (a Cancel hidden as the work ended).
            QWidget *focus = QApplication::focusWidget();
            const bool chainsPlace = focus
                && (focus == holder.data() || (m_disabled.control == disabled && focus == m_disabled.holder));
            if (!disabled || disabled->isEnabled() || inputs != m_personInputs || !chainsPlace
                || !focus->isActiveWindow() || focus->window() != disabled->window())
                return;
            QWidget *neighbour = ScreenFocus::neighbourOf(disabled);
            if (!neighbour || neighbour == focus)
                return;
            neighbour->setFocus(Qt::OtherFocusReason);
            placeTakenOver(neighbour->window(), focus, neighbour);
        });
}

bool ModalOnTop::returningFocus()
{
    const ModalOnTop *self = instance();
    if (!self || !self->m_pending.window || !self->m_pendingHadKeyboard)
        return false;
    const QWidget *window = self->m_pending.window;
    return window->isVisible() && !window->isActiveWindow() && !blockerOf(window);
}

QWidget *ModalOnTop::windowInUse()
{
    const auto shownWindow = [](QWidget *window) {
        // A dialog still closing counts as active a moment: the window under it.
        while (window && !window->isVisible() && window->parentWidget())
            window = window->parentWidget()->window();
        return window && window->isVisible() ? window : nullptr;
    };
    if (QWidget *active = shownWindow(QApplication::activeWindow()))
        return active;
    const ModalOnTop *self = instance();
    if (!self)
        return nullptr;
    if (self->m_pending.window && self->m_pending.window->isVisible())
        return self->m_pending.window;
    return shownWindow(self->m_lastActive);
}

void ModalOnTop::focusMoved(QWidget *from, QWidget *to)
{
    // Qt passes the focus along the window's chain when the widget holding it
    // is hidden (a transfer's Cancel once the transfer is over): the new place
    // holds the same place, chosen by no one. A disabled one is followed
    // where its change of state arrives (focusPassedOn and the filter).
    if (!from || !to || from->isVisible())
        return;
    if (m_disabled.control && m_disabled.holder == from)
        m_disabled.holder = to;
    const auto follow = [&](Return &back) {
        if (back.passedOn && back.passedTo == from)
            back.passedTo = to;
    };
    for (Return &open : m_open)
        follow(open);
    follow(m_pending);
}

bool ModalOnTop::mustBeAnswered(const QWidget *window)
{
    return window && window->isWindow() && window->windowModality() != Qt::NonModal
        && isWorkingWindow(window);
}

QWidget *ModalOnTop::blockerOf(const QWidget *window)
{
    QWidget *modal = QApplication::activeModalWidget();
    if (!window || !modal || modal == window || !modal->isVisible() || !isWorkingWindow(window))
        return nullptr;
    // A window the dialog itself opened is above it, not blocked by it.
    for (const QWidget *above = window->parentWidget(); above; above = above->parentWidget()) {
        if (above->window() == modal)
            return nullptr;
    }
    if (modal->windowModality() == Qt::ApplicationModal)
        return modal;
    for (const QWidget *below = modal->parentWidget(); below; below = below->parentWidget()) {
        if (below->window() == window)
            return modal;
    }
    return nullptr;
}

bool ModalOnTop::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    if (type == QEvent::FocusIn)
        m_lastFocusInReason = static_cast<const QFocusEvent *>(event)->reason();
    const bool persons = isPersonsInput(watched, event);
    if ((type == QEvent::KeyPress || type == QEvent::MouseButtonPress) && persons) {
        ++m_personInputs;
        if (type == QEvent::KeyPress) {
            m_focusAtInput = QApplication::focusWidget();
            m_focusAtInputCount = m_personInputs;
        }
    }
    // A click's own focus is taken by the time it is released. Either counts
    // only for what the press or click does at once, not for a dialog shown later.
    if ((type == QEvent::MouseButtonRelease || type == QEvent::KeyRelease) && persons) {
        if (type == QEvent::MouseButtonRelease) {
            m_focusAtInput = QApplication::focusWidget();
            m_focusAtInputCount = m_personInputs;
        }
        QTimer::singleShot(0, this, [this, count = m_personInputs] {
            if (m_focusAtInputCount == count)
                m_focusAtInput.clear();
        });
    }
    if (type == QEvent::EnabledChange && watched->isWidgetType()
        && !static_cast<QWidget *>(watched)->isEnabled())
        focusPassedOn(static_cast<QWidget *>(watched));
    if (type == QEvent::EnabledChange && watched->isWidgetType()
        && !static_cast<QWidget *>(watched)->isEnabled() && m_lastFocusMove.control == watched
        && m_lastFocusMove.holder) {
        // Qt has just moved the focus off this control because it was
        // disabled (a button while the work it started runs): remember
        // where to, to bring it back when the control is enabled.
        // A row of buttons disabled together passes the focus along: the
        // first one is where it comes back to.
        const Waiting move = std::exchange(m_lastFocusMove, {});
        if (m_disabled.control && m_disabled.holder == move.control && !m_disabled.control->isEnabled())
            m_disabled.holder = move.holder;
        else
            m_disabled = { move.control, move.holder, m_personInputs };
        // Only a control put out of use itself: a whole screen disabled a
        // moment (its content reloading) gives the keys back on its own terms.
        // And only where Qt's chain moved them (a Tab of its own), not where
        // the screen put them on purpose just before.
        if (move.control->testAttribute(Qt::WA_ForceDisabled) && m_lastFocusInReason == Qt::TabFocusReason)
            toNeighbourSoon(move.control, move.holder);
        return false;
    }
    if (type == QEvent::EnabledChange && m_disabled.control && watched == m_disabled.control.data()
        && m_disabled.control->isEnabled()) {
        // After the change is done: a parent enabling its children enables them in turn.
        QTimer::singleShot(0, this, [this, control = m_disabled.control] {
            if (control)
                controlEnabled(control);
        });
        return false;
    }
    if ((type != QEvent::Show && type != QEvent::Hide && type != QEvent::WindowActivate)
        || !watched->isWidgetType())
        return false;
    auto *window = static_cast<QWidget *>(watched);
    if (!window->isWindow())
        return false;
    switch (type) {
    case QEvent::Show:
        if (mustBeAnswered(window))
            dialogShown(window);
        else if (QWidget *blocker = blockerOf(window))
            bringForwardSoon(blocker);
        else if (opensOverAWindow(window))
            dialogShown(window, false);
        break;
    case QEvent::WindowActivate:
        m_lastActive = window;
        if (QWidget *blocker = blockerOf(window))
            bringForwardSoon(blocker);
        else if (m_pending.window == window
            || (m_pending.window && m_pendingHadKeyboard && window == m_pendingParent))
            // The window manager may hand the activation to the dialog's
            // parent after the window the person was in was asked for it.
            QTimer::singleShot(0, this, &ModalOnTop::returnFocus);
        break;
    case QEvent::Hide:
        if (!event->spontaneous() && (mustBeAnswered(window) || opensOverAWindow(window)))
            dialogHidden(window);
        break;
    default:
        break;
    }
    return false;
}

void ModalOnTop::bringForwardSoon(QWidget *dialog)
{
    // After the event that showed or activated the other window is done: the
    // window manager stacks and focuses in the order it is asked.
    QTimer::singleShot(0, this, [dialog = QPointer<QWidget>(dialog)] {
        if (!dialog || !dialog->isVisible())
            return;
        dialog->raise();
        if (!dialog->isActiveWindow())
            dialog->activateWindow();
    });
}

void ModalOnTop::dialogShown(QWidget *dialog, bool bringForward)
{
    for (const Return &open : std::as_const(m_open)) {
        if (open.dialog == dialog) {
            if (bringForward)
                bringForwardSoon(dialog);
            return;
        }
    }
    QWidget *control = QApplication::focusWidget();
    if (control && (control == dialog || dialog->isAncestorOf(control)))
        control = nullptr;
    QWidget *standIn = nullptr;
    // The person's last press was on another control of the same window, and
    // no press since: what the press did moved the focus on (a button on a
    // list's row selects the row), and the dialog goes back to that control.
    if (control && m_focusAtInput && m_focusAtInput != control && m_focusAtInputCount == m_personInputs
        && takesFocus(m_focusAtInput) && m_focusAtInput->window() == control->window()
        && m_focusAtInput->window() != dialog && control != m_disabled.holder) {
        standIn = control;
        control = m_focusAtInput;
    }
    QWidget *window = control ? control->window() : QApplication::activeWindow();
    if (window == dialog)
        window = nullptr;
    if (!control && window)
        control = window->focusWidget();
    // Where Qt gives the window's focus back when the dialog closes stands in
    // for the control, as a place the chain gave would.
    Return opened { dialog, control, window, {}, standIn, standIn != nullptr, standIn != nullptr };
    // The focus only holds the place of a control disabled while its work
    // runs (Qt's chain put it there): the dialog goes back to that control.
    if (control && control == m_disabled.holder && m_disabled.control
        && m_disabled.control->window() == window) {
        opened.control = m_disabled.control;
        opened.passedTo = control;
        opened.passedOn = true;
        opened.standIn = true;
        control = opened.control;
    }
    for (QWidget *around = control ? control->parentWidget() : nullptr; around && !around->isWindow();
         around = around->parentWidget())
        opened.surroundings.append(around);
    // Opened by the answer of a dialog that just closed (a confirmation's
    // chooser, a transfer's alert), before the keyboard was back: it goes
    // back where that one would have.
    const bool keyboardInLimbo = !window || !window->isVisible() || window == m_pendingDialog
        || (window == m_pendingParent && m_pending.window != window);
    // Or over the window whose focus is still to come back (the work the
    // answer started shows a dialog of its own): the focus there now is
    // where Qt's chain left it, not where the person was.
    if (m_pending.window && m_pending.window != dialog && (keyboardInLimbo || m_pending.window == window)) {
        opened = std::exchange(m_pending, {});
        opened.dialog = dialog;
    }
    m_open.append(opened);
    if (bringForward)
        bringForwardSoon(dialog);
}

void ModalOnTop::dialogHidden(QWidget *dialog)
{
    // A popup still open over it (a field's completion list when Return
    // answered the dialog) would keep what Qt counts as the focused window
    // after the dialog is gone: no window would take the keyboard back.
    for (int open = 0; open < 8; ++open) {
        QPointer<QWidget> popup = QApplication::activePopupWidget();
        if (!popup)
            break;
        popup->close();
        if (popup && popup->isVisible())
            break;
    }
    m_open.removeIf([](const Return &open) { return !open.dialog; });
    for (qsizetype index = 0; index < m_open.size(); ++index) {
        if (m_open.at(index).dialog != dialog)
            continue;
        m_pending = m_open.takeAt(index);
        m_pendingDialog = dialog;
        m_pendingParent = dialog->parentWidget() ? dialog->parentWidget()->window() : nullptr;
        // The activation moves on only after the window has gone.
        // Qt may have let go of the activation already: the last window activated tells.
        m_pendingHadKeyboard = QApplication::activeWindow() == dialog || m_lastActive == dialog;
        m_activationAsked = 0;
        QTimer::singleShot(0, this, &ModalOnTop::returnFocus);
        return;
    }
}

void ModalOnTop::returnFocus()
{
    QWidget *window = m_pending.window;
    if (!window || !window->isVisible() || blockerOf(window)) {
        m_pending = {};
        return;
    }
    // Back once the window is active again (its activation calls here). The
    // window manager does not always hand the activation back when a dialog
    // closes (Qt's folder chooser answered with Return, say), which leaves no
    // window of Tandrel taking keys: then the window is asked for it.
    if (!window->isActiveWindow()) {
        // Only when the keyboard was in the dialog: one that closed because
        // another program was chosen leaves that program the keyboard.
        QWidget *active = QApplication::activeWindow();
        // The window manager may also hand it to the window the dialog was
        // opened over (an error shown over the main window, while the person
        // works in settings): that is not where the person was either.
        if (m_pendingHadKeyboard
            && (!active || !active->isVisible() || active == m_pendingDialog
                || (active == m_pendingParent && active != window))) {
            window->activateWindow();
            // Asked again until it is active (its activation calls here) or
            // another window is: a window manager may pass over a request
            // made while the dialog is still going away.
            if (m_activationAsked++ < 30)
                QTimer::singleShot(100, this, [this, back = QPointer<QWidget>(window)] {
                    if (back && m_pending.window == back)
                        returnFocus();
                });
        }
        return;
    }
    const Return back = std::exchange(m_pending, {});
    QWidget *current = QApplication::focusWidget();
    if (takesFocus(back.control)) {
        // The control is still there: Qt gave the focus back to it, or the
        // dialog's answer (or the person) put it somewhere on purpose, and
        // there it stays. Where Qt's chain passed it on while the control
        // was disabled meanwhile (a transfer that is over by now) no one
        // chose it: the control takes it back.
        // A place that went away since (a transfer's Cancel, hidden while
        // the window was not active) was left along the chain too.
        const bool leftByTheChain
            = back.passedOn && (current == back.passedTo || !back.passedTo || !takesFocus(back.passedTo));
        if (!current || (leftByTheChain && current != back.control))
            back.control->setFocus(Qt::OtherFocusReason);
        return;
    }
    // The control went away while the dialog was up (hidden, disabled or
    // deleted); Qt then moved the focus on along the window's chain, often
    // into another pane. The nearest control to where it was takes it.
    QWidget *holder = nullptr;
    // Where the work's stand-in holds the place: it stays there.
    if (back.passedOn && back.standIn && current == back.passedTo && takesFocus(current)
        && current->window() == window)
        holder = current;
    // Put out of use where it stands (Delete Selected… once nothing is left
    // to select): the control beside it, in its row first, not where the
    // window's chain passed the keys (often the top of the window).
    if (!holder && back.control && back.control->isVisible() && back.control->window() == window) {
        if ((holder = ScreenFocus::neighbourOf(back.control)) && holder != current)
            holder->setFocus(Qt::OtherFocusReason);
    }
    if (!holder && back.passedOn && current == back.passedTo && takesFocus(current) && current->window() == window)
        holder = current;
    for (const QPointer<QWidget> &around : back.surroundings) {
        if (holder)
            break;
        if (!around || !around->isVisible())
            continue;
        if (current && around->isAncestorOf(current) && takesFocus(current)) {
            holder = current;
            break;
        }
        if ((holder = ScreenFocus::nearestControl(around))) {
            holder->setFocus(Qt::OtherFocusReason);
            break;
        }
    }
    // Only disabled while the answer's work runs (a transfer, say): once it is
    // enabled again it takes the focus back, unless the person moved on.
    // A control straight in its window has no surroundings: the focus Qt's
    // chain gave the window holds the place.
    if (back.control && back.control->isVisible() && !back.control->isEnabled())
        m_disabled = { back.control, holder ? holder : current, m_personInputs };
}

void ModalOnTop::focusPassedOn(QWidget *disabled)
{
    QWidget *window = disabled->window();
    const auto note = [disabled, window](Return &back) {
        if (!back.control || back.window != window)
            return;
        // The control itself, or the control Qt passed its focus to, which
        // passes it on in turn (a row of buttons disabled together).
        // While the dialog is up the window's focus stays on the control
        // unless something moves it, so where it is now is where the chain put it.
        if (back.control == disabled || (back.passedOn && back.passedTo == disabled)) {
            back.passedOn = true;
            back.passedTo = window->focusWidget();
        }
    };
    for (Return &open : m_open)
        note(open);
    note(m_pending);
}

// Back where the keys were unless the person moved them meanwhile: the
// focus may have been passed on more than once by then (along the chain, to
// the work's Cancel, to a screen's first control when its content reloaded),
// none of it a choice.
void ModalOnTop::controlEnabled(QWidget *control)
{
    if (m_disabled.control != control)
        return;
    const Waiting waiting = std::exchange(m_disabled, {});
    QWidget *window = control->window();
    if (takesFocus(control) && window->isActiveWindow()
        && (!QApplication::focusWidget() || QApplication::focusWidget() == waiting.holder
            || (waiting.holder && !waiting.holder->isVisible()) || waiting.inputs == m_personInputs))
        control->setFocus(Qt::OtherFocusReason);
}
