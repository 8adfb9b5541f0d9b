#pragma once

#include <QList>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <memory>

class QWidget;

namespace tandrel::test {

// One AT-SPI event as a screen reader receives it.
struct AccessibleEvent
{
    QString type; // "object:property-change:accessible-name", "object:state-changed:showing", ...
    int detail1 = 0;
    QString role; // of the element the event came from
    QString name;
    QString data; // the event's text (new name, inserted text), when it carries one
    int detail2 = 0; // a text change's length
    int indexInParent = -1; // of the element, as its parent tells it
    bool selected = false;
    // A terminal's insertion as Orca's terminal script speaks it (widened
    // to whole lines), when the listener reads them so.
    QString heard;
};

// Listens on the accessibility bus, from a child process, to the events of one
// application, as Orca does. The caller keeps its event loop running.
class AccessibleEventListener
{
public:
    AccessibleEventListener();
    ~AccessibleEventListener();
    AccessibleEventListener(const AccessibleEventListener &) = delete;
    AccessibleEventListener &operator=(const AccessibleEventListener &) = delete;

    // Starts listening to these event types (prefixes as AT-SPI takes them);
    // true once the listener is registered. With a lag, each notification's
    // name is read that long after its event came, as a busy screen reader
    // reads it (the role at once).
    bool start(qint64 pid, const QStringList &eventTypes, int notificationLagMs = 0);
    // As start, and the listener takes every key first and holds it that long
    // before the application gets it, as a screen reader listening for its
    // own commands does (Qt hands each key to the bus and waits).
    // Keys with a keysym of `keysTaken` it keeps for itself (its own
    // commands), as Orca keeps its flat review keys.
    bool startTakingKeys(qint64 pid, const QStringList &eventTypes, int keyLagMs, const QList<quint32> &keysTaken = {});
    // Before start: a terminal's insertions are also read as Orca's terminal
    // script speaks them (AccessibleEvent::heard), asking the terminal when
    // each comes.
    void widenAsOrca() { m_widenAsOrca = true; }
    // The events received so far.
    QList<AccessibleEvent> events();
    void clear();
    // True once every event up to now has arrived: a label made in `parent`
    // takes a new name, and its event comes after them. The label's own
    // events are left out of events().
    [[nodiscard]] bool heardUpToNow(QWidget *parent);
    // Forgets every event up to now, once those still on their way arrived.
    [[nodiscard]] bool catchUp(QWidget *parent);
    QString describe();

private:
    void read();

    std::unique_ptr<QProcess> m_process;
    QByteArray m_pending;
    QList<AccessibleEvent> m_events;
    // Names heard only for heardUpToNow's label, when the caller did not ask for names.
    QStringList m_markerNames;
    QStringList m_types;
    bool m_ready = false;
    int m_keyLagMs = 0;
    QList<quint32> m_keysTaken;
    bool m_widenAsOrca = false;
};

} // namespace tandrel::test
