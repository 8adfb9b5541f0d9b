#pragma once

#include "Core/BackgroundJobs.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QFutureWatcher>
#include <QPromise>
#include <QThread>

#include <exception>
#include <memory>
#include <type_traits>

// Runs a read of the disk (or a store write that must hash a package) on a
// BackgroundJobs worker and hands back its result. A job done within a few
// milliseconds is simply waited for; a longer one lets the calling (GUI)
// thread process paint, timer and socket events until it is done, so the
// window keeps painting and answering. User input waits until the result is
// in, so nothing the user does can start meanwhile. Exceptions of the job are
// raised here; quitting cancels the job (WorkCancelled) instead of waiting.
namespace OffThreadRead {

// Well inside one frame, with room for the swap-in that follows.
inline constexpr int plainWaitMs = 4;

template <typename Read> auto run(Read read) -> decltype(read())
{
    using Result = decltype(read());
    QCoreApplication *application = QCoreApplication::instance();
    if (!application || QThread::currentThread() != application->thread())
        return read();
    auto promise = std::make_shared<QPromise<Result>>();
    QFuture<Result> future = promise->future();
    promise->start();
    BackgroundJobs::start([promise, read = std::move(read)]() mutable {
        try {
            if constexpr (std::is_void_v<Result>)
                read();
            else
                promise->addResult(read());
        } catch (...) {
            promise->setException(std::current_exception());
        }
        promise->finish();
    });
    QFutureWatcher<Result> watcher;
    QEventLoop loop;
    QObject::connect(&watcher, &QFutureWatcherBase::finished, &loop, &QEventLoop::quit);
    watcher.setFuture(future);
    QDeadlineTimer plainWait(plainWaitMs);
    while (!future.isFinished() && !plainWait.hasExpired())
        QThread::usleep(200);
    if (!future.isFinished())
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    if constexpr (std::is_void_v<Result>)
        future.waitForFinished();
    else
        return future.takeResult();
}

} // namespace OffThreadRead
