#include "UI/Shell/CaptureLibrariesPreload.h"

#include "Platform/MediaModule.h"
#include "Platform/MediaModuleLoader.h"

#include <QCoreApplication>

CaptureLibrariesPreload::CaptureLibrariesPreload()
{
    m_delay.setSingleShot(true);
    QObject::connect(&m_delay, &QTimer::timeout, [this] { start(); });
}

CaptureLibrariesPreload::~CaptureLibrariesPreload()
{
    m_delay.stop();
    if (m_loader.joinable())
        m_loader.join();
}

void CaptureLibrariesPreload::scheduleAfter(std::chrono::milliseconds delay)
{
    if (m_scheduled)
        return;
    m_scheduled = true;
    m_delay.start(delay);
}

void CaptureLibrariesPreload::whenLoaded(QObject *context, std::function<void()> loaded)
{
    m_context = context;
    m_loaded = std::move(loaded);
}

void CaptureLibrariesPreload::start()
{
    // A thread of its own, not Qt's global pool: that pool runs the library's
    // scans and hashes, which should not queue behind a library load.
    m_loader = std::thread([context = m_context, loaded = m_loaded] {
        // A missing library was logged by the loader; the capture reports it when asked for.
        if (MediaModule *media = MediaModuleLoader::module())
            media->initializeCaptureDevices();
        // Queued to the application's thread (which outlives this load), and
        // dropped there should the context be gone by then.
        if (loaded)
            QMetaObject::invokeMethod(
                qApp,
                [context, loaded] {
                    if (context)
                        loaded();
                },
                Qt::QueuedConnection);
    });
}
