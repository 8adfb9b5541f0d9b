#pragma once

#include <QKeyEvent>
#include <QObject>
#include <QPointer>

#include <memory>


// Shift+F10 opens the context menu of the control with the keys, as the Menu
// key does: the key GTK, GNOME and most keyboards without a Menu key offer,
// and the one Orca's users are taught. Qt knows only the Menu key.
// A menu opened from the keys (the Menu key, Space on More or Export) opens
// with its first item current, as the menu bar's do: a reader hears where the
// keys are, and Return or Down acts in the menu, not in the window under it.
// A menu opened with Alt and its letter stays open: with a screen reader (or
// only the accessibility bus) listening, Qt hands each key to the bus and
// gets it back later, while the letter's shortcut acts at once; the Alt that
// came before the letter then reached the open menu afterwards, which Qt
// reads as Alt pressed again and closes the menu.
// Those late copies never end a keyboard mode the person started: a lone
// Alt's copy does not arm the menu bar again (which its release would turn
// off), and Alt pressed in an open menu waits for its release before it
// closes the menu, so Alt held for another menu's letter moves straight to
// that menu without the keys passing through the window.
class ContextMenuKeys : public QObject
{
    Q_OBJECT

public:
    // Once per application; later calls do nothing.
    static void installEverywhere();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    explicit ContextMenuKeys(QObject *parent);

    // Whether the person's last press was a key (not a pointer button).
    bool m_lastPressWasKey = false;

    // Holds a late Alt pressed in an open menu until its release or a
    // letter; true if the key is taken.
    bool holdsAltInMenu(QObject *window, const QKeyEvent *key);
    // Hands the held Alt to the menu as the press Qt reads it.
    void replayHeldAlt();

    // The last key handed back late was a lone Alt (or Meta) press.
    bool m_lateModifierPress = false;
    std::unique_ptr<QKeyEvent> m_heldAlt;
    QPointer<QObject> m_heldAltIn;
    bool m_replaying = false;
};
