#include "Browser/CompanionSocketLoop.h"

#include "Browser/CompanionFrameFootprint.h"

#include "Browser/CompanionAnswerFrame.h"
#include "Browser/CompanionFraming.h"
#include "Platform/ProcessHeap.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::uint64_t kListenKey = std::numeric_limits<std::uint64_t>::max();
constexpr std::uint64_t kWakeKey = kListenKey - 1;
// Frames at least this large leave the heap to be trimmed once memory is free again.
constexpr std::int64_t kLargeFrame = 1024 * 1024;
// Frames answered at once are read back to back up to this many; then the other
// connections get their turn and epoll reports the rest again.
constexpr int kInlineAnswersPerWake = 16;
// A frame's body is read, and charged, in steps of at most this many bytes.
constexpr qsizetype kReadStep = 256 * 1024;
// After writing answers the thread polls its descriptors without sleeping for
// this long: a peer that sends frame after frame (the browser's host relaying a
// page's events) sends its next one within a few tens of microseconds, and a
// wake-up from sleep costs about as much as handling the frame itself. Short
// and only after answers, so an idle link costs no processor time.
constexpr auto kPollAfterAnswers = std::chrono::microseconds(100);

// The peer's user, or nothing when the system cannot say.
std::optional<uid_t> peerUser(int fd)
{
    ucred credentials {};
    socklen_t length = sizeof credentials;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0)
        return std::nullopt;
    return credentials.uid;
}

QByteArray refusalAnswer(const QString &why)
{
    BrowserCompanionResponse response;
    response.accepted = false;
    response.message = why;
    return CompanionAnswerFrame::encode(response);
}

bool wouldBlock(int error)
{
    return error == EAGAIN || error == EWOULDBLOCK;
}

// Takes the queued connection ids and visits, in order, each connection that
// is still open; a visit may queue ids again.
template <typename Connections, typename Visit>
void visitEachStillOpen(std::deque<std::uint64_t> &queue, Connections &connections, Visit visit)
{
    std::deque<std::uint64_t> taken;
    taken.swap(queue);
    for (const std::uint64_t id : taken) {
        const auto found = connections.find(id);
        if (found != connections.end())
            visit(*found->second);
    }
}

} // namespace

struct CompanionSocketLoop::Connection
{
    enum class Phase { header, waitingForMemory, body, processing, writing };

    BrowserConnectionRegistry::ConnectionToken token;
    Phase phase = Phase::header;
    std::uint32_t watched = 0;
    bool hungUp = false;
    char header[4] = {};
    std::size_t headerFilled = 0;
    // Bytes received past the frame being read, from `readAheadAt` on.
    QByteArray readAhead;
    qsizetype readAheadAt = 0;
    std::uint32_t length = 0;
    // Grows as the body arrives: a frame that stalls holds only what it sent.
    QByteArray body;
    qsizetype bodyFilled = 0;
    std::int64_t finalCharge = 0;
    std::optional<FrameToken> frameToken;
    QByteArray output;
    qsizetype outputSent = 0;
    Clock::time_point lastProgress = Clock::now();
    // Set when the answer being written is the last: the stream cannot go on.
    bool closeAfterAnswer = false;

    int fd() const { return token.fileDescriptor; }
    qsizetype readAheadLeft() const { return readAhead.size() - readAheadAt; }
    // Takes up to `count` bytes of the read-ahead into `target`; how many it took.
    qsizetype takeReadAhead(char *target, qsizetype count)
    {
        const qsizetype taken = std::min(count, readAheadLeft());
        std::memcpy(target, readAhead.constData() + readAheadAt, static_cast<std::size_t>(taken));
        readAheadAt += taken;
        if (readAheadLeft() == 0) {
            readAhead = QByteArray();
            readAheadAt = 0;
        }
        return taken;
    }
    bool midFrame() const
    {
        return (phase == Phase::header && headerFilled > 0) || phase == Phase::body
            || phase == Phase::writing;
    }
};

