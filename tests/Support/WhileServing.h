#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>

#include <chrono>
#include <functional>
#include <future>

namespace tandrel::test {

// Runs work on another thread while this one keeps its event loop turning,
// so the main-thread hops of a service the work talks to are served; the
// work's result.
template <typename T> T whileServing(std::function<T()> work, int timeoutMs = 60000)
{
    auto future = std::async(std::launch::async, std::move(work));
    QElapsedTimer timer;
    timer.start();
    // clock: looks again at the state between turns until it holds or the deadline passes
    while (future.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready
        && timer.elapsed() < timeoutMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return future.get();
}

} // namespace tandrel::test
