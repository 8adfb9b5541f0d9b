#include "Support/ControlsReadAsWhatTheyAre.h"

#include "UI/Access/OutOfUse.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QButtonGroup>
#include <QHash>
#include <QWidget>

namespace tandrel::test {
namespace {

QString describe(QWidget *widget, QAccessibleInterface *read)
{
    QString path;
    for (QWidget *up = widget; up; up = up->parentWidget()) {
        const QString name = up->accessibleName().isEmpty() ? QString::fromLatin1(up->metaObject()->className())
                                                            : up->accessibleName();
        path = path.isEmpty() ? name : name + QLatin1Char('/') + path;
        if (up->isWindow())
            break;
    }
    return QStringLiteral("\"") + (read ? read->text(QAccessible::Name) : QString()) + QStringLiteral("\" (")
        + path + QLatin1Char(')');
}

bool shown(const QWidget *widget)
{
    return widget->isVisible() && widget->window()->isVisible();
}

// The buttons that stand for one choice among several.
QList<QAbstractButton *> choiceGroupOf(QAbstractButton *button)
{
    QList<QAbstractButton *> members;
    if (QButtonGroup *group = button->group(); group && group->exclusive())
        members = group->buttons();
    else if (button->autoExclusive() && button->parentWidget()) {
        for (QAbstractButton *sibling :
            button->parentWidget()->findChildren<QAbstractButton *>(Qt::FindDirectChildrenOnly)) {
            if (sibling->autoExclusive())
                members << sibling;
        }
    }
    return members.size() > 1 ? members : QList<QAbstractButton *> {};
}

} // namespace

QStringList controlsNotReadAsWhatTheyAre()
{
    QStringList faults;
    QHash<QAbstractButton *, bool> groupsSeen;
    for (QWidget *top : QApplication::topLevelWidgets()) {
        if (!top->isVisible())
            continue;
        QList<QWidget *> widgets = top->findChildren<QWidget *>();
        widgets.prepend(top);
        for (QWidget *widget : widgets) {
            if (!shown(widget))
                continue;
            QAccessibleInterface *read = QAccessible::queryAccessibleInterface(widget);
            if (!read)
                continue;
            const QAccessible::Role role = read->role();
            const QAccessible::State state = read->state();
            auto *button = qobject_cast<QAbstractButton *>(widget);
            if (button) {
                const QList<QAbstractButton *> group = choiceGroupOf(button);
                if (!group.isEmpty() && role != QAccessible::RadioButton && role != QAccessible::PageTab)
                    faults << QStringLiteral("a choice of one read as ")
                            + (role == QAccessible::CheckBox ? QStringLiteral("a check box") : QStringLiteral("role %1").arg(int(role)))
                            + QStringLiteral(": ") + describe(widget, read);
                if (!group.isEmpty() && !groupsSeen.contains(group.first())) {
                    groupsSeen.insert(group.first(), true);
                    int stops = 0;
                    for (QAbstractButton *member : group)
                        stops += shown(member) && member->isEnabled() && (member->focusPolicy() & Qt::TabFocus);
                    if (stops > 1)
                        faults << QStringLiteral("a choice of one takes %1 Tab stops: ").arg(stops)
                                + describe(widget, read);
                }
            }
            if (role == QAccessible::CheckBox && !(button && button->isCheckable()) && !state.checkable)
                faults << QStringLiteral("a check box that cannot be checked: ") + describe(widget, read);
            if (OutOfUse::isOutOfUse(widget)) {
                if (!state.disabled)
                    faults << QStringLiteral("read as available, a press does nothing: ") + describe(widget, read);
                if (widget->isEnabled() && !widget->hasFocus() && (widget->focusPolicy() & Qt::TabFocus))
                    faults << QStringLiteral("out of use, still a Tab stop: ") + describe(widget, read);
            }
        }
    }
    return faults;
}

} // namespace tandrel::test
