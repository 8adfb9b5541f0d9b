#pragma once

#include <QObject>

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
};
