#pragma once

#include <QFuture>
#include <QFutureWatcher>
#include <QObject>
#include <QPromise>
#include <QString>

#include <exception>
#include <memory>
#include <optional>

#include "Core/TandrelError.h"

// Small helpers for the capture's main-thread steps that wait on futures.
namespace FutureSteps {

// Calls done(future) on context's thread once future has finished, whether it
// succeeded, failed or was cancelled; never synchronously from inside this
// call. Nothing runs when context is gone by then.
template <typename T, typename Done> void whenFinished(const QFuture<T> &future, QObject *context, Done done)
{
    auto *watcher = new QFutureWatcher<T>(context);
    QObject::connect(
        watcher, &QFutureWatcherBase::finished, context, [watcher, done = std::move(done)]() mutable {
            watcher->deleteLater();
            done(watcher->future());
        });
    watcher->setFuture(future);
}

// The value of a finished future; nullopt when it failed or was cancelled, with
// the reason in *error when asked.
template <typename T> std::optional<T> valueOf(const QFuture<T> &future, QString *error = nullptr)
{
    if (future.isCanceled() && future.resultCount() == 0) {
        try {
            // A failed future counts as cancelled too; rethrow to learn why.
            QFuture<T>(future).waitForFinished();
        } catch (const TandrelError &failure) {
            if (error)
                *error = failure.description();
            return std::nullopt;
        } catch (const std::exception &failure) {
            if (error)
                *error = QString::fromUtf8(failure.what());
            return std::nullopt;
        } catch (...) {
            if (error)
                *error = QStringLiteral("unknown error");
            return std::nullopt;
        }
        if (error)
            *error = QStringLiteral("cancelled");
        return std::nullopt;
    }
    try {
        return future.result();
    } catch (const TandrelError &failure) {
        if (error)
            *error = failure.description();
    } catch (const std::exception &failure) {
        if (error)
            *error = QString::fromUtf8(failure.what());
    } catch (...) {
        if (error)
            *error = QStringLiteral("unknown error");
    }
    return std::nullopt;
}

// A task's completion handle: the future the waiters get and the promise the
// task finishes once.
class TaskHandle
{
public:
    TaskHandle()
        : m_promise(std::make_shared<QPromise<void>>())
    {
        m_promise->start();
        m_future = m_promise->future();
    }
    QFuture<void> future() const { return m_future; }
    void finish() const
    {
        if (!m_future.isFinished())
            m_promise->finish();
    }

private:
    std::shared_ptr<QPromise<void>> m_promise;
    QFuture<void> m_future;
};

} // namespace FutureSteps
