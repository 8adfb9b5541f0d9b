#include "Core/BackgroundJobs.h"

#include <QThread>
#include <QThreadPool>

#include <algorithm>
#include <mutex>
#include <vector>

namespace BackgroundJobs {
namespace {

std::mutex activeMutex;
std::vector<CancelToken> active;

// Never destroyed: destroying a pool waits for its jobs, and the end of the
// process must not wait on a download.
QThreadPool &pool()
{
    static QThreadPool *instance = [] {
        auto *created = new QThreadPool;
        // Roomy: a few slow downloads must never keep a save waiting for a thread.
        created->setMaxThreadCount(std::max(32, QThread::idealThreadCount()));
        created->setObjectName(QStringLiteral("BackgroundJobs"));
        return created;
    }();
    return *instance;
}

void forget(const CancelToken &token)
{
    const std::lock_guard lock(activeMutex);
    active.erase(std::remove(active.begin(), active.end(), token), active.end());
}

} // namespace

CancelToken start(std::function<void()> job)
{
    const CancelToken token;
    {
        const std::lock_guard lock(activeMutex);
        active.push_back(token);
    }
    pool().start([token, job = std::move(job)] {
        {
            const CancelToken::Scope scope(token);
            // The job reports its own outcome; an escaped exception would end the process.
            try {
                job();
            } catch (...) {
            }
        }
        forget(token);
    });
    return token;
}

void cancelAll()
{
    const std::lock_guard lock(activeMutex);
    for (const CancelToken &token : active)
        token.cancel();
}

void cancelAllOnQuit(QCoreApplication &application)
{
    static std::once_flag connected;
    std::call_once(connected, [&application] {
        QObject::connect(&application, &QCoreApplication::aboutToQuit, [] { cancelAll(); });
    });
}

bool waitForDone(std::chrono::milliseconds timeout)
{
    return pool().waitForDone(static_cast<int>(timeout.count()));
}

} // namespace BackgroundJobs
