#pragma once

#include <QKeyEvent>
#include <QObject>
#include <QPointer>
#include <QWidget>

#include <deque>
#include <memory>
#include <optional>
#include <vector>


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
// A shortcut acts at once on the person's press, before the keys the reader
// still holds: each press is noted with what had the keys then, and a copy
// of a key pressed before a shortcut opened a menu or gave the menu bar the
// keys goes where it was pressed (a plain control) or nowhere, never to
// that menu or bar, however early or late it comes back.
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

    // A person's press not yet handed back: its key and what had the keys.
    struct PressOnItsWay
    {
        int key = 0;
        Qt::KeyboardModifiers modifiers;
        quint32 scanCode = 0;
        // Shortcuts acted at once before it.
        quint64 turn = 0;
        QPointer<QWidget> owner;
    };
    // Oldest first; a copy comes back in the order of the presses.
    std::deque<PressOnItsWay> m_pressesOnTheirWay;
    // Shortcuts that acted on a press at once, out of turn with the copies.
    quint64 m_outOfTurn = 0;
    // A press's override was told and its key not seen since.
    bool m_pressInFlight = false;
    // The press of a copy not handed to the window, for its release: to
    // the control it was pressed on, or nowhere.
    struct KeyHandedOn
    {
        int key = 0;
        quint32 scanCode = 0;
        QPointer<QWidget> to;
    };
    std::vector<KeyHandedOn> m_keysHandedOn;
    // The copy's own press, older ones dropped (a reader kept them).
    std::optional<PressOnItsWay> pressOf(const QKeyEvent *key);
    // True if the copy of a key pressed before a shortcut opened a menu or
    // gave the menu bar the keys was taken: handed on to its control or dropped.
    bool handsOnAnEarlyKey(const QEvent *event, const QKeyEvent *key);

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
