#pragma once

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QFutureWatcher>
#include <QThread>
#include <QtConcurrent/QtConcurrentRun>

// Runs a read of the disk on a worker thread and hands back its result.
// A read done within a few milliseconds is simply waited for; a longer one
// lets the calling (GUI) thread process paint, timer and socket events until
// it is done, so the window keeps painting. User input waits until the
// result is in, so nothing the user does can start meanwhile. Exceptions of
// the read are raised here.
namespace OffThreadRead {

// Well inside one frame, with room for the swap-in that follows.
inline constexpr int plainWaitMs = 4;

template <typename Read> auto run(Read read) -> decltype(read())
{
    QCoreApplication *application = QCoreApplication::instance();
    if (!application || QThread::currentThread() != application->thread())
        return read();
    QFuture<decltype(read())> future = QtConcurrent::run(std::move(read));
    QFutureWatcher<decltype(read())> watcher;
    QEventLoop loop;
    QObject::connect(&watcher, &QFutureWatcherBase::finished, &loop, &QEventLoop::quit);
    watcher.setFuture(future);
    QDeadlineTimer plainWait(plainWaitMs);
    while (!future.isFinished() && !plainWait.hasExpired())
        QThread::usleep(200);
    if (!future.isFinished())
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    return future.takeResult();
}

} // namespace OffThreadRead