CompanionSocketLoop::CompanionSocketLoop(
    int listenSocket, BrowserConnectionRegistry &registry, Limits limits, Callbacks callbacks)
    : m_listenSocket(listenSocket)
    , m_registry(registry)
    , m_limits(limits)
    , m_callbacks(std::move(callbacks))
    , m_budget(limits.memoryBudget,
          limits.memoryBudget - CompanionFrameFootprint::largestChargeWithin(limits.memoryBudget),
          CompanionFrameFootprint::chargeOf(
              kSmallFrameLength, CompanionFrameFootprint::largestChargeWithin(limits.memoryBudget)))
{
}

CompanionSocketLoop::~CompanionSocketLoop()
{
    stop();
    // Closed only now: a worker may still complete() after stop().
    for (const int fd : { m_epoll, m_wake }) {
        if (fd >= 0)
            ::close(fd);
    }
}

bool CompanionSocketLoop::start()
{
    m_epoll = ::epoll_create1(EPOLL_CLOEXEC);
    m_wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (m_epoll < 0 || m_wake < 0)
        return false;
    epoll_event listen {};
    listen.events = EPOLLIN;
    listen.data.u64 = kListenKey;
    epoll_event wake {};
    wake.events = EPOLLIN;
    wake.data.u64 = kWakeKey;
    if (::epoll_ctl(m_epoll, EPOLL_CTL_ADD, m_listenSocket, &listen) != 0
        || ::epoll_ctl(m_epoll, EPOLL_CTL_ADD, m_wake, &wake) != 0)
        return false;
    m_thread = std::thread([this] { run(); });
    pthread_setname_np(m_thread.native_handle(), "companion-io");
    return true;
}

void CompanionSocketLoop::stop(std::optional<std::chrono::milliseconds> within)
{
    m_stopping = true;
    if (m_wake >= 0) {
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t ignored = ::write(m_wake, &one, sizeof one);
    }
    if (m_thread.joinable())
        m_thread.join();
    // Peers still in the listener's queue are open connections too: they hear
    // it as well. Once: the listener is closed after the first stop.
    if (m_epoll >= 0 && !std::exchange(m_queueTold, true))
        acceptAll();
    std::vector<std::uint64_t> open;
    for (const auto &[id, connection] : m_connections)
        open.push_back(id);
    for (const std::uint64_t id : open) {
        if (const auto found = m_connections.find(id); found != m_connections.end())
            tellQuitting(*found->second);
    }
    finishQuitting(Clock::now() + std::min(within.value_or(m_limits.stallTimeout), m_limits.stallTimeout));
}

void CompanionSocketLoop::finishQuitting(Clock::time_point giveUpAt)
{
    // Every peer still taking its answers gets them whole, then the quitting
    // words; one that takes nothing for the stall limit, or past `giveUpAt`, is
    // closed with a log line. All are written side by side.
    while (!m_connections.empty()) {
        std::vector<pollfd> fds;
        std::vector<std::uint64_t> ids;
        auto wakeAt = giveUpAt;
        for (const auto &[id, connection] : m_connections) {
            fds.push_back({ connection->fd(), POLLOUT, 0 });
            ids.push_back(id);
            wakeAt = std::min(wakeAt, connection->lastProgress + m_limits.stallTimeout);
        }
        const auto now = Clock::now();
        if (now < wakeAt) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(wakeAt - now).count();
            const int ready = ::poll(fds.data(), fds.size(), static_cast<int>(std::max<std::int64_t>(1, left)));
            if (ready < 0 && errno != EINTR)
                giveUpAt = now;
        }
        for (std::size_t i = 0; i < fds.size(); ++i) {
            const auto found = m_connections.find(ids[i]);
            if (found == m_connections.end())
                continue;
            Connection &connection = *found->second;
            if (fds[i].revents != 0 && flush(connection) == FlushResult::closed)
                continue;
            const auto at = Clock::now();
            if (at >= giveUpAt || at - connection.lastProgress >= m_limits.stallTimeout) {
                ended(QStringLiteral("its peer took nothing of its answers for %1 while Tandrel was quitting "
                                     "(%2 of %3 bytes taken)")
                          .arg(CompanionFraming::secondsText(
                              std::chrono::duration_cast<std::chrono::milliseconds>(at - connection.lastProgress)
                                  .count()))
                          .arg(connection.outputSent)
                          .arg(connection.output.size()));
                close(connection);
            }
        }
    }
}

