#pragma once

#include "Library/Session.h"

#include <QDateTime>
#include <QString>

#include <memory>
#include <mutex>
#include <optional>

class EventWriter;

// What a running capture's stop needs on disk, reachable from any thread: the
// stop line and meta.json's stoppedAt can be written the moment the process is
// asked to end, by a thread that needs neither the display nor the event loop,
// and the files that need no display can be closed before the process is ended
// regardless. The first to ask for the stop (that thread, or the capture's own
// stop on the event loop's thread) decides its moment; the other takes it. The
// lock is held only across disk writes, never across a call to the display.
class CaptureStopRecord
{
public:
    // A capture records to `session` through `writer`.
    void open(const Session &session, std::shared_ptr<EventWriter> writer);
    // The capture's own stop: its moment, `now` unless the stop was written already.
    QDateTime claimStop(const QDateTime &now);
    // The capture's files are closed (finished, failed, or closed at the end).
    void close();

    // Off the event loop: the stop line and stoppedAt, unless the capture's own stop came first.
    void writeStopNow();
    // Off the event loop, when the process is about to be ended regardless:
    // the event log closed with what it received, the stop last, and every
    // narration whose header still declares no size given the size of its
    // whole sample frames. True when a capture was open.
    bool finishWithoutDisplay();

private:
    std::mutex m_mutex;
    std::optional<Session> m_session; // guarded by m_mutex
    std::shared_ptr<EventWriter> m_writer; // guarded by m_mutex
    std::optional<QDateTime> m_stoppedAt; // guarded by m_mutex
};
