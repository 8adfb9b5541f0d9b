#pragma once

#include <QElapsedTimer>
#include <QEvent>
#include <QPointer>

#include <deque>
#include <memory>
#include <vector>

class QKeyEvent;
class QObject;
class QWindow;

// The keys read from the X server that have not yet got past this
// application's event filters. Such a filter may hold a key and send it on
// later: Qt's accessibility bridge, while any assistive client listens on the
// accessibility bus, first asks the bus about every key and hands it to the
// window only when the answer comes. A held key comes out in the order it went
// in, as a copy that is no longer spontaneous.
//
// The watch runs for the whole process: a key read just before the end began
// (the loop may read the keys before it handles the signal) is already held by
// then, and only a watch that saw it come in knows to wait for it. Keys are
// counted as Qt reads them from the connection, before any object filter, so no
// filter installed later can get in front of the count.
class KeysInTransit
{
public:
    // Starts the process-wide watch (once; later calls do nothing). Without a
    // GUI application on X11 there is nothing to watch.
    static void startWatching();
    // No key read so far is still held. True when the watch never started.
    static bool noneHeld();

    ~KeysInTransit();
    KeysInTransit(const KeysInTransit &) = delete;
    KeysInTransit &operator=(const KeysInTransit &) = delete;

private:
    // A key as the X server sent it: what its event in Qt still carries.
    struct Key
    {
        QEvent::Type type = QEvent::None;
        quint32 scanCode = 0;
        qint64 readAtMs = 0;
    };
    class Entry;
    class Exit;

    KeysInTransit();
    void read(QEvent::Type type, quint32 scanCode);
    void passed(const QKeyEvent &event);
    void watchWindows();
    void forgetStale();
    bool isEmpty();

    std::deque<Key> m_held;
    std::vector<QPointer<QWindow>> m_windows;
    QElapsedTimer m_clock;
    std::unique_ptr<Entry> m_entry;
    std::unique_ptr<Exit> m_exit;
};
