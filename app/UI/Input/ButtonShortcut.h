#pragma once

#include <QKeySequence>

class QAbstractButton;
class QShortcut;

// A key that presses a button, held apart from the button's label. A button's
// own shortcut (QAbstractButton::setShortcut) is replaced by the mnemonic of
// every new label, so a button whose text changes ("Save", "Saving...",
// "Saved") would silently lose its key. This one stays: it presses the button
// while the button is shown and enabled in the active window (or the context
// given), as the button's own shortcut would.
namespace ButtonShortcut {

QShortcut *attach(
    QAbstractButton *button, const QKeySequence &keys, Qt::ShortcutContext context = Qt::WindowShortcut);

// For a button in a window that never takes the keyboard (the recording bar):
// the key presses it from whichever Tandrel window has the keyboard, ahead of
// that window's own shortcuts, while the button is shown. Keys typed in other
// programs never reach it.
void attachApplicationWide(QAbstractButton *button, const QKeySequence &keys);

} // namespace ButtonShortcut
