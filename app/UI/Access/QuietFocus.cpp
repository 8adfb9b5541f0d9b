#include "UI/Access/QuietFocus.h"

#include <QAccessible>
#include <QWidget>

namespace {

QAccessible::UpdateHandler passedTo = nullptr;
const QObject *leaving = nullptr;

void allButTheLeavingFocus(QAccessibleEvent *event)
{
    if (event->type() == QAccessible::Focus && event->object() == leaving)
        return;
    // Handed on as Qt would have: through whoever handled it before.
    const QAccessible::UpdateHandler self = QAccessible::installUpdateHandler(passedTo);
    QAccessible::updateAccessibility(event);
    QAccessible::installUpdateHandler(self);
}

} // namespace

namespace QuietFocus {

void clear(QWidget *widget)
{
    if (!widget || leaving)
        return;
    leaving = widget;
    passedTo = QAccessible::installUpdateHandler(&allButTheLeavingFocus);
    widget->clearFocus();
    QAccessible::installUpdateHandler(passedTo);
    passedTo = nullptr;
    leaving = nullptr;
}

} // namespace QuietFocus
