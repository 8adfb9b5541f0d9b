#include "UI/Access/ScreenFocus.h"

#include <QDialog>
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

} // namespace ScreenFocus
