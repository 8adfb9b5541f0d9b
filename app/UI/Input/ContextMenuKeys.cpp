#include "UI/Input/ContextMenuKeys.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QAction>
#include <QKeySequence>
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

bool isAltOrMeta(const QKeyEvent *key)
{
    return key->key() == Qt::Key_Alt || key->key() == Qt::Key_Meta;
}

// A modifier pressed in a window before a menu opened over it, handed back
// by the accessibility bridge (no longer spontaneous) once the menu shows: a
// key pressed while the menu is open goes to the menu's own window.
bool isLateModifier(const QObject *window, const QKeyEvent *key)
{
    if (key->spontaneous() || !isAltOrMeta(key))
        return false;
    auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
    return menu && menu->windowHandle() && menu->windowHandle() != window;
}

// The open menu whose own window `window` is.
QMenu *openMenuIn(const QObject *window)
{
    auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
    return menu && menu->windowHandle() == window ? menu : nullptr;
}

// The menu bar `menu` was opened from, through any menus between.
QMenuBar *menuBarOf(QMenu *menu)
{
    for (int depth = 0; menu && depth < 16; ++depth) {
        QMenu *above = nullptr;
        for (QObject *holder : menu->menuAction()->associatedObjects()) {
            if (auto *bar = qobject_cast<QMenuBar *>(holder))
                return bar;
            if (auto *parentMenu = qobject_cast<QMenu *>(holder); parentMenu && parentMenu->isVisible())
                above = parentMenu;
        }
        menu = above;
    }
    return nullptr;
}

// The menu of `bar` whose letter `key` is.
QAction *barEntryFor(QMenuBar *bar, const QKeyEvent *key)
{
    for (QAction *entry : bar->actions()) {
        const QKeySequence mnemonic = QKeySequence::mnemonic(entry->text());
        if (entry->menu() && entry->isVisible() && entry->isEnabled() && !mnemonic.isEmpty()
            && mnemonic[0].key() == key->key())
            return entry;
    }
    return nullptr;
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
    if (event->type() == QEvent::ShortcutOverride) {
        // Qt runs a key's shortcut override again for the copy the bridge
        // hands back; for a lone Alt that arms the menu bar once more, and
        // the copy's release then ends the keyboard mode the person's own
        // Alt started (or starts one they already left).
        const auto *key = static_cast<const QKeyEvent *>(event);
        if (event->spontaneous())
            m_lateModifierPress = false;
        else if (m_lateModifierPress && isAltOrMeta(key))
            return true;
        return false;
    }
    if ((event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease)
        || !watched->isWindowType() || m_replaying)
        return false;
    const auto *key = static_cast<const QKeyEvent *>(event);
    const bool late = !key->spontaneous();
    m_lateModifierPress = late && event->type() == QEvent::KeyPress && isAltOrMeta(key);
    if (event->type() == QEvent::KeyPress && isLateModifier(watched, key))
        return true;
    if (late && holdsAltInMenu(watched, key))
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

bool ContextMenuKeys::holdsAltInMenu(QObject *window, const QKeyEvent *key)
{
    // Alt pressed in an open menu closes it, and the menu bar's keyboard
    // mode with it, at once; with Alt held for the next menu's letter the
    // keys meanwhile pass through the control they came from, which a reader
    // is told. Handed back late, the press waits for what follows: its
    // release alone closes the menu as Alt would have; a letter with it goes
    // to the open menu, which moves to that menu of the bar.
    QMenu *menu = openMenuIn(window);
    if (!menu) {
        m_heldAlt.reset();
        return false;
    }
    if (!isAltOrMeta(key)) {
        if (key->type() != QEvent::KeyPress || !m_heldAlt || m_heldAltIn != window)
            return false;
        // A letter with Alt held: the bar's menu of that letter, straight
        // from this one (Qt moves between menus only with the arrows).
        QMenuBar *bar = menuBarOf(menu);
        if (QAction *entry = bar ? barEntryFor(bar, key) : nullptr) {
            m_heldAlt.reset();
            bar->setActiveAction(entry);
            return true;
        }
        // Any other key: Alt first, as Qt reads it, then the key.
        replayHeldAlt();
        return false;
    }
    if (key->type() == QEvent::KeyPress) {
        if (!key->isAutoRepeat() || !m_heldAlt) {
            m_heldAlt.reset(key->clone());
            m_heldAltIn = window;
        }
        return true;
    }
    if (m_heldAlt && m_heldAltIn == window && m_heldAlt->key() == key->key())
        replayHeldAlt();
    return false;
}

void ContextMenuKeys::replayHeldAlt()
{
    const std::unique_ptr<QKeyEvent> press = std::move(m_heldAlt);
    if (!press || !m_heldAltIn)
        return;
    m_replaying = true;
    QCoreApplication::sendEvent(m_heldAltIn, press.get());
    m_replaying = false;
}
