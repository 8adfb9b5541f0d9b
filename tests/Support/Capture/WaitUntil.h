#pragma once

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>

#include <functional>

namespace tandrel::test {

// Runs the event loop until condition holds or the (generous) time-out passes.
inline bool waitUntil(const std::function<bool()> &condition, int timeoutMs = 20000)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(1); // clock: the pause between two looks, under the deadline above
    }
    return true;
}

// Runs what is already queued (posted events, due timers, ready sockets) until
// the event loop has nothing left to do at once: no time is waited for.
// Returns false when work kept coming until the deadline.
inline bool deliverPostedEvents(int timeoutMs = 5000)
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

// Lets queued work run for a few turns of the event loop.
inline void spinEventLoop(int turns = 20)
{
    for (int i = 0; i < turns; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

} // namespace tandrel::test
