#include "Library/EventWriter.h"

#include "Core/LibraryPrivacy.h"
#include "Core/TandrelError.h"
#include "Core/TandrelLog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

#include <QHash>
#include <QRandomGenerator>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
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

QString reasonOf(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// The whole of `bytes` into a new file at `path` (owner-only): 0, or the
// error and no file. `path` is never one that exists already.
int writeNewFile(const QByteArray &path, const QByteArray &bytes)
{
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, S_IRUSR | S_IWUSR);
    if (fd < 0)
        return errno;
    const char *data = bytes.constData();
    qsizetype left = bytes.size();
    int error = 0;
    while (left > 0) {
        const ssize_t written = ::write(fd, data, static_cast<size_t>(left));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0) {
            error = written < 0 ? errno : ENOSPC;
            break;
        }
        data += written;
        left -= written;
    }
    if (!error && ::fdatasync(fd) != 0)
        error = errno;
    ::close(fd);
    if (error)
        ::unlink(path.constData());
    return error;
}

// The prefix of every copy a move writes beside the log: each copy gets a
// name of its own, so nothing left at one name can stop a move.
QString movingPrefix(const QString &log)
{
    return QStringLiteral(".") + QFileInfo(log).fileName() + QStringLiteral(".moving-");
}

// Everything in the file `fd` is open on, or nothing when it cannot be read.
std::optional<QByteArray> wholeFile(int fd)
{
    QByteArray bytes;
    char buffer[65536];
    for (off_t at = 0;;) {
        const ssize_t got = ::pread(fd, buffer, sizeof buffer, at);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return std::nullopt;
        if (got == 0)
            return bytes;
        bytes.append(buffer, got);
        at += got;
    }
}

// The lines of `lines` that `file` lacks, each whole; a line there twice
// needs two in `file`.
QByteArray linesMissingFrom(const QByteArray &file, const QByteArray &lines)
{
    QHash<QByteArray, int> present;
    for (const QByteArray &line : file.split('\n'))
        if (!line.isEmpty())
            ++present[line];
    QByteArray missing;
    for (const QByteArray &line : lines.split('\n')) {
        if (line.isEmpty())
            continue;
        const auto found = present.find(line);
        if (found != present.end() && *found > 0) {
            --*found;
            continue;
        }
        missing += line;
        missing += '\n';
    }
    return missing;
}

bool sameFile(const struct stat &a, dev_t device, ino_t inode)
{
    return a.st_dev == device && a.st_ino == inode;
}

// A write lease is granted only while no other open file description can
// write to the file, and any later open breaks it: the one sign the kernel
// gives that no other program appends through a descriptor of its own. Its
// break is told by a signal: SIGURG, which ends nothing, instead of the
// default SIGIO, which would end Tandrel. Held while the object lives.
class WriteLease
{
public:
    explicit WriteLease(int fd)
        : m_fd(fd)
    {
        struct sigaction urgent = {};
        if (::sigaction(SIGURG, nullptr, &urgent) != 0 || (urgent.sa_flags & SA_SIGINFO)
            || (urgent.sa_handler != SIG_DFL && urgent.sa_handler != SIG_IGN)) {
            m_error = EBUSY;
            return;
        }
        if (::fcntl(fd, F_SETSIG, SIGURG) != 0 || ::fcntl(fd, F_SETLEASE, F_WRLCK) != 0) {
            m_error = errno;
            return;
        }
        m_held = true;
    }
    ~WriteLease()
    {
        if (m_held)
            ::fcntl(m_fd, F_SETLEASE, F_UNLCK);
    }
    WriteLease(const WriteLease &) = delete;
    WriteLease &operator=(const WriteLease &) = delete;

    bool held() const { return m_held; }
    int error() const { return m_error; }
    // Nobody opened the file since the lease was taken.
    bool unbroken() const { return m_held && ::fcntl(m_fd, F_GETLEASE) == F_WRLCK; }

private:
    int m_fd;
    bool m_held = false;
    int m_error = 0;
};

