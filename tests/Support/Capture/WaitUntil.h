#pragma once

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>

#include <functional>

namespace tandrel::test {

// Runs the event loop until condition holds or the (generous) time-out passes.
[[nodiscard]] inline bool waitUntil(const std::function<bool()> &condition, int timeoutMs = 20000)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(
            QEventLoop::AllEvents, 20); // clock: between looks, under the deadline
        QThread::msleep(1); // clock: the pause between two looks, under the deadline above
    }
    return true;
}

// Runs what is already queued (posted events, due timers, ready sockets) until
// the event loop has nothing left to do at once: no time is waited for.
// Returns false when work kept coming until the deadline.
[[nodiscard]] inline bool deliverPostedEvents(int timeoutMs = 5000)
{
    QDeadlineTimer deadline(timeoutMs);
    QCoreApplication::sendPostedEvents();
    auto *dispatcher = QAbstractEventDispatcher::instance();
    while (dispatcher && dispatcher->processEvents(QEventLoop::AllEvents)) {
        if (deadline.hasExpired())
            return false;
    }
    QCoreApplication::sendPostedEvents();
    return true;
}

// Lets queued work run for a few turns of the event loop. Returns at once
// when nothing is pending: it is no wait, and never shows that nothing comes.
inline void spinEventLoop(int turns = 20)
{
    for (int i = 0; i < turns; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5); // clock: what is queued, no wait
}

// Holds a negative claim ("the window does not grow", "the key stops
// nothing") for a real while of holdMs: the event loop runs for the whole of
// it and the claim is checked throughout. False as soon as the claim fails.
// The one wait by the clock that stands for a state: nothing changes for this
// long.
[[nodiscard]] inline bool stillTrueAfter(int holdMs, const std::function<bool()> &claim)
{
    QDeadlineTimer held(holdMs);
    while (!held.hasExpired()) { // clock: the hold is the claim's named while
        if (!claim())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5); // clock: inside the hold
        QThread::msleep(2); // clock: processEvents returns at once when idle; the hold above is the wait
    }
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    return claim();
}

} // namespace tandrel::test
