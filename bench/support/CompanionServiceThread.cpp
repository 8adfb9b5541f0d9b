#include "CompanionServiceThread.h"

#include "Browser/BrowserCompanionService.h"
#include "Browser/MonotonicClock.h"

CompanionServiceThread::CompanionServiceThread(
    const QString &socketPath, const std::function<void(BrowserCompanionService *)> &prepare)
    : m_service(new BrowserCompanionService(socketPath))
{
    m_thread.start();
    m_service->moveToThread(&m_thread);
    QMetaObject::invokeMethod(
        m_service,
        [this, prepare] {
            if (prepare)
                prepare(m_service);
            m_service->start();
        },
        Qt::BlockingQueuedConnection);
}

CompanionServiceThread::~CompanionServiceThread()
{
    QMetaObject::invokeMethod(m_service, [this] { delete m_service; }, Qt::BlockingQueuedConnection);
    m_thread.quit();
    // clock: the thread's end, a state
    m_thread.wait();
}

std::function<void(BrowserCompanionService *)> recordingInto(const QString &sessionId, const QString &folder)
{
    return [sessionId, folder](BrowserCompanionService *service) {
        service->setSessionProvider([sessionId, folder] {
            return std::pair(std::optional(BrowserEvidenceSession { sessionId, folder }), true);
        });
        service->providerValuesChanged();
        service->evidenceAdmission().open({ sessionId, folder }, MonotonicClock::uptimeSeconds());
    };
}
