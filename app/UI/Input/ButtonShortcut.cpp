#include "UI/Input/ButtonShortcut.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QShortcut>

namespace ButtonShortcut {

namespace {

class ApplicationWideKey : public QObject
{
public:
    ApplicationWideKey(QAbstractButton *button, const QKeySequence &keys)
        : QObject(button)
        , m_button(button)
        , m_key(keys[0])
    {
        QCoreApplication::instance()->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        const QEvent::Type type = event->type();
        if ((type != QEvent::ShortcutOverride && type != QEvent::KeyPress) || !m_button->isVisible())
            return QObject::eventFilter(watched, event);
        const auto *key = static_cast<QKeyEvent *>(event);
        const QKeyCombination pressed(key->modifiers() & ~Qt::KeypadModifier, Qt::Key(key->key()));
        if (pressed != m_key)
            return QObject::eventFilter(watched, event);
        // Claimed before a menu of the same key could take it: one press, one click.
        if (type == QEvent::ShortcutOverride) {
            event->accept();
            return true;
        }
        if (!key->isAutoRepeat() && m_button->isEnabled())
            m_button->animateClick();
        return true;
    }

private:
    QAbstractButton *m_button;
    QKeyCombination m_key;
};

} // namespace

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

void attachApplicationWide(QAbstractButton *button, const QKeySequence &keys)
{
    new ApplicationWideKey(button, keys);
}

} // namespace ButtonShortcut
