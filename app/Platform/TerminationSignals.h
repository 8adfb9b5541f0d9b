#pragma once

#include <QDeadlineTimer>
#include <QObject>

#include <functional>
#include <thread>

class QSocketNotifier;

// SIGTERM, SIGINT and SIGHUP brought to the event loop: the handler only writes the
// signal number to a pipe, whose reading end a socket notifier watches. A second
// signal ends the process at once, with that signal's default action, whatever the
// event loop is doing.
class TerminationSignals : public QObject
{
    Q_OBJECT

public:
    // One per process; installs the handlers, which the destructor restores to the default.
    explicit TerminationSignals(QObject *parent = nullptr);
    ~TerminationSignals() override;

    // From the first signal on, the process ends (SIGALRM) after this many
    // seconds even if the end it asked for never comes; 0 (the default) never.
    void setEndWithin(unsigned seconds);

    // What must reach the disk whatever the event loop is doing (its thread
    // may hang inside a call to a display that stopped answering): `atSignal`
    // runs on a thread of its own the moment the first signal comes; when the
    // process still runs a second before the end setEndWithin() promised,
    // `beforeEnd` runs there too, and when it says it finished something the
    // process ends at once (status 1), so that nothing the event loop's thread
    // still does can undo it. Set once, after setEndWithin().
    void finishOffTheEventLoop(std::function<void()> atSignal, std::function<bool()> beforeEnd);

    // `ms` after the first signal came (its own moment, not when the event
    // loop got to it, which on a busy machine is later); `ms` from now when
    // none has.
    static QDeadlineTimer deadlineAfterSignal(qint64 ms);

signals:
    void received(int signalNumber);

private:
    void drain();
    void watch();

    QSocketNotifier *m_notifier = nullptr;
    std::function<void()> m_atSignal;
    std::function<bool()> m_beforeEnd;
    std::thread m_watcher;
};
