#include "UI/Access/ScreenFocus.h"

#include <QDialog>
#include <QRect>
#include <QVariant>
#include <QWidget>

namespace ScreenFocus {

namespace {
const char *const screensProperty = "tandrelHoldsScreens";
}

bool isStop(const QWidget *widget)
{
    return widget && widget->isVisible() && widget->isEnabled() && (widget->focusPolicy() & Qt::TabFocus)
        && !widget->focusProxy() && !widget->isWindow();
}

QWidget *firstControl(QWidget *screen)
{
    if (!screen)
        return nullptr;
    // The chain runs through the whole window; its first stop inside the
    // screen is the first one Tab reaches there. Bounded: a chain is a ring.
    QWidget *candidate = screen->nextInFocusChain();
    for (int steps = 0; candidate && candidate != screen && steps < 100000; ++steps) {
        if (screen->isAncestorOf(candidate) && isStop(candidate))
            return candidate;
        candidate = candidate->nextInFocusChain();
    }
    return nullptr;
}

void holdsScreens(QWidget *stack)
{
    stack->setProperty(screensProperty, true);
}

QWidget *screenOf(const QWidget *widget)
{
    for (const QWidget *around = widget; around; around = around->parentWidget()) {
        const QWidget *parent = around->parentWidget();
        if (parent && parent->property(screensProperty).toBool())
            return const_cast<QWidget *>(around);
        if (around->isWindow())
            return qobject_cast<const QDialog *>(around) ? const_cast<QWidget *>(around) : nullptr;
    }
    return nullptr;
}

QWidget *nearestControl(QWidget *place)
{
    QWidget *screen = place ? screenOf(place) : nullptr;
    if (!screen)
        return nullptr;
    for (QWidget *around = place; around; around = around->parentWidget()) {
        if (isStop(around))
            return around;
        if (QWidget *control = firstControl(around))
            return control;
        if (around == screen)
            break;
    }
    return nullptr;
}

QWidget *neighbourOf(QWidget *gone)
{
    if (!gone || gone->isWindow())
        return nullptr;
    QWidget *window = gone->window();
    QWidget *screen = screenOf(gone);
    const auto within = [&](QWidget *candidate) {
        return candidate->window() == window && (!screen || screen->isAncestorOf(candidate))
            && isStop(candidate);
    };
    // The first stop each way along the ring; bounded, as a chain is a ring.
    QWidget *next = nullptr;
    QWidget *previous = nullptr;
    int steps = 0;
    for (QWidget *candidate = gone->nextInFocusChain();
         candidate && candidate != gone && !next && steps < 100000;
         candidate = candidate->nextInFocusChain(), ++steps) {
        if (within(candidate))
            next = candidate;
    }
    steps = 0;
    for (QWidget *candidate = gone->previousInFocusChain();
         candidate && candidate != gone && !previous && steps < 100000;
         candidate = candidate->previousInFocusChain(), ++steps) {
        if (within(candidate))
            previous = candidate;
    }
    const QRect place(gone->mapTo(window, QPoint(0, 0)), gone->size());
    const auto onTheSameRow = [&](QWidget *candidate) {
        if (!candidate)
            return false;
        const QRect other(candidate->mapTo(window, QPoint(0, 0)), candidate->size());
        return other.top() < place.bottom() && place.top() < other.bottom();
    };
    if (onTheSameRow(next))
        return next;
    if (onTheSameRow(previous))
        return previous;
    return next ? next : previous;
}

void disableKeepingKeysNear(QWidget *control)
{
    if (!control->isEnabled())
        return;
    if (control->hasFocus()) {
        if (QWidget *neighbour = neighbourOf(control))
            neighbour->setFocus(Qt::OtherFocusReason);
    }
    control->setEnabled(false);
}

} // namespace ScreenFocus
