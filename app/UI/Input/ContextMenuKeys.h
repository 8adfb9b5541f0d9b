#pragma once

#include <QKeyEvent>
#include <QObject>
#include <QPointer>

#include <deque>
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
// Those late copies never end a keyboard mode the person started. Qt reads a
// lone Alt from its shortcut override, which no reader holds, so the menu bar
// took the keys at once while every key pressed before the Alt still came
// back after it (an Escape then left the mode): the Alt is read in turn with
// the other keys instead, at once when no reader took it, else from its own
// copy, and no other copy of an Alt arms the menu bar again. Alt pressed in
// an open menu waits for its release before it closes the menu, so Alt held
// for another menu's letter moves straight to that menu without the keys
// passing through the window.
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

    // Holds the person's lone Alt's override until its press is seen at the
    // control or comes back from the bridge; true if the override is taken.
    bool holdsAltOverride(QObject *watched, const QKeyEvent *key);

    // The person's lone Alt (or Meta) presses whose override was held, oldest
    // first: true while still a tap (no other key or click with it or after).
    std::deque<bool> m_altsOnTheirWay;
    // The last held Alt's press has not reached a control yet.
    bool m_altPressUnseen = false;
    // The copy being handed to the window is an Alt's, and that Alt a tap.
    bool m_lateAltCopy = false;
    bool m_lateAltIsTap = false;
    bool m_tellingOverride = false;
    std::unique_ptr<QKeyEvent> m_heldAlt;
    QPointer<QObject> m_heldAltIn;
    bool m_replaying = false;
};
