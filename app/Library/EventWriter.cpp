#include "Library/EventWriter.h"

#include "Core/LibraryPrivacy.h"
#include "Core/TandrelError.h"
#include "Core/TandrelLog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Whole lines or none: when the disk fills part way through, the file is cut
// back to the end of the last line written whole, so a later line (the stop,
// once space is free again) never joins a half one.
// `linesAt` gets where the first of them starts.
bool writeAll(int fd, const QByteArray &lines, off_t *linesAt = nullptr)
{
    const off_t start = ::lseek(fd, 0, SEEK_END);
    // A line another writer left unfinished never swallows the first of these.
    char last = '\n';
    const bool afterPartLine = start > 0 && ::pread(fd, &last, 1, start - 1) == 1 && last != '\n';
    if (linesAt)
        *linesAt = start < 0 ? start : start + (afterPartLine ? 1 : 0);
    const QByteArray bytes = afterPartLine && !lines.isEmpty() ? '\n' + lines : lines;
    const char *data = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t written = ::write(fd, data, static_cast<size_t>(left));
        if (written <= 0) {
            if (written < 0 && errno == EINTR)
                continue;
            // A full disk or a removed file loses these lines; capture goes on.
            const qsizetype done = bytes.size() - left;
            if (done > 0 && start >= 0) {
                const qsizetype lineEnd = bytes.lastIndexOf('\n', done - 1);
                [[maybe_unused]] const int cut = ::ftruncate(fd, start + (lineEnd < 0 ? 0 : lineEnd + 1));
            }
            return false;
        }
        data += written;
        left -= written;
    }
    return true;
}

// The whole of `bytes` into a new file at `path` (owner-only), or false and no file.
bool writeNewFile(const QByteArray &path, const QByteArray &bytes)
{
    ::unlink(path.constData());
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, S_IRUSR | S_IWUSR);
    if (fd < 0)
        return false;
    const char *data = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t written = ::write(fd, data, static_cast<size_t>(left));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            break;
        data += written;
        left -= written;
    }
    const bool whole = left == 0 && ::fdatasync(fd) == 0;
    ::close(fd);
    if (!whole)
        ::unlink(path.constData());
    return whole;
}

QByteArray lineOf(const Event &event)
{
    QByteArray line;
    event.appendLine(line);
    line += '\n';
    return line;
}

} // namespace

EventWriter::EventWriter(const QString &url)
    : m_url(url)
    , m_queue(queueLabel)
{
    LibraryPrivacy::requireSafeWriteTarget(url);
    const QByteArray path = QFile::encodeName(url);
    // A keystroke log: readable by its owner only, and never appended through a link.
    // Read too: whether the file ends in a newline, and the stop's move.
    m_fd = ::open(path.constData(), O_RDWR | O_CREAT | O_APPEND | O_NOFOLLOW | O_CLOEXEC, S_IRUSR | S_IWUSR);
    if (m_fd < 0)
        throw FileError(url, QString::fromLocal8Bit(std::strerror(errno)));
    if (LibraryPrivacy::isInsideLibrary(url))
        ::fchmod(m_fd, S_IRUSR | S_IWUSR);
    // A copy an end cut off before its rename: the log itself is whole.
    ::unlink(movingPath().constData());
}

EventWriter::~EventWriter()
{
    close();
}

void EventWriter::append(Event event)
{
    bool queueDrain = false;
    {
        std::lock_guard lock(m_mutex);
        if (m_closed)
            return;
        m_pending.push_back(std::move(event));
        if (!m_drainQueued) {
            m_drainQueued = true;
            queueDrain = true;
        }
    }
    // One queued drain serves every event appended until it runs: the caller
    // pays for a wake-up only when the queue was idle.
    if (queueDrain)
        m_queue.async([this] { drain(); });
}

void EventWriter::drain()
{
    // Swapping with the spare vector hands its capacity back to appenders, so
    // a steady stream stops allocating.
    std::vector<Event> &batch = m_draining;
    {
        std::lock_guard lock(m_mutex);
        batch.swap(m_pending);
        m_drainQueued = false;
    }
    struct ClearAfter
    {
        std::vector<Event> &events;
        ~ClearAfter() { events.clear(); }
    } clearAfter { batch };
    if (m_fd < 0 || batch.empty())
        return;
    QByteArray bytes;
    bytes.reserve(std::min<qsizetype>(static_cast<qsizetype>(batch.size()) * 256, 2 << 20));
    for (const Event &event : batch) {
        try {
            event.appendLine(bytes);
            bytes += '\n';
        } catch (const TandrelError &error) {
            TandrelLog::line(QStringLiteral("failed to encode event: ") + error.description());
        }
        if (bytes.size() >= (1 << 20)) {
            writeAll(m_fd, bytes);
            bytes.clear();
        }
    }
    writeAll(m_fd, bytes);
}