void CompanionSocketLoop::tellQuitting(Connection &connection)
{
    using Phase = Connection::Phase;
    QString underWay = QStringLiteral("no frame under way");
    if (connection.phase == Phase::header && connection.headerFilled > 0)
        underWay = QStringLiteral("%1 of a header's 4 bytes read").arg(connection.headerFilled);
    else if (connection.phase == Phase::body || connection.phase == Phase::waitingForMemory)
        underWay = QStringLiteral("a frame of %1 bytes being read, %2 came")
                       .arg(connection.length)
                       .arg(connection.bodyFilled);
    else if (connection.phase == Phase::processing)
        underWay = QStringLiteral("a frame being processed, its answer not written");
    else if (connection.phase == Phase::writing)
        underWay = QStringLiteral("an answer being written, %1 of %2 bytes taken")
                       .arg(connection.outputSent)
                       .arg(connection.output.size());
    ended(CompanionFraming::quittingRefusal() + QStringLiteral(" (") + underWay + QLatin1Char(')'));
    // The answer being written goes first: the peer's answers keep their order.
    QByteArray answer = refusalAnswer(CompanionFraming::quittingRefusal());
    if (connection.phase == Phase::writing) {
        connection.output += answer;
    } else {
        connection.output = std::move(answer);
        connection.outputSent = 0;
        connection.phase = Phase::writing;
        connection.lastProgress = Clock::now();
    }
    connection.closeAfterAnswer = true;
    // What the socket takes now; the rest as the peer reads, up to the stall limit.
    flush(connection);
}

void CompanionSocketLoop::complete(std::uint64_t connection, QByteArray answer)
{
    {
        std::lock_guard guard(m_completionsLock);
        m_completions.push_back({ connection, std::move(answer) });
    }
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t ignored = ::write(m_wake, &one, sizeof one);
}

int CompanionSocketLoop::waitTimeoutMs() const
{
    // Memory given back while waiting frames were resumed: they try again at once.
    if (m_memoryFreed && !m_waitingForMemory.empty())
        return 0;
    for (const auto &[key, connection] : m_connections) {
        if (connection->midFrame()) {
            const auto step = std::max<std::int64_t>(10, m_limits.stallTimeout.count() / 4);
            return static_cast<int>(std::min<std::int64_t>(step, 1000));
        }
    }
    return -1;
}

void CompanionSocketLoop::run()
{
    std::vector<epoll_event> events(256);
    auto pollUntil = Clock::time_point::min();
    while (!m_stopping) {
        const bool workLeft = !m_readyToRead.empty() || (m_memoryFreed && !m_waitingForMemory.empty());
        const bool polling = !workLeft && Clock::now() < pollUntil;
        const int ready = ::epoll_wait(m_epoll, events.data(), static_cast<int>(events.size()),
            polling || workLeft ? 0 : waitTimeoutMs());
        if (ready < 0 && errno != EINTR)
            return;
        if (ready <= 0 && polling)
            continue;
        for (int i = 0; i < std::max(ready, 0) && !m_stopping; ++i) {
            const std::uint64_t key = events[i].data.u64;
            if (key == kListenKey) {
                acceptAll();
            } else if (key == kWakeKey) {
                std::uint64_t count = 0;
                [[maybe_unused]] const ssize_t ignored = ::read(m_wake, &count, sizeof count);
                deliverCompletions();
            } else if (const auto found = m_connections.find(key); found != m_connections.end()) {
                handleEvents(*found->second, events[i].events);
            }
        }
        if (!m_stopping) {
            resumeReadyConnections();
            closeStalled();
            resumeWaitingReaders();
        }
        if (std::exchange(m_answered, false)) {
            if (m_callbacks.answersWritten)
                m_callbacks.answersWritten();
            pollUntil = Clock::now() + kPollAfterAnswers;
        }
    }
}

