#include "UI/Access/ButtonsTakeReturn.h"

#include <QCoreApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QPushButton>

namespace {

bool isReturn(const QKeyEvent *key)
{
    const Qt::KeyboardModifiers held = key->modifiers() & ~Qt::KeypadModifier;
    return (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && held == Qt::NoModifier;
}

// Where Qt already answers Return itself: a dialog presses its default
// button, and a button made default or auto-default presses itself.
bool qtAnswers(const QPushButton *button)
{
    return qobject_cast<const QDialog *>(button->window()) || button->isDefault() || button->autoDefault();
}

} // namespace

ButtonsTakeReturn::ButtonsTakeReturn(QObject *parent)
    : QObject(parent)
{
}

void ButtonsTakeReturn::installEverywhere()
{
    QCoreApplication *app = QCoreApplication::instance();
    if (!app || app->findChild<ButtonsTakeReturn *>(QString(), Qt::FindDirectChildrenOnly))
        return;
    app->installEventFilter(new ButtonsTakeReturn(app));
}

bool ButtonsTakeReturn::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    if (type != QEvent::KeyPress && type != QEvent::KeyRelease)
        return false;
    auto *button = qobject_cast<QPushButton *>(watched);
    if (!button || !isReturn(static_cast<QKeyEvent *>(event)) || qtAnswers(button))
        return false;
    // The release is taken too: the window must not act on half a key.
    if (type == QEvent::KeyRelease || static_cast<QKeyEvent *>(event)->isAutoRepeat())
        return true;
    if (!button->isEnabled())
        return true;
    if (button->menu())
        button->showMenu();
    else
        button->animateClick();
    return true;
}
