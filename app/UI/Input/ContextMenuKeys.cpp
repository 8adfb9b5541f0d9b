#include "UI/Input/ContextMenuKeys.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QTimer>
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

namespace {

void makeFirstItemCurrent(QMenu *menu)
{
    if (!menu->isVisible() || menu->activeAction())
        return;
    for (QAction *action : menu->actions()) {
        if (!action->isSeparator() && action->isVisible() && action->isEnabled()) {
            menu->setActiveAction(action);
            return;
        }
    }
}

// A modifier pressed in a window before a menu opened over it, handed back
// by the accessibility bridge (no longer spontaneous) once the menu shows: a
// key pressed while the menu is open goes to the menu's own window.
bool isLateModifier(const QObject *window, const QKeyEvent *key)
{
    if (key->spontaneous() || (key->key() != Qt::Key_Alt && key->key() != Qt::Key_Meta))
        return false;
    auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
    return menu && menu->windowHandle() && menu->windowHandle() != window;
}

} // namespace

bool ContextMenuKeys::eventFilter(QObject *watched, QEvent *event)
{
    if (watched->isWindowType()) {
        if (event->type() == QEvent::KeyPress)
            m_lastPressWasKey = true;
        else if (event->type() == QEvent::MouseButtonPress)
            m_lastPressWasKey = false;
    }
    if (event->type() == QEvent::Show && m_lastPressWasKey) {
        // Once it is shown: opening it clears the current item.
        if (auto *menu = qobject_cast<QMenu *>(watched))
            QTimer::singleShot(0, menu, [menu] { makeFirstItemCurrent(menu); });
        return false;
    }
    if ((event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease)
        || !watched->isWindowType())
        return false;
    const auto *key = static_cast<const QKeyEvent *>(event);
    if (event->type() == QEvent::KeyPress && isLateModifier(watched, key))
        return true;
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
