#pragma once

#include "Core/SerialQueue.h"
#include "Library/Event.h"

#include <QString>

#include <sys/types.h>

#include <memory>
#include <optional>
#include <mutex>
#include <vector>

// Appends Event lines to one session's events.jsonl on a serial queue of its
// own, so a caller never waits for encoding or the disk.
class EventWriter
{
public:
    static constexpr const char *queueLabel = "com.kelvaron.tandrel.eventwriter";

    // Creates the file when missing and appends after any existing content.
    // Raises FileError when it cannot be opened (a missing folder is not made).
    explicit EventWriter(const QString &url);
    // Writes what was appended before, then closes.
    ~EventWriter();
    EventWriter(const EventWriter &) = delete;
    EventWriter &operator=(const EventWriter &) = delete;

    const QString &url() const { return m_url; }

    // Copies the event and returns at once; lines reach the file in call order.
    // An unencodable event is dropped with a log line; after close() nothing is written.
    void append(Event event);
    // Writes every event appended before it and then `stop`, and returns once
    // they are in the file: a capture's stop is on disk before its finishing
    // starts, whatever ends the process then. Events appended later still
    // follow; close() keeps the stop the log's last line (a disk with no room
    // for a copy of the log, or another program writing to it or holding it
    // open, keeps it where it was). A log that lost its name is written to
    // at what the name leads to now (keepLinesReachable). A later call with the same
    // time (finishing learnt more of the stop) replaces that line at once, or
    // keeps the first when the disk has no room; a stop of another time adds
    // nothing.
    void writeStopNow(Event stop);
    // Returns once every event appended before it is written; closes the file.
    // A stop written early is moved behind anything appended after it (or
    // written now, when the disk had no room for it then).
    // Idempotent. Must not be called from the writer's own queue.
    void close();

    // Copies a move left beside the log at `url` (an ending mid-move, or a
    // move undone after another program opened the copy): each regular one
    // nobody has open for writing gives the log the lines it alone holds and
    // is removed.
    static void settleLeftoverCopies(const QString &url);

private:
    void drain();
    void keepStopLast();
    // Takes the stop line out and writes `line` last; false leaves the file as it was.
    bool moveStopToEnd(const QByteArray &line);
    // While the file written still has a name, lines go on there (wherever
    // its folder went). Once it has none (moved to another disk, deleted,
    // replaced), what it got since the last check and every later line go to
    // what the log's name now leads to, or to a new log there.
    void keepLinesReachable();

    QString m_url;
    std::mutex m_mutex;
    std::vector<Event> m_pending; // guarded by m_mutex
    bool m_drainQueued = false;   // guarded by m_mutex
    bool m_closed = false;        // guarded by m_mutex
    std::vector<Event> m_draining; // only touched on m_queue
    int m_fd = -1;                 // only touched on m_queue
    dev_t m_device = 0;            // which file m_fd is; only touched on m_queue
    ino_t m_inode = 0;
    off_t m_namedSize = 0;         // its size when last seen with a name; only touched on m_queue
    bool m_unreachableTold = false; // only touched on m_queue
    // The early stop: its line and where it starts, or the event itself while
    // its line is not in the file. Only touched on m_queue.
    QByteArray m_stopLine;
    qint64 m_stopOffset = -1;
    QByteArray m_latestStopLine; // what close() puts there; the same line unless replaced
    std::optional<Event> m_unwrittenStop;
    SerialQueue m_queue;
};
