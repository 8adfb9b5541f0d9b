#include "UI/Access/UnseenChanges.h"

#include <QAccessible>
#include <QWidget>

#include <utility>

namespace {

QAccessible::UpdateHandler passedTo = nullptr;

// Changes to what an object is or shows. What the tree is made of (an
// object made, gone, moved) is always told, and the keys never land out of sight.
bool isAChangeOfContent(QAccessible::Event type)
{
    switch (type) {
    case QAccessible::ObjectCreated:
    case QAccessible::ObjectDestroyed:
    case QAccessible::ObjectReorder:
    case QAccessible::ParentChanged:
    case QAccessible::Focus:
        return false;
    default:
        return true;
    }
}

// Never shown: out of sight now and never made ready to show (Qt makes a
// widget, alien or native, the first time it is shown).
bool neverShown(const QObject *object)
{
    if (!object || !object->isWidgetType())
        return false;
    const auto *widget = static_cast<const QWidget *>(object);
    return !widget->isVisible() && !widget->testAttribute(Qt::WA_WState_Created);
}

void allButTheUnseen(QAccessibleEvent *event)
{
    if (isAChangeOfContent(event->type()) && neverShown(event->object()))
        return;
    // Handed on as Qt would have: through whoever handled it before. Qt has
    // applied a table's change of rows to its cache already; sent round
    // again, it would be applied twice, and the bridge says nothing of it.
    if (passedTo) {
        passedTo(event);
        return;
    }
    if (event->type() == QAccessible::TableModelChanged)
        return;
    const QAccessible::UpdateHandler self = QAccessible::installUpdateHandler(nullptr);
    QAccessible::updateAccessibility(event);
    QAccessible::installUpdateHandler(self);
}

} // namespace

namespace UnseenChanges {

void installEverywhere()
{
    static bool installed = false;
    if (!std::exchange(installed, true))
        passedTo = QAccessible::installUpdateHandler(&allButTheUnseen);
}

} // namespace UnseenChanges