void CompanionSocketLoop::acceptAll()
{
    for (;;) {
        const auto attempt = m_registry.beginAcceptAttempt();
        int fd;
        do {
            fd = ::accept4(m_listenSocket, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        } while (fd < 0 && errno == EINTR);
        const auto user = fd >= 0 ? peerUser(fd) : std::nullopt;
        if (fd < 0 || user != ::geteuid()) {
            // A peer of another user is closed unheard, and the log says so.
            const bool drained = fd < 0;
            if (fd >= 0) {
                ended(user ? QStringLiteral("its peer belongs to another user (uid %1): closed unheard").arg(*user)
                           : QStringLiteral("the system could not say whose its peer is: closed unheard"));
                ::close(fd);
            }
            m_registry.cancelAcceptAttempt(attempt);
            if (drained)
                return;
            continue;
        }
        const auto token = m_registry.completeAccepted(attempt, fd);
        if (!token) {
            ::close(fd);
            continue;
        }
        auto connection = std::make_unique<Connection>();
        connection->token = *token;
        Connection &added = *connection;
        m_connections.emplace(token->id, std::move(connection));
        epoll_event event {};
        event.events = EPOLLIN;
        event.data.u64 = token->id;
        ::epoll_ctl(m_epoll, EPOLL_CTL_ADD, fd, &event);
        added.watched = EPOLLIN;
        if (!m_stopping)
            m_callbacks.connectionsChanged(true);
    }
}

void CompanionSocketLoop::watch(Connection &connection, std::uint32_t events)
{
    if (connection.hungUp || connection.watched == events)
        return;
    epoll_event event {};
    event.events = events;
    event.data.u64 = connection.token.id;
    ::epoll_ctl(m_epoll, EPOLL_CTL_MOD, connection.fd(), &event);
    connection.watched = events;
}

void CompanionSocketLoop::handleEvents(Connection &connection, std::uint32_t events)
{
    using Phase = Connection::Phase;
    const bool readable = (events & (EPOLLIN | EPOLLHUP | EPOLLERR)) != 0;
    if (connection.phase == Phase::writing && (events & (EPOLLOUT | EPOLLHUP | EPOLLERR))) {
        // A peer that hung up is not watched any more, and frames already read
        // ahead are not reported again: both are read on at once.
        if (flush(connection) == FlushResult::sent && (connection.hungUp || connection.readAheadLeft() > 0))
            readAvailable(connection);
        return;
    }
    if ((connection.phase == Phase::header || connection.phase == Phase::body) && readable) {
        readAvailable(connection);
        return;
    }
    if (events & (EPOLLHUP | EPOLLERR)) {
        // Waiting for memory or an answer: stop watching a peer that is gone (a
        // hung-up socket is reported again and again); what it sent is still read.
        ::epoll_ctl(m_epoll, EPOLL_CTL_DEL, connection.fd(), nullptr);
        connection.hungUp = true;
    }
}

void CompanionSocketLoop::readAvailable(Connection &connection)
{
    using Phase = Connection::Phase;
    int answeredAtOnce = 0;
    // Set once a read returned less than it asked for: the socket holds nothing
    // more until epoll reports it, so reading it again would only fail.
    bool drained = false;
    while (connection.phase == Phase::header || connection.phase == Phase::body) {
        if (connection.phase == Phase::header) {
            if (connection.readAheadLeft() == 0) {
                if (drained && !connection.hungUp)
                    return;
                if (!fillReadAhead(connection, drained))
                    return;
            }
            connection.headerFilled += static_cast<std::size_t>(
                connection.takeReadAhead(connection.header + connection.headerFilled,
                    static_cast<qsizetype>(sizeof connection.header - connection.headerFilled)));
            if (connection.headerFilled < sizeof connection.header)
                continue;
            const auto admissible = CompanionFraming::admissibleLength(connection.header);
            if (!admissible) {
                // The peer hears why before the connection ends.
                const QString why = CompanionFraming::refusalOf(CompanionFraming::lengthOf(connection.header));
                ended(why);
                connection.closeAfterAnswer = true;
                startAnswer(connection, refusalAnswer(why));
                flush(connection);
                return;
            }
            startBody(connection, *admissible);
            continue;
        }
        const qsizetype step = nextReadStep(connection);
        if (step == 0) {
            waitForMemory(connection);
            return;
        }
        makeRoom(connection, connection.bodyFilled + step);
        char *target = connection.body.data() + connection.bodyFilled;
        if (connection.readAheadLeft() > 0) {
            connection.bodyFilled += connection.takeReadAhead(target, step);
        } else {
            // The rest of a body is read straight into it, never past its end.
            if (drained && !connection.hungUp)
                return;
            const ssize_t n = ::read(connection.fd(), target, static_cast<std::size_t>(step));
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0 && wouldBlock(errno))
                return;
            if (n <= 0) {
                peerEnded(connection, n < 0 ? errno : 0);
                return;
            }
            drained = n < step;
            connection.lastProgress = Clock::now();
            connection.bodyFilled += n;
        }
        m_budget.charge(
            connection.token.id, chargeFor(connection, connection.bodyFilled), connection.finalCharge);
        if (connection.bodyFilled < connection.length)
            continue;
        if (!frameComplete(connection))
            return;
        // A peer that hung up is not watched any more: what it left is read to the end.
        if (!connection.hungUp && ++answeredAtOnce == kInlineAnswersPerWake) {
            // The other connections get their turn; epoll reports what the socket
            // holds, but not what was read ahead.
            if (connection.readAheadLeft() > 0)
                m_readyToRead.push_back(connection.token.id);
            return;
        }
    }
}

