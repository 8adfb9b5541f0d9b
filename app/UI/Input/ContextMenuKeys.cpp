#include "UI/Input/ContextMenuKeys.h"

#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QWindow>

ContextMenuKeys::ContextMenuKeys(QObject *parent)
    : QObject(parent)
{
}

void ContextMenuKeys::installEverywhere()
{
    QCoreApplication *app = QCoreApplication::instance();
    if (!app || app->findChild<ContextMenuKeys *>(QString(), Qt::FindDirectChildrenOnly))
        return;
    app->installEventFilter(new ContextMenuKeys(app));
}

bool ContextMenuKeys::eventFilter(QObject *watched, QEvent *event)
{
    if ((event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease)
        || !watched->isWindowType())
        return false;
    const auto *key = static_cast<const QKeyEvent *>(event);
    const Qt::KeyboardModifiers modifiers = key->modifiers() & ~Qt::KeypadModifier;
    if (key->key() != Qt::Key_F10 || modifiers != Qt::ShiftModifier)
        return false;
    // The window hands it to its control with the keys, at the place the Menu
    // key's menu opens (the current row of a list, the caret of a field).
    if (event->type() == QEvent::KeyPress && !key->isAutoRepeat()) {
        QContextMenuEvent menu(QContextMenuEvent::Keyboard, QPoint(), QPoint(), Qt::NoModifier);
        QCoreApplication::sendEvent(watched, &menu);
    }
    return true;
}
