#include "UI/Input/ButtonShortcut.h"

#include <QAbstractButton>
#include <QShortcut>

namespace ButtonShortcut {

QShortcut *attach(QAbstractButton *button, const QKeySequence &keys, Qt::ShortcutContext context)
{
    // Owned by the button: Qt matches the key only while its parent is visible
    // and enabled, which is when a click on the button would do anything.
    auto *shortcut = new QShortcut(keys, button);
    shortcut->setContext(context);
    QObject::connect(shortcut, &QShortcut::activated, button, [button] {
        if (button->isEnabled())
            button->animateClick();
    });
    // A key held down presses once; the focus stays where the user types.
    shortcut->setAutoRepeat(false);
    return shortcut;
}

} // namespace ButtonShortcut
