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

#include <utility>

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

// What the keys go to now: the open menu (or other popup), else the control with the focus.
QWidget *keysOwner()
{
    if (QWidget *popup = QApplication::activePopupWidget())
        return popup;
    return QApplication::focusWidget();
}

bool isMenuOrBar(const QWidget *widget)
{
    return widget && (widget->window()->windowType() == Qt::Popup || qobject_cast<const QMenuBar *>(widget));
}

// The modifier a modifier key's events report flipped (so differently in a copy).
Qt::KeyboardModifiers withoutOwnModifier(const QKeyEvent *key)
{
    Qt::KeyboardModifiers modifiers = key->modifiers();
    switch (key->key()) {
    case Qt::Key_Shift:
        return modifiers & ~Qt::ShiftModifier;
    case Qt::Key_Control:
        return modifiers & ~Qt::ControlModifier;
    case Qt::Key_Alt:
        return modifiers & ~Qt::AltModifier;
    case Qt::Key_Meta:
        return modifiers & ~Qt::MetaModifier;
    default:
        return modifiers;
    }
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
    if (event->type() == QEvent::ShortcutOverride && event->spontaneous() && watched->isWindowType()
        && !m_tellingOverride) {
        // The person's press, as the server gave it: the first thing of it
        // Qt tells, before any reader takes the key.
        const auto *key = static_cast<const QKeyEvent *>(event);
        m_pressesOnTheirWay.push_back(
            { key->key(), withoutOwnModifier(key), key->nativeScanCode(), m_outOfTurn, keysOwner() });
        if (m_pressesOnTheirWay.size() > 64)
            m_pressesOnTheirWay.pop_front();
        m_pressInFlight = true;
    }
    if (event->type() == QEvent::Shortcut && std::exchange(m_pressInFlight, false)) {
        // It acted on the press at once; its key never comes back.
        ++m_outOfTurn;
        if (!m_pressesOnTheirWay.empty())
            m_pressesOnTheirWay.pop_back();
        return false;
    }
    if ((event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) && watched->isWindowType())
        m_pressInFlight = false;
    if (event->type() == QEvent::KeyPress && event->spontaneous() && !watched->isWindowType()) {
        // Reaching a control as pressed: no reader holds the keys now.
        m_pressesOnTheirWay.clear();
    }
    if (event->type() == QEvent::ShortcutOverride)
        return holdsAltOverride(watched, static_cast<const QKeyEvent *>(event));
    if ((event->type() == QEvent::MouseButtonPress && event->spontaneous())
        || event->type() == QEvent::WindowDeactivate) {
        // As Qt reads a click or leaving the window: what ends an Alt tap's
        // keyboard mode also ends one whose Alt is still on its way.
        for (bool &tap : m_altsOnTheirWay)
            tap = false;
    }
    if (event->type() == QEvent::KeyPress && event->spontaneous() && m_altPressUnseen && !watched->isWindowType()
        && isAltOrMeta(static_cast<const QKeyEvent *>(event))) {
        // No reader took the press: the menu bar reads the person's Alt now,
        // as Qt would have from its override.
        m_altPressUnseen = false;
        if (!m_altsOnTheirWay.empty())
            m_altsOnTheirWay.pop_back();
        const auto *key = static_cast<const QKeyEvent *>(event);
        const Qt::KeyboardModifier own = key->key() == Qt::Key_Alt ? Qt::AltModifier : Qt::MetaModifier;
        // QKeyEvent reports a modifier key's own modifier flipped; given flipped, it reads as the press's.
        QKeyEvent override(QEvent::ShortcutOverride, key->key(), key->modifiers() ^ own, key->nativeScanCode(),
            key->nativeVirtualKey(), key->nativeModifiers());
        m_tellingOverride = true;
        QCoreApplication::sendEvent(watched, &override);
        m_tellingOverride = false;
        return false;
    }
    if ((event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease)
        || !watched->isWindowType() || m_replaying)
        return false;
    const auto *key = static_cast<const QKeyEvent *>(event);
    const bool late = !key->spontaneous();
    m_lateAltCopy = false;
    if (late && event->type() == QEvent::KeyPress && isAltOrMeta(key) && !key->isAutoRepeat()) {
        // The bridge hands keys back in the order they were pressed: this is
        // the copy of the oldest Alt whose override was held.
        m_lateAltCopy = true;
        m_lateAltIsTap = !m_altsOnTheirWay.empty() && m_altsOnTheirWay.front();
        if (!m_altsOnTheirWay.empty())
            m_altsOnTheirWay.pop_front();
    }
    if (late && handsOnAnEarlyKey(event, key)) {
        m_lateAltCopy = false;
        return true;
    }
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

std::optional<ContextMenuKeys::PressOnItsWay> ContextMenuKeys::pressOf(const QKeyEvent *key)
{
    for (auto press = m_pressesOnTheirWay.begin(); press != m_pressesOnTheirWay.end(); ++press) {
        if (press->key == key->key() && press->scanCode == key->nativeScanCode()
            && press->modifiers == withoutOwnModifier(key)) {
            PressOnItsWay found = *press;
            m_pressesOnTheirWay.erase(m_pressesOnTheirWay.begin(), press + 1);
            return found;
        }
    }
    return std::nullopt;
}

bool ContextMenuKeys::handsOnAnEarlyKey(const QEvent *event, const QKeyEvent *key)
{
    if (event->type() == QEvent::KeyRelease) {
        // Its press went elsewhere: so does the release.
        for (auto handed = m_keysHandedOn.begin(); handed != m_keysHandedOn.end(); ++handed) {
            if (handed->key == key->key() && handed->scanCode == key->nativeScanCode()) {
                const QPointer<QWidget> to = handed->to;
                // A repeat's release: the key is still held.
                if (!key->isAutoRepeat())
                    m_keysHandedOn.erase(handed);
                if (to) {
                    const std::unique_ptr<QEvent> copy(key->clone());
                    QCoreApplication::sendEvent(to, copy.get());
                }
                return true;
            }
        }
        return false;
    }
    if (event->type() != QEvent::KeyPress)
        return false;
    const std::optional<PressOnItsWay> press = pressOf(key);
    if (!press || press->turn == m_outOfTurn)
        return false;
    // A shortcut acted since this key was pressed: what it opened is not
    // what the key was pressed on.
    QWidget *owner = keysOwner();
    if (owner == press->owner || !isMenuOrBar(owner))
        return false;
    QPointer<QWidget> to = press->owner;
    // Pressed in a menu or on the bar (what the shortcut closed or took
    // over), or an Alt (which would arm the bar again): nowhere.
    if (to && (isMenuOrBar(to) || isAltOrMeta(key) || !to->isEnabled()))
        to = nullptr;
    // Nor past a modal window that came meanwhile.
    if (to && QApplication::activeModalWidget() && to->window() != QApplication::activeModalWidget())
        to = nullptr;
    if (!key->isAutoRepeat()) {
        m_keysHandedOn.push_back({ key->key(), key->nativeScanCode(), to });
        if (m_keysHandedOn.size() > 16)
            m_keysHandedOn.erase(m_keysHandedOn.begin());
    }
    if (to) {
        const std::unique_ptr<QEvent> copy(key->clone());
        QCoreApplication::sendEvent(to, copy.get());
    }
    return true;
}

bool ContextMenuKeys::holdsAltOverride(QObject *watched, const QKeyEvent *key)
{
    if (m_tellingOverride)
        return false;
    if (key->spontaneous()) {
        // Seen first at the window, then at the control it is handed to.
        if (!watched->isWindowType())
            return false;
        m_altPressUnseen = false;
        m_lateAltCopy = false;
        if (isAltOrMeta(key) && !QApplication::activePopupWidget()) {
            // A lone Alt arms the menu bar here and its release turns the
            // keyboard mode on at once, while a reader holds every other key
            // and hands it back later: a key pressed before the Alt would
            // then act on the mode the Alt started. Held until the press is
            // seen at the control (no reader took it) or its copy comes back
            // in turn with the other keys.
            if (!key->isAutoRepeat()) {
                m_altsOnTheirWay.push_back(true);
                if (m_altsOnTheirWay.size() > 16)
                    m_altsOnTheirWay.pop_front();
                m_altPressUnseen = true;
            }
            return true;
        }
        // Another key with Alt held: that Alt was a modifier, not a tap.
        if ((key->modifiers() & (Qt::AltModifier | Qt::MetaModifier)) && !m_altsOnTheirWay.empty())
            m_altsOnTheirWay.back() = false;
        return false;
    }
    // The override Qt runs again for a copy the bridge hands back: only the
    // copy of an Alt tap whose own override was held arms the menu bar (any
    // other arms it once more, and its release ends the mode the Alt started).
    if (m_replaying && isAltOrMeta(key))
        return true;
    if (m_lateAltCopy && isAltOrMeta(key)) {
        m_lateAltCopy = false;
        return !std::exchange(m_lateAltIsTap, false);
    }
    return false;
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
