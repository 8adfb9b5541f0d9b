#include "Platform/KeysInTransit.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QWindow>

#include <algorithm>

namespace {

bool isKey(const QEvent *event)
{
    return event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease;
}

} // namespace

// On the application, in front of every filter there before: a key comes in.
class KeysInTransit::Entry final : public QObject
{
public:
    explicit Entry(KeysInTransit &watch)
        : m_watch(watch)
    {
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Only the original from the window system is new; a copy is one let go.
        if (isKey(event) && event->spontaneous() && m_watch.watches(watched))
            m_watch.entered(watched, *static_cast<QKeyEvent *>(event));
        return false;
    }

private:
    KeysInTransit &m_watch;
};

// On each window: object filters run after the application's, so what
// arrives here got past all of them, the original or a copy let go later.
class KeysInTransit::Exit final : public QObject
{
public:
    explicit Exit(KeysInTransit &watch)
        : m_watch(watch)
    {
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (isKey(event))
            m_watch.passed(watched, *static_cast<QKeyEvent *>(event));
        return false;
    }

private:
    KeysInTransit &m_watch;
};

KeysInTransit::Key KeysInTransit::Key::of(QObject *window, const QKeyEvent &event)
{
    return Key { window, event.type(), event.key(), int(event.modifiers()), event.nativeScanCode(),
        event.text(), event.isAutoRepeat() };
}

bool KeysInTransit::Key::sameAs(const Key &other) const
{
    return window == other.window && type == other.type && key == other.key && modifiers == other.modifiers
        && scanCode == other.scanCode && text == other.text && autoRepeat == other.autoRepeat;
}

KeysInTransit::KeysInTransit()
    : m_entry(std::make_unique<Entry>(*this))
    , m_exit(std::make_unique<Exit>(*this))
{
    // Without a GUI application there are no windows, and so no keys.
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return;
    for (QWindow *window : QGuiApplication::allWindows()) {
        window->installEventFilter(m_exit.get());
        m_windows.emplace_back(window);
    }
    QCoreApplication::instance()->installEventFilter(m_entry.get());
}

KeysInTransit::~KeysInTransit()
{
    if (QCoreApplication::instance())
        QCoreApplication::instance()->removeEventFilter(m_entry.get());
    for (const QPointer<QWindow> &window : m_windows) {
        if (window)
            window->removeEventFilter(m_exit.get());
    }
}

void KeysInTransit::entered(QObject *window, const QKeyEvent &event)
{
    m_held.push_back(Key::of(window, event));
}

void KeysInTransit::passed(QObject *window, const QKeyEvent &event)
{
    // A key held for a window since closed is never let go.
    while (!m_held.empty() && !m_held.front().window)
        m_held.pop_front();
    // Held keys come out in order; anything else (a key held before the
    // watch began) is not one of ours.
    if (!m_held.empty() && m_held.front().sameAs(Key::of(window, event)))
        m_held.pop_front();
}

bool KeysInTransit::isEmpty() const
{
    return std::all_of(m_held.begin(), m_held.end(), [](const Key &held) { return held.window.isNull(); });
}

bool KeysInTransit::watches(const QObject *window) const
{
    for (const QPointer<QWindow> &watched : m_windows) {
        if (watched == window)
            return true;
    }
    return false;
}
