#pragma once

#include <QString>
#include <QThread>

#include <functional>

class BrowserCompanionService;

// The companion service answering on a thread with its own event loop, standing
// in for the application's main thread. `prepare` runs on that thread before
// the service starts listening.
class CompanionServiceThread
{
public:
    explicit CompanionServiceThread(
        const QString &socketPath, const std::function<void(BrowserCompanionService *)> &prepare = {});
    ~CompanionServiceThread();
    CompanionServiceThread(const CompanionServiceThread &) = delete;
    CompanionServiceThread &operator=(const CompanionServiceThread &) = delete;

    BrowserCompanionService *service() const { return m_service; }

private:
    QThread m_thread;
    BrowserCompanionService *m_service;
};

// A `prepare` for the service as during a capture: browser evidence for
// session `sessionId` is admitted and kept in `folder`.
std::function<void(BrowserCompanionService *)> recordingInto(const QString &sessionId, const QString &folder);
