#pragma once

#include <QCoreApplication>
#include <QEventLoop>
#include <QFutureWatcher>
#include <QThread>
#include <QtConcurrent/QtConcurrentRun>

// Runs a read of the disk on a worker thread and hands back its result,
// while the calling (GUI) thread keeps processing paint, timer and socket
// events. User input waits until the result is in, so nothing the user does
// can start while the caller is still waiting. Exceptions of the read are
// raised here.
namespace OffThreadRead {

template <typename Read> auto run(Read read) -> decltype(read())
{
    QCoreApplication *application = QCoreApplication::instance();
    if (!application || QThread::currentThread() != application->thread())
        return read();
    QFutureWatcher<decltype(read())> watcher;
    QEventLoop loop;
    QObject::connect(&watcher, &QFutureWatcherBase::finished, &loop, &QEventLoop::quit);
    watcher.setFuture(QtConcurrent::run(std::move(read)));
    if (!watcher.isFinished())
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    return watcher.future().takeResult();
}

} // namespace OffThreadRead
