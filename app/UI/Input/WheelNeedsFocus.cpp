#include "UI/Input/WheelNeedsFocus.h"

#include <QAbstractSpinBox>
#include <QComboBox>
#include <QEvent>
#include <QWidget>

WheelNeedsFocus::WheelNeedsFocus(QObject *parent)
    : QObject(parent)
{
}

void WheelNeedsFocus::installOn(QWidget *form)
{
    auto *filter = new WheelNeedsFocus(form);
    QList<QWidget *> controls;
    for (QComboBox *box : form->findChildren<QComboBox *>())
        controls.append(box);
    for (QAbstractSpinBox *box : form->findChildren<QAbstractSpinBox *>())
        controls.append(box);
    for (QWidget *control : controls) {
        // Wheel focus would hand the focus over on the first turn and defeat the point.
        control->setFocusPolicy(Qt::StrongFocus);
        control->installEventFilter(filter);
    }
}

bool WheelNeedsFocus::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::Wheel)
        return false;
    auto *control = qobject_cast<QWidget *>(watched);
    if (!control || control->hasFocus())
        return false;
    // Ignored and filtered: Qt passes the wheel on to the parents, where the form scrolls.
    event->ignore();
    return true;
}