bool CompanionSocketLoop::fillReadAhead(Connection &connection, bool &drained)
{
    QByteArray &buffer = connection.readAhead;
    buffer.resize(kReadAhead);
    for (;;) {
        const ssize_t n = ::read(connection.fd(), buffer.data(), static_cast<std::size_t>(kReadAhead));
        if (n < 0 && errno == EINTR)
            continue;
        if (n > 0) {
            buffer.resize(n);
            connection.readAheadAt = 0;
            drained = n < kReadAhead;
            connection.lastProgress = Clock::now();
            return true;
        }
        const int error = n < 0 ? errno : 0;
        buffer = QByteArray();
        if (n < 0 && wouldBlock(error))
            return false;
        peerEnded(connection, error);
        return false;
    }
}

bool CompanionSocketLoop::frameComplete(Connection &connection)
{
    connection.phase = Connection::Phase::processing;
    connection.headerFilled = 0;
    connection.bodyFilled = 0;
    auto token = std::exchange(connection.frameToken, std::nullopt);
    auto answer = m_callbacks.frameRead(
        connection.token.id, std::exchange(connection.body, QByteArray()), std::move(token));
    if (!answer) {
        // Nothing more is read until the answer is written, which keeps answers in order.
        watch(connection, 0);
        return false;
    }
    release(connection);
    startAnswer(connection, std::move(*answer));
    return flush(connection) == FlushResult::sent;
}

void CompanionSocketLoop::waitForMemory(Connection &connection)
{
    // Resumed when memory is given back.
    connection.phase = Connection::Phase::waitingForMemory;
    m_waitingForMemory.push_back(connection.token.id);
    watch(connection, 0);
}

void CompanionSocketLoop::resumeReadyConnections()
{
    visitEachStillOpen(m_readyToRead, m_connections, [this](Connection &connection) {
        // A connection that is busy with a frame reads on once that frame is answered.
        if (connection.phase == Connection::Phase::header || connection.phase == Connection::Phase::body)
            readAvailable(connection);
    });
}

void CompanionSocketLoop::startBody(Connection &connection, std::uint32_t length)
{
    connection.length = length;
    connection.frameToken = m_callbacks.frameStarted();
    // Any frame fits alone: no charge goes past what one frame may hold. The
    // processor refuses a frame that would cost more than this same charge.
    connection.finalCharge = CompanionFrameFootprint::chargeOf(
        length, CompanionFrameFootprint::largestChargeWithin(m_limits.memoryBudget));
    if (length >= kLargeFrame)
        m_largeFrameSinceTrim = true;
    connection.body = QByteArray();
    connection.bodyFilled = 0;
    connection.phase = Connection::Phase::body;
    connection.lastProgress = Clock::now();
}