// Cooperating writers that lock the log (flock) see it locked during a move;
// one that holds the lock stops the move. Nothing relies on others taking it.
class MoveLock
{
public:
    explicit MoveLock(int fd)
        : m_fd(fd)
        , m_held(::flock(fd, LOCK_EX | LOCK_NB) == 0)
    {
        if (!m_held)
            m_error = errno;
    }
    ~MoveLock()
    {
        if (m_held)
            ::flock(m_fd, LOCK_UN);
    }
    MoveLock(const MoveLock &) = delete;
    MoveLock &operator=(const MoveLock &) = delete;
    // Refused only because another holds it; a file system without locks refuses nothing.
    bool heldByAnother() const { return !m_held && m_error == EWOULDBLOCK; }

private:
    int m_fd;
    bool m_held;
    int m_error = 0;
};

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
    struct stat own = {};
    if (::fstat(m_fd, &own) == 0) {
        m_device = own.st_dev;
        m_inode = own.st_ino;
    }
    m_namedSize = own.st_size;
    settleLeftoverCopies(url);
}

void EventWriter::settleLeftoverCopies(const QString &url)
{
    const QDir folder = QFileInfo(url).dir();
    const QStringList copies = folder.entryList({ movingPrefix(url) + QLatin1Char('*') },
        QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks);
    if (copies.isEmpty())
        return;
    const int logFd = ::open(QFile::encodeName(url).constData(), O_RDWR | O_APPEND | O_NOFOLLOW | O_CLOEXEC);
    struct stat logStat = {};
    if (logFd < 0)
        return; // without its log a copy may be all that is left: it stays
    if (::fstat(logFd, &logStat) != 0 || !S_ISREG(logStat.st_mode)) {
        ::close(logFd);
        return;
    }
    for (const QString &name : copies) {
        const QByteArray copyPath = QFile::encodeName(folder.filePath(name));
        const int fd = ::open(copyPath.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        struct stat copy = {};
        if (fd < 0)
            continue;
        if (::fstat(fd, &copy) != 0 || !S_ISREG(copy.st_mode) || sameFile(copy, logStat.st_dev, logStat.st_ino)) {
            ::close(fd);
            continue;
        }
        bool settled = false;
        {
            // Granted only while no other program has it open: nobody writes to it meanwhile.
            const WriteLease unused(fd);
            const std::optional<QByteArray> held = unused.held() ? wholeFile(fd) : std::nullopt;
            const std::optional<QByteArray> log = held ? wholeFile(logFd) : std::nullopt;
            if (log) {
                const QByteArray missing = linesMissingFrom(*log, *held);
                settled = writeAll(logFd, missing);
                if (!missing.isEmpty())
                    TandrelLog::line(QStringLiteral("%1 line(s) only a copy of %2 held were added to it")
                            .arg(missing.count('\n'))
                            .arg(url));
            }
            if (settled)
                ::unlink(copyPath.constData());
        }
        ::close(fd);
    }
    ::close(logFd);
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
    keepLinesReachable();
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
        keepLinesReachable();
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
    keepLinesReachable();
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
// whole beside it and swapped in for it: a reader, or an end at any moment,
// finds the old file or the new one, every line whole. The move is dropped,
// the stop staying where it was written and every line kept, whenever another
// writer could lose lines by it: the log replaced or grown since it was read,
// open for writing elsewhere (the lease), or locked. The reason is logged.
bool EventWriter::moveStopToEnd(const QByteArray &line)
{
    const auto keepInPlace = [this](const QString &why) {
        TandrelLog::line(QStringLiteral("the stop line stays where it was written in ") + m_url + QStringLiteral(": ")
            + why + QStringLiteral("; no line was taken out of it"));
        return false;
    };
    const QByteArray path = QFile::encodeName(m_url);
    // Why the name may not be swapped now, or nothing.
    const auto notOurs = [&](off_t size) -> std::optional<QString> {
        struct stat named = {};
        struct stat own = {};
        if (::lstat(path.constData(), &named) != 0 || !sameFile(named, m_device, m_inode))
            return QStringLiteral("its name leads elsewhere now (a link, another file or a moved folder)");
        if (::fstat(m_fd, &own) != 0 || own.st_nlink != 1)
            return QStringLiteral("it has another name too (a hard link)");
        if (own.st_size != size)
            return QStringLiteral("another program wrote to it");
        return std::nullopt;
    };
    if (m_stopOffset < 0)
        return false;
    const MoveLock lock(m_fd);
    if (lock.heldByAnother())
        return keepInPlace(QStringLiteral("another program holds its lock"));
    const WriteLease lease(m_fd);
    if (!lease.held()) {
        return keepInPlace(lease.error() == EAGAIN
                ? QStringLiteral("another program has it open")
                : QStringLiteral("whether another program writes to it cannot be told (") + reasonOf(lease.error())
                    + QLatin1Char(')'));
    }
    const off_t end = ::lseek(m_fd, 0, SEEK_END);
    const qint64 after = m_stopOffset + m_stopLine.size();
    if (end < after)
        return keepInPlace(QStringLiteral("it is shorter than where the stop line was written"));
    QByteArray file(end, Qt::Uninitialized);
    if (::pread(m_fd, file.data(), size_t(file.size()), 0) != ssize_t(file.size())
        || file.mid(m_stopOffset, m_stopLine.size()) != m_stopLine)
        return keepInPlace(QStringLiteral("it changed under the stop line"));
    if (const auto why = notOurs(end))
        return keepInPlace(*why);
    QByteArray tail = file.mid(after);
    if (!tail.isEmpty() && !tail.endsWith('\n'))
        tail += '\n';
    QByteArray moving;
    int error = EEXIST;
    for (int attempt = 0; attempt < 16 && error == EEXIST; ++attempt) {
        moving = QFile::encodeName(QFileInfo(m_url).dir().filePath(movingPrefix(m_url)
            + QString::number(QRandomGenerator::system()->generate64(), 36)));
        error = writeNewFile(moving, file.left(m_stopOffset) + tail + line);
    }
    if (error) {
        return keepInPlace(error == ENOSPC || error == EDQUOT
                ? QStringLiteral("no room for a copy of it")
                : QStringLiteral("its copy could not be written (") + reasonOf(error) + QLatin1Char(')'));
    }
    const int fd = ::open(moving.constData(), O_RDWR | O_APPEND | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        error = errno;
        ::unlink(moving.constData());
        return keepInPlace(QStringLiteral("its copy could not be opened (") + reasonOf(error) + QLatin1Char(')'));
    }
    struct stat copy = {};
    ::fstat(fd, &copy);
    const auto dropCopy = [&](const QString &why) {
        ::close(fd);
        ::unlink(moving.constData());
        return keepInPlace(why);
    };
    {
        // Opened by another program now, the copy would be one more file to lose lines to.
        const WriteLease copyLease(fd);
        if (!copyLease.held())
            return dropCopy(QStringLiteral("its copy could not be leased (") + reasonOf(copyLease.error()) + QLatin1Char(')'));
        if (!lease.unbroken())
            return dropCopy(QStringLiteral("another program opened it"));
        if (const auto why = notOurs(end))
            return dropCopy(*why);
        // Swapped, not renamed over: the old file stays named until nothing can have opened it.
        if (::renameat2(AT_FDCWD, moving.constData(), AT_FDCWD, path.constData(), RENAME_EXCHANGE) != 0) {
            error = errno;
            return dropCopy(QStringLiteral("the copy could not take its place (") + reasonOf(error) + QLatin1Char(')'));
        }
        struct stat own = {};
        if (!lease.unbroken() || !copyLease.unbroken() || ::fstat(m_fd, &own) != 0 || own.st_size != end
            || own.st_nlink != 1) {
            // Someone opened one of them meanwhile: the old file goes back, with what it was given.
            if (::renameat2(AT_FDCWD, moving.constData(), AT_FDCWD, path.constData(), RENAME_EXCHANGE) != 0) {
                error = errno;
                ::close(fd);
                return keepInPlace(QStringLiteral("another program opened it during the move, and the log as it was is left at ")
                    + QFile::decodeName(moving) + QStringLiteral(" (") + reasonOf(error) + QLatin1Char(')'));
            }
            // Asked only now: an open of the name just before the swap back reached the copy too.
            if (copyLease.unbroken())
                return dropCopy(QStringLiteral("another program opened it during the move"));
            // That program may write to the copy once the lease is let go: the
            // copy stays until nobody has it open and then gives the log the
            // lines it alone holds (when the log is next opened or listed).
            ::close(fd);
            return keepInPlace(QStringLiteral("another program opened it during the move; the copy it may write to is kept at ")
                + QFile::decodeName(moving)
                + QStringLiteral(" until it is let go, and any line only it holds then goes to the log"));
        }
        ::unlink(moving.constData());
    }
    ::close(m_fd);
    m_fd = fd;
    m_device = copy.st_dev;
    m_inode = copy.st_ino;
    m_stopOffset += tail.size();
    m_stopLine = line;
    return true;
}

void EventWriter::keepLinesReachable()
{
    struct stat own = {};
    if (m_fd < 0 || ::fstat(m_fd, &own) != 0)
        return;
    if (own.st_nlink > 0) {
        m_namedSize = own.st_size;
        return;
    }
    const std::optional<QByteArray> held = wholeFile(m_fd);
    if (!held)
        return;
    // What the name leads to now: a file another program put there (through
    // a link too), else a new log.
    const QByteArray path = QFile::encodeName(m_url);
    bool created = false;
    int fd = ::open(path.constData(), O_RDWR | O_APPEND | O_CLOEXEC);
    if (fd < 0 && errno == ENOENT) {
        fd = ::open(path.constData(), O_RDWR | O_APPEND | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, S_IRUSR | S_IWUSR);
        created = fd >= 0;
    }
    struct stat opened = {};
    std::optional<QByteArray> there;
    if (fd >= 0 && (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode) || !(there = wholeFile(fd)))) {
        ::close(fd);
        fd = -1;
    }
    // Only what came since it was last seen named can be missing there (a
    // move copies, then deletes); a new log gets all of it.
    const QByteArray missing = fd < 0 ? QByteArray()
        : created                         ? *held
                                          : linesMissingFrom(*there, held->mid(std::min<off_t>(m_namedSize, held->size())));
    if (fd < 0 || !writeAll(fd, missing)) {
        if (fd >= 0)
            ::close(fd);
        if (!m_unreachableTold)
            TandrelLog::line(QStringLiteral("the log at ") + m_url
                + QStringLiteral(" lost its name and nothing could take its lines there; they go on into a file nobody can reach"));
        m_unreachableTold = true;
        return;
    }
    if (created && LibraryPrivacy::isInsideLibrary(m_url))
        ::fchmod(fd, S_IRUSR | S_IWUSR);
    TandrelLog::line(QStringLiteral("the log at ") + m_url
        + QStringLiteral(" lost its name (moved to another disk, deleted or replaced); %1 of its lines went to %2, and later lines follow")
              .arg(missing.count('\n'))
              .arg(created ? QStringLiteral("a new log there") : QStringLiteral("what the name leads to now")));
    ::close(m_fd);
    m_fd = fd;
    m_unreachableTold = false;
    m_device = opened.st_dev;
    m_inode = opened.st_ino;
    m_namedSize = ::lseek(m_fd, 0, SEEK_END);
    if (m_stopOffset < 0)
        return;
    // The stop it kept (or was given now) stays where it is; one it lacks is written now.
    const std::optional<QByteArray> file = wholeFile(m_fd);
    qint64 at = file ? file->lastIndexOf(m_stopLine) : -1;
    if (at > 0 && file->at(at - 1) != '\n')
        at = -1;
    if (at >= 0) {
        m_stopOffset = at;
        return;
    }
    off_t offset = -1;
    if (writeAll(m_fd, m_latestStopLine, &offset) && offset >= 0) {
        m_stopLine = m_latestStopLine;
        m_stopOffset = offset;
    } else {
        m_stopOffset = -1;
    }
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
        settleLeftoverCopies(m_url);
    });
}
