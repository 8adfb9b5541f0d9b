#include "Capture/CaptureStopRecord.h"

#include "Core/TandrelError.h"
#include "Core/TandrelLog.h"
#include "Library/Event.h"
#include "Library/EventWriter.h"
#include "Platform/CafDataSize.h"

#include <QDirIterator>

void CaptureStopRecord::open(const Session &session, std::shared_ptr<EventWriter> writer)
{
    std::lock_guard lock(m_mutex);
    m_session = session;
    m_writer = std::move(writer);
    m_stoppedAt.reset();
}

QDateTime CaptureStopRecord::claimStop(const QDateTime &now)
{
    std::lock_guard lock(m_mutex);
    if (!m_stoppedAt)
        m_stoppedAt = now;
    return *m_stoppedAt;
}

void CaptureStopRecord::close()
{
    std::lock_guard lock(m_mutex);
    m_session.reset();
    m_writer.reset();
    m_stoppedAt.reset();
}

void CaptureStopRecord::writeStopNow()
{
    std::lock_guard lock(m_mutex);
    if (!m_session || m_stoppedAt)
        return;
    m_stoppedAt = QDateTime::currentDateTimeUtc();
    Event stop;
    stop.ts = m_stoppedAt->toMSecsSinceEpoch() / 1000.0;
    stop.kind = Event::Kind::stop;
    if (m_writer)
        m_writer->writeStopNow(stop);
    try {
        Session::writeMeta(*m_session, false, m_stoppedAt);
    } catch (const TandrelError &error) {
        TandrelLog::line(QStringLiteral("failed to mark the capture stopped: ") + error.description());
    }
    TandrelLog::line(QStringLiteral("capture %1: stop written as the end was asked for").arg(m_session->id));
}

bool CaptureStopRecord::finishWithoutDisplay()
{
    std::lock_guard lock(m_mutex);
    if (!m_session)
        return false;
    if (m_writer)
        m_writer->close();
    QDirIterator sounds(m_session->folder, { QStringLiteral("*.caf") }, QDir::Files, QDirIterator::Subdirectories);
    while (sounds.hasNext())
        CafDataSize::sealUnfinished(sounds.next());
    TandrelLog::line(QStringLiteral("ending regardless: capture %1's log and narration closed without the display")
            .arg(m_session->id));
    return true;
}
