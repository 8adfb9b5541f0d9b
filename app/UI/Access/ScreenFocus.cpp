#include "UI/Access/ScreenFocus.h"

#include <QWidget>

namespace ScreenFocus {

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

QWidget *nearestControl(QWidget *place)
{
    for (QWidget *around = place; around; around = around->parentWidget()) {
        if (isStop(around))
            return around;
        if (QWidget *control = firstControl(around))
            return control;
        if (around->isWindow())
            break;
    }
    return nullptr;
}

} // namespace ScreenFocus