void EventWriter::writeStopNow(Event stop)
{
    {
        std::lock_guard lock(m_mutex);
        if (m_closed)
            return;
    }
    m_queue.sync([this, &stop] {
        drain();
        if (m_fd < 0)
            return;
        if (m_unwrittenStop) {
            if (m_unwrittenStop->ts == stop.ts)
                m_unwrittenStop = std::move(stop);
            return;
        }
        try {
            const QByteArray line = lineOf(stop);
            if (m_stopOffset >= 0) {
                // The same stop, known better, replaces it; another stop adds nothing.
                const auto timeOf = [](const QByteArray &written) {
                    const std::optional<Event> event = Event::fromJson(QJsonDocument::fromJson(written).object());
                    return event ? std::optional<double>(event->ts) : std::nullopt;
                };
                if (timeOf(m_stopLine) && timeOf(m_stopLine) == timeOf(line)) {
                    // In the file now: an ending that never reaches close() keeps it.
                    m_latestStopLine = line;
                    moveStopToEnd(line);
                }
                return;
            }
            off_t offset = -1;
            if (writeAll(m_fd, line, &offset) && offset >= 0) {
                m_stopLine = line;
                m_latestStopLine = line;
                m_stopOffset = offset;
                return;
            }
        } catch (const TandrelError &error) {
            TandrelLog::line(QStringLiteral("failed to encode event: ") + error.description());
            return;
        }
        // No room now: close() tries again once finishing has freed some.
        m_unwrittenStop = std::move(stop);
    });
}

// Lines appended after the early stop trade places with it: the stop line
// (its latest form) goes to the end.
void EventWriter::keepStopLast()
{
    if (m_unwrittenStop) {
        try {
            writeAll(m_fd, lineOf(*m_unwrittenStop));
        } catch (const TandrelError &error) {
            TandrelLog::line(QStringLiteral("failed to encode event: ") + error.description());
        }
        m_unwrittenStop.reset();
        return;
    }
    if (m_stopOffset < 0)
        return;
    const off_t end = ::lseek(m_fd, 0, SEEK_END);
    if (end <= m_stopOffset + m_stopLine.size() && m_latestStopLine == m_stopLine)
        return;
    moveStopToEnd(m_latestStopLine);
}

// The file with the stop line taken out and `line` at its end is written
// whole beside it and renamed over it: a reader, or an end at any moment,
// finds the old file or the new one, every line whole. Without room for the
// copy the file stays as it is: the stop where it was written and every line
// kept, as a move in place would not be at an end halfway through.
bool EventWriter::moveStopToEnd(const QByteArray &line)
{
    const off_t end = ::lseek(m_fd, 0, SEEK_END);
    const qint64 after = m_stopOffset + m_stopLine.size();
    if (m_stopOffset < 0 || end < after)
        return false;
    QByteArray file(end, Qt::Uninitialized);
    if (::pread(m_fd, file.data(), size_t(file.size()), 0) != ssize_t(file.size())
        || file.mid(m_stopOffset, m_stopLine.size()) != m_stopLine)
        return false;
    QByteArray tail = file.mid(after);
    if (!tail.isEmpty() && !tail.endsWith('\n'))
        tail += '\n';
    const QByteArray path = QFile::encodeName(m_url);
    const QByteArray moving = movingPath();
    if (writeNewFile(moving, file.left(m_stopOffset) + tail + line)) {
        const int fd = ::open(moving.constData(), O_RDWR | O_APPEND | O_NOFOLLOW | O_CLOEXEC);
        if (fd >= 0 && ::rename(moving.constData(), path.constData()) == 0) {
            ::close(m_fd);
            m_fd = fd;
            m_stopOffset += tail.size();
            m_stopLine = line;
            return true;
        }
        if (fd >= 0)
            ::close(fd);
        ::unlink(moving.constData());
    }
    TandrelLog::line(QStringLiteral("no room to move the stop line last in ") + m_url
        + QStringLiteral("; it stays where it was written, every line kept"));
    return false;
}

QByteArray EventWriter::movingPath() const
{
    const QFileInfo log(m_url);
    return QFile::encodeName(log.dir().filePath(QStringLiteral(".") + log.fileName() + QStringLiteral(".moving")));
}

void EventWriter::close()
{
    {
        std::lock_guard lock(m_mutex);
        if (m_closed)
            return;
        m_closed = true;
    }
    m_queue.sync([this] {
        drain();
        if (m_fd >= 0) {
            keepStopLast();
            ::close(m_fd);
            m_fd = -1;
        }
    });
}