std::int64_t CompanionSocketLoop::chargeFor(const Connection &connection, qsizetype filled) const
{
    // Bytes buffered while the frame is read; what its processing needs once it is whole.
    if (filled >= static_cast<qsizetype>(connection.length))
        return connection.finalCharge;
    return std::min<std::int64_t>(filled, connection.finalCharge);
}

qsizetype CompanionSocketLoop::nextReadStep(const Connection &connection) const
{
    const qsizetype step
        = std::min<qsizetype>(static_cast<qsizetype>(connection.length) - connection.bodyFilled, kReadStep);
    const bool fits = m_budget.mayCharge(
        connection.token.id, chargeFor(connection, connection.bodyFilled + step), connection.finalCharge);
    return fits ? step : 0;
}

void CompanionSocketLoop::makeRoom(Connection &connection, qsizetype size)
{
    QByteArray &body = connection.body;
    if (body.capacity() < size) {
        // Doubling keeps large frames from being copied step by step.
        const qsizetype doubled = std::max<qsizetype>(size, 2 * body.capacity());
        body.reserve(std::min<qsizetype>(doubled, static_cast<qsizetype>(connection.length)));
    }
    if (body.size() < size)
        body.resize(size);
}

void CompanionSocketLoop::release(Connection &connection)
{
    if (m_budget.release(connection.token.id))
        m_memoryFreed = true;
    if (m_budget.inUse() == 0 && m_largeFrameSinceTrim) {
        // Large frames leave freed pages in the heap; give them back.
        m_largeFrameSinceTrim = false;
        ProcessHeap::releaseFreePages();
    }
}

void CompanionSocketLoop::deliverCompletions()
{
    std::vector<Completion> completions;
    {
        std::lock_guard guard(m_completionsLock);
        completions.swap(m_completions);
    }
    for (Completion &completion : completions) {
        const auto found = m_connections.find(completion.connection);
        if (found == m_connections.end())
            continue;
        Connection &connection = *found->second;
        release(connection);
        startAnswer(connection, std::move(completion.answer));
        // Not watched any more: read what the peer left before it went, and the
        // frames it sent ahead.
        if (flush(connection) == FlushResult::sent && (connection.hungUp || connection.readAheadLeft() > 0))
            readAvailable(connection);
    }
}

void CompanionSocketLoop::startAnswer(Connection &connection, QByteArray answer)
{
    connection.output = std::move(answer);
    connection.outputSent = 0;
    connection.phase = Connection::Phase::writing;
    connection.lastProgress = Clock::now();
}

CompanionSocketLoop::FlushResult CompanionSocketLoop::flush(Connection &connection)
{
    while (connection.outputSent < connection.output.size()) {
        // MSG_NOSIGNAL: a peer that went away fails this write instead of ending the process.
        const ssize_t n = ::send(connection.fd(), connection.output.constData() + connection.outputSent,
            static_cast<std::size_t>(connection.output.size() - connection.outputSent), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && wouldBlock(errno) && !connection.hungUp) {
            watch(connection, EPOLLOUT);
            return FlushResult::waiting;
        }
        if (n <= 0) {
            close(connection);
            return FlushResult::closed;
        }
        connection.outputSent += n;
        connection.lastProgress = Clock::now();
    }
    connection.output = QByteArray();
    connection.outputSent = 0;
    if (connection.closeAfterAnswer) {
        close(connection);
        return FlushResult::closed;
    }
    connection.phase = Connection::Phase::header;
    watch(connection, EPOLLIN);
    m_answered = true;
    return FlushResult::sent;
}

void CompanionSocketLoop::resumeWaitingReaders()
{
    // Only memory given back lets a waiting frame go on.
    if (!std::exchange(m_memoryFreed, false))
        return;
    // Every waiting frame that fits goes on, whatever its place: one that does
    // not fit holds up no other.
    visitEachStillOpen(m_waitingForMemory, m_connections, [this](Connection &connection) {
        if (connection.phase != Connection::Phase::waitingForMemory)
            return;
        if (nextReadStep(connection) == 0) {
            m_waitingForMemory.push_back(connection.token.id);
            return;
        }
        connection.phase = Connection::Phase::body;
        // The wait was the loop's, not the peer's.
        connection.lastProgress = Clock::now();
        watch(connection, EPOLLIN);
        readAvailable(connection);
    });
}

