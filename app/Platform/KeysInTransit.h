#pragma once

#include <QEvent>
#include <QPointer>
#include <QString>

#include <deque>
#include <memory>
#include <vector>

class QKeyEvent;
class QObject;
class QWindow;

// The keys that reached this application's windows since the watch began and
// have not yet got past its application-wide event filters. Such a filter may
// hold a key and send it on later: Qt's accessibility bridge, while any
// assistive client listens on the accessibility bus, first asks the bus about
// every key and hands it to the window only when the answer comes. A held key
// comes out in the order it went in, as a copy that is no longer spontaneous.
class KeysInTransit
{
public:
    // Watches the windows that exist now. The entry filter goes on the
    // application last, so it sees each key before any filter already there.
    KeysInTransit();
    ~KeysInTransit();
    KeysInTransit(const KeysInTransit &) = delete;
    KeysInTransit &operator=(const KeysInTransit &) = delete;

    // No key that came in since the watch began is still held (for a window
    // that is still open).
    bool isEmpty() const;

private:
    // What a held key's later copy still carries.
    struct Key
    {
        QPointer<QObject> window;
        QEvent::Type type = QEvent::None;
        int key = 0;
        int modifiers = 0;
        quint32 scanCode = 0;
        QString text;
        bool autoRepeat = false;

        static Key of(QObject *window, const QKeyEvent &event);
        bool sameAs(const Key &other) const;
    };
    class Entry;
    class Exit;

    void entered(QObject *window, const QKeyEvent &event);
    void passed(QObject *window, const QKeyEvent &event);
    bool watches(const QObject *window) const;

    std::deque<Key> m_held;
    std::vector<QPointer<QWindow>> m_windows;
    std::unique_ptr<Entry> m_entry;
    std::unique_ptr<Exit> m_exit;
};
