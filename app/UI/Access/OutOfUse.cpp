#include "UI/Access/OutOfUse.h"

#include <QAccessible>
#include <QEvent>
#include <QFocusEvent>
#include <QWidget>

namespace {

const char *const outOfUseProperty = "tandrelOutOfUse";
const char *const busyProperty = "tandrelOutOfUseBusy";
const char *const busyDoingProperty = "tandrelOutOfUseBusyDoing";

// Disables its control once the keys leave it while out of use; the window
// losing them keeps the control theirs for when it comes back.
class Keeper : public QObject
{
public:
    explicit Keeper(QWidget *control)
        : QObject(control)
    {
        setObjectName(QStringLiteral("tandrelOutOfUseKeeper"));
        control->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::FocusOut && watched == parent()) {
            auto *control = static_cast<QWidget *>(watched);
            const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
            if (OutOfUse::isOutOfUse(control) && reason != Qt::ActiveWindowFocusReason
                && reason != Qt::PopupFocusReason)
                control->setEnabled(false);
        }
        return false;
    }
};

} // namespace

namespace OutOfUse {

void set(QWidget *control, bool outOfUse, const QString &busyDoing)
{
    const bool busy = outOfUse && !busyDoing.isEmpty();
    const QString wasDescribed = busyDescription(control);
    if (!control->findChild<QObject *>(QStringLiteral("tandrelOutOfUseKeeper"), Qt::FindDirectChildrenOnly))
        new Keeper(control);
    const bool wasOut = isOutOfUse(control);
    const bool wasBusy = isBusy(control);
    const bool wasEnabled = control->isEnabled();
    control->setProperty(outOfUseProperty, outOfUse);
    control->setProperty(busyProperty, busy);
    control->setProperty(busyDoingProperty, busy ? busyDoing : QString());
    control->setEnabled(!outOfUse || control->hasFocus());
    // Qt tells the bus of its own enabled state only: a control kept
    // enabled under the keys changed all the same.
    // One event for each state: the bridge tells one state per event.
    if (!QAccessible::isActive())
        return;
    if (wasOut != outOfUse && control->isEnabled() == wasEnabled) {
        QAccessible::State changed;
        changed.disabled = true;
        QAccessibleStateChangeEvent event(control, changed);
        QAccessible::updateAccessibility(&event);
    }
    if (wasBusy != isBusy(control)) {
        QAccessible::State changed;
        changed.busy = true;
        QAccessibleStateChangeEvent event(control, changed);
        QAccessible::updateAccessibility(&event);
    }
    // Readers keep what they read of a control until told it changed.
    if (wasDescribed != busyDescription(control)) {
        QAccessibleEvent event(control, QAccessible::DescriptionChanged);
        QAccessible::updateAccessibility(&event);
    }
}

QString busyDescription(const QWidget *control)
{
    const QString doing = control->property(busyDoingProperty).toString();
    return isBusy(control) && !doing.isEmpty() ? QStringLiteral("Busy: ") + doing : QString();
}

bool acts(const QWidget *control)
{
    return control->isEnabled() && !isOutOfUse(control);
}

bool isOutOfUse(const QWidget *control)
{
    return control->property(outOfUseProperty).toBool();
}

bool isBusy(const QWidget *control)
{
    return control->property(busyProperty).toBool();
}

} // namespace OutOfUse