void CompanionSocketLoop::closeStalled()
{
    const auto now = Clock::now();
    std::vector<std::uint64_t> stalled;
    for (const auto &[key, connection] : m_connections) {
        if (connection->midFrame() && now - connection->lastProgress > m_limits.stallTimeout)
            stalled.push_back(key);
    }
    for (const std::uint64_t id : stalled) {
        const auto found = m_connections.find(id);
        if (found == m_connections.end())
            continue;
        Connection &connection = *found->second;
        if (connection.phase == Connection::Phase::writing) {
            // A peer that reads nothing would not read why either.
            ended(QStringLiteral("its peer read nothing of an answer for %1 (%2 of %3 bytes taken)")
                      .arg(CompanionFraming::secondsText(m_limits.stallTimeout.count()))
                      .arg(connection.outputSent)
                      .arg(connection.output.size()));
            close(connection);
        } else {
            refuseStalled(connection);
        }
    }
}

void CompanionSocketLoop::refuseStalled(Connection &connection)
{
    refuseUnfinished(connection,
        CompanionFraming::stallRefusalOf(connection.headerFilled, connection.length,
            connection.phase == Connection::Phase::body ? connection.bodyFilled : 0,
            m_limits.stallTimeout.count()));
}

void CompanionSocketLoop::peerEnded(Connection &connection, int error)
{
    using Phase = Connection::Phase;
    const bool unfinished
        = (connection.phase == Phase::header && connection.headerFilled > 0) || connection.phase == Phase::body;
    const QString broke = error != 0
        ? QStringLiteral(" (its side broke: %1)").arg(QString::fromLocal8Bit(std::strerror(error)))
        : QString();
    if (!unfinished) {
        // Ended between frames: the peer's own close, nothing of it lost. A
        // stream that broke is still said.
        if (error != 0)
            ended(QStringLiteral("its peer's stream ended between frames") + broke);
        close(connection);
        return;
    }
    // The peer may have shut only its sending side: it can still read why.
    refuseUnfinished(connection,
        CompanionFraming::cutShortRefusalOf(connection.headerFilled, connection.length,
            connection.phase == Phase::body ? connection.bodyFilled : 0),
        broke);
}

void CompanionSocketLoop::refuseUnfinished(Connection &connection, const QString &why, const QString &logged)
{
    ended(why + logged);
    // The frame is over: its admission ends and its memory goes back now.
    if (connection.frameToken)
        m_callbacks.frameLost(*std::exchange(connection.frameToken, std::nullopt));
    connection.body = QByteArray();
    connection.bodyFilled = 0;
    release(connection);
    connection.closeAfterAnswer = true;
    startAnswer(connection, refusalAnswer(why));
    // One try: the answer goes into the socket's buffer at once, or the peer
    // is not reading either.
    if (flush(connection) == FlushResult::waiting)
        close(connection);
}

void CompanionSocketLoop::ended(const QString &why)
{
    if (m_callbacks.connectionEnded)
        m_callbacks.connectionEnded(why);
}

void CompanionSocketLoop::close(Connection &connection)
{
    if (connection.frameToken)
        m_callbacks.frameLost(*std::exchange(connection.frameToken, std::nullopt));
    // A frame still being processed gives its charge back now: its answer will
    // find no connection.
    release(connection);
    if (!connection.hungUp)
        ::epoll_ctl(m_epoll, EPOLL_CTL_DEL, connection.fd(), nullptr);
    m_registry.unregister(connection.token);
    ::close(connection.fd());
    m_waitingForMemory.erase(
        std::remove(m_waitingForMemory.begin(), m_waitingForMemory.end(), connection.token.id),
        m_waitingForMemory.end());
    m_connections.erase(connection.token.id);
    if (!m_stopping)
        m_callbacks.connectionsChanged(false);
}
