#include "Browser/BrowserCompanionService.h"

#include "Browser/CompanionFraming.h"
#include "Browser/MonotonicClock.h"
#include "Session/TandrelError.h"
#include "Session/TandrelJson.h"
#include "Session/TandrelStorage.h"

#include <QDir>
#include <QFileInfo>
#include <QPromise>
#include <QThread>
#include <QTimer>

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

QString systemErrorText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

bool readExactly(int fd, char *buffer, std::size_t count)
{
    std::size_t filled = 0;
    while (filled < count) {
        const ssize_t n = ::read(fd, buffer + filled, count - filled);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        filled += static_cast<std::size_t>(n);
    }
    return true;
}

bool writeAll(int fd, const QByteArray &data)
{
    qsizetype written = 0;
    while (written < data.size()) {
        // MSG_NOSIGNAL: a peer that went away fails this write instead of ending the process.
        const ssize_t n = ::send(fd, data.constData() + written, static_cast<std::size_t>(data.size() - written),
                                 MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        written += n;
    }
    return true;
}

bool peerIsSameUser(int fd)
{
    ucred credentials {};
    socklen_t length = sizeof credentials;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0)
        return false;
    return credentials.uid == ::geteuid();
}

// Another live instance answers on the socket: its file must not be unlinked.
bool socketIsServed(const QByteArray &path)
{
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.constData(), static_cast<std::size_t>(path.size()) + 1);
    const int probe = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (probe < 0)
        return false;
    const bool served = ::connect(probe, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0;
    ::close(probe);
    return served;
}

// Runs fn on context's thread and waits for its value; gives up when stopping is
// set, so a worker never blocks a service that is being torn down.
template <typename T>
std::optional<T> callOnThreadOf(QObject *context, const std::atomic<bool> &stopping, std::function<T()> fn)
{
    if (QThread::currentThread() == context->thread())
        return fn();
    struct Shared
    {
        std::mutex lock;
        std::condition_variable ready;
        std::optional<T> value;
    };
    auto shared = std::make_shared<Shared>();
    QMetaObject::invokeMethod(
        context,
        [shared, fn] {
            T value = fn();
            std::lock_guard guard(shared->lock);
            shared->value = std::move(value);
            shared->ready.notify_all();
        },
        Qt::QueuedConnection);
    std::unique_lock guard(shared->lock);
    while (!shared->value) {
        if (stopping.load())
            return std::nullopt;
        shared->ready.wait_for(guard, std::chrono::milliseconds(50));
    }
    return shared->value;
}

} // namespace

BrowserCompanionService &BrowserCompanionService::shared()
{
    // Lives until the process ends: connection threads may still be blocked in reads then.
    static auto *instance = new BrowserCompanionService(defaultSocketPath());
    return *instance;
}

QString BrowserCompanionService::defaultSocketPath()
{
    return QDir(TandrelStorage::defaultRootIgnoringOverride())
        .filePath(QStringLiteral("run/browser-companion.sock"));
}

BrowserCompanionService::BrowserCompanionService(QString socketPath, QObject *parent)
    : QObject(parent), m_socketPath(std::move(socketPath))
{
}

BrowserCompanionService::~BrowserCompanionService()
{
    m_stopping = true;
    if (m_wakePipe[1] >= 0) {
        const char byte = 1;
        [[maybe_unused]] const ssize_t ignored = ::write(m_wakePipe[1], &byte, 1);
    }
    if (m_acceptThread.joinable())
        m_acceptThread.join();
    for (const int fd : m_connectionRegistry.allDescriptors())
        ::shutdown(fd, SHUT_RDWR);
    {
        std::lock_guard guard(m_connectionThreadsLock);
        for (auto &connection : m_connectionThreads) {
            if (connection.thread.joinable())
                connection.thread.join();
        }
        m_connectionThreads.clear();
    }
    if (m_listenSocket >= 0)
        ::close(m_listenSocket);
    for (const int fd : m_wakePipe) {
        if (fd >= 0)
            ::close(fd);
    }
}

void BrowserCompanionService::setState(const BrowserCompanionConnectionState &state)
{
    if (m_state == state)
        return;
    m_state = state;
    Q_EMIT stateChanged();
}

void BrowserCompanionService::fail(const QString &text)
{
    setState(BrowserCompanionConnectionState::failed(text));
}

void BrowserCompanionService::start()
{
    if (m_state.kind == BrowserCompanionConnectionState::Kind::connected
        || m_state.kind == BrowserCompanionConnectionState::Kind::listening)
        return;

    const QString folder = QFileInfo(m_socketPath).absolutePath();
    if (!QDir().mkpath(folder)) {
        fail(QStringLiteral("Failed to create socket directory: ") + systemErrorText(errno));
        return;
    }
    // The run folder is ours alone: no other user may reach the socket.
    ::chmod(QFile::encodeName(folder).constData(), 0700);

    const QByteArray path = QFile::encodeName(m_socketPath);
    sockaddr_un address {};
    if (static_cast<std::size_t>(path.size()) + 1 > sizeof address.sun_path) {
        fail(QStringLiteral("Socket path is too long for AF_UNIX: ") + m_socketPath);
        return;
    }
    if (socketIsServed(path)) {
        fail(QStringLiteral("bind() failed: ") + systemErrorText(EADDRINUSE));
        return;
    }
    ::unlink(path.constData());

    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        fail(QStringLiteral("socket() failed: ") + systemErrorText(errno));
        return;
    }
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.constData(), static_cast<std::size_t>(path.size()) + 1);
    const mode_t previousMask = ::umask(0177);
    const int bound = ::bind(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address);
    const int bindError = errno;
    ::umask(previousMask);
    if (bound != 0) {
        ::close(fd);
        fail(QStringLiteral("bind() failed: ") + systemErrorText(bindError));
        return;
    }
    if (::listen(fd, 4) != 0) {
        const int listenError = errno;
        ::close(fd);
        fail(QStringLiteral("listen() failed: ") + systemErrorText(listenError));
        return;
    }
    ::chmod(path.constData(), 0600);

    if (m_wakePipe[0] < 0 && ::pipe2(m_wakePipe, O_CLOEXEC) != 0) {
        ::close(fd);
        fail(QStringLiteral("socket() failed: ") + systemErrorText(errno));
        return;
    }
    m_listenSocket = fd;
    setState(BrowserCompanionConnectionState::listening());
    m_acceptThread = std::thread([this, fd, wake = m_wakePipe[0]] { acceptLoop(fd, wake); });
    pthread_setname_np(m_acceptThread.native_handle(), "companion-listen");
}

void BrowserCompanionService::acceptLoop(int listenFd, int wakeFd)
{
    while (!m_stopping) {
        pollfd fds[2] = { { listenFd, POLLIN, 0 }, { wakeFd, POLLIN, 0 } };
        const int ready = ::poll(fds, 2, -1);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready < 0 || (fds[1].revents & POLLIN) || m_stopping)
            return;
        if (fds[0].revents & POLLIN)
            acceptConnection(listenFd);
        reapFinishedConnections();
    }
}

void BrowserCompanionService::acceptConnection(int listenFd)
{
    const auto attempt = m_connectionRegistry.beginAcceptAttempt();
    int fd;
    do {
        fd = ::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0 || !peerIsSameUser(fd)) {
        // A peer of another user is closed unheard.
        if (fd >= 0)
            ::close(fd);
        m_connectionRegistry.cancelAcceptAttempt(attempt);
        return;
    }
    const auto token = m_connectionRegistry.completeAccepted(attempt, fd);
    if (!token) {
        ::close(fd);
        return;
    }
    QMetaObject::invokeMethod(
        this, [this] { setState(BrowserCompanionConnectionState::connected()); }, Qt::QueuedConnection);

    auto done = std::make_shared<std::atomic<bool>>(false);
    std::lock_guard guard(m_connectionThreadsLock);
    m_connectionThreads.push_back({ std::thread([this, fd, token = *token, done] {
                                        serveConnection(fd);
                                        m_connectionRegistry.unregister(token);
                                        ::close(fd);
                                        markListeningIfNoHealthyConnection();
                                        *done = true;
                                    }),
                                    done });
    pthread_setname_np(m_connectionThreads.back().thread.native_handle(), "companion-conn");
}

void BrowserCompanionService::reapFinishedConnections()
{
    std::lock_guard guard(m_connectionThreadsLock);
    for (auto it = m_connectionThreads.begin(); it != m_connectionThreads.end();) {
        if (*it->done) {
            it->thread.join();
            it = m_connectionThreads.erase(it);
        } else {
            ++it;
        }
    }
}

void BrowserCompanionService::markListeningIfNoHealthyConnection()
{
    std::int64_t healthy;
    {
        std::lock_guard guard(m_connectionRegistry.lock());
        healthy = m_connectionRegistry.snapshotLocked().healthyConnectionCount;
    }
    if (m_stopping)
        return;
    QMetaObject::invokeMethod(
        this,
        [this, healthy] {
            if (healthy == 0 && m_state.isConnected())
                setState(BrowserCompanionConnectionState::listening());
        },
        Qt::QueuedConnection);
}

void BrowserCompanionService::serveConnection(int fd)
{
    for (;;) {
        char header[4];
        if (!readExactly(fd, header, sizeof header))
            return;
        const auto admissible = CompanionFraming::admissibleLength(header);
        if (!admissible)
            return;
        const std::uint32_t length = *admissible;
        const auto token = m_evidenceAdmission.admitFrame(MonotonicClock::uptimeSeconds());
        publishAdmissionSnapshotAsync(token ? std::optional(QDateTime::currentDateTimeUtc()) : std::nullopt);

        QByteArray body(static_cast<qsizetype>(length), Qt::Uninitialized);
        if (!readExactly(fd, body.data(), length)) {
            if (token) {
                m_evidenceAdmission.finishFrame(*token, MonotonicClock::uptimeSeconds());
                publishAdmissionSnapshotAsync(QDateTime::currentDateTimeUtc());
            }
            return;
        }
        const QByteArray answer = processFrame(body, token);
        if (!writeAll(fd, CompanionFraming::frame(answer)))
            return;
    }
}

BrowserCompanionService::ProviderValues BrowserCompanionService::readProvidersOnMain()
{
    const auto values = callOnThreadOf<ProviderValues>(this, m_stopping, [this] {
        ProviderValues values;
        std::tie(values.session, values.captureActive) = m_sessionProvider();
        values.privacyMaskActive = m_recordingStateProvider();
        return values;
    });
    return values.value_or(ProviderValues {});
}

QByteArray BrowserCompanionService::processFrame(const QByteArray &body,
                                                 const std::optional<BrowserEvidenceAdmission::FrameToken> &token)
{
    const ProviderValues providers = readProvidersOnMain();
    const BrowserFrameProcessingResult result = m_frameProcessor.process(
        body, token, providers.session, providers.captureActive, providers.privacyMaskActive, m_evidenceAdmission);
    if (result.message && result.response.accepted) {
        const BrowserCompanionMessage message = *result.message;
        QMetaObject::invokeMethod(this, [this, message] { noteAcceptedMessage(message); }, Qt::QueuedConnection);
    }
    QByteArray encoded;
    try {
        encoded = TandrelJson::encodePretty(result.response.toJson());
    } catch (const TandrelError &) {
        encoded = QByteArrayLiteral("{\"accepted\":false}");
    }
    if (token) {
        m_evidenceAdmission.finishFrame(*token, MonotonicClock::uptimeSeconds());
        publishAdmissionSnapshotAsync(QDateTime::currentDateTimeUtc());
    }
    return encoded;
}

void BrowserCompanionService::noteAcceptedMessage(const BrowserCompanionMessage &message)
{
    m_lastMessageAt = QDateTime::currentDateTimeUtc();
    Q_EMIT lastMessageAtChanged();
    ++m_totalMessagesHandled;
    Q_EMIT totalMessagesHandledChanged();
    if (m_state.isConnected() && message.tab) {
        const auto label = message.tab->title ? message.tab->title : message.tab->url;
        if (label)
            setState(BrowserCompanionConnectionState::connected(label));
    }
}

void BrowserCompanionService::applyAdmissionSnapshot(const BrowserEvidenceAdmission::Snapshot &snapshot,
                                                     const std::optional<QDateTime> &activityAt)
{
    if (m_pendingEvidenceFrames != snapshot.pendingFrameCount) {
        m_pendingEvidenceFrames = snapshot.pendingFrameCount;
        Q_EMIT pendingEvidenceFramesChanged();
    }
    if (m_commitInProgressFrames != snapshot.commitInProgressCount) {
        m_commitInProgressFrames = snapshot.commitInProgressCount;
        Q_EMIT commitInProgressFramesChanged();
    }
    if (activityAt) {
        m_lastEvidenceActivityAt = activityAt;
        Q_EMIT lastEvidenceActivityAtChanged();
    }
}

void BrowserCompanionService::publishAdmissionSnapshot(const std::optional<QDateTime> &activityAt)
{
    applyAdmissionSnapshot(m_evidenceAdmission.snapshot(), activityAt);
}

void BrowserCompanionService::publishAdmissionSnapshotAsync(const std::optional<QDateTime> &activityAt)
{
    // Taken now on the worker, applied later on the main thread.
    const auto snapshot = m_evidenceAdmission.snapshot();
    QMetaObject::invokeMethod(
        this, [this, snapshot, activityAt] { applyAdmissionSnapshot(snapshot, activityAt); }, Qt::QueuedConnection);
}

void BrowserCompanionService::terminateUnhealthyConnections()
{
    m_connectionRegistry.shutdownAllHealthy([](int fd) { ::shutdown(fd, SHUT_RDWR); });
    QMetaObject::invokeMethod(
        this,
        [this] {
            std::int64_t healthy;
            {
                std::lock_guard guard(m_connectionRegistry.lock());
                healthy = m_connectionRegistry.snapshotLocked().healthyConnectionCount;
            }
            if (healthy == 0 && m_state.isConnected())
                setState(BrowserCompanionConnectionState::listening());
        },
        Qt::QueuedConnection);
}

QFuture<BrowserEvidenceDrainOutcome> BrowserCompanionService::drainPendingEvidence(
    const QString &sessionID, BrowserEvidenceDrainPolicy policy, double pollIntervalSeconds)
{
    auto promise = std::make_shared<QPromise<BrowserEvidenceDrainOutcome>>();
    promise->start();
    QFuture<BrowserEvidenceDrainOutcome> future = promise->future();
    const int intervalMs = std::max(1, static_cast<int>(std::lround(std::max(0.001, pollIntervalSeconds) * 1000)));

    auto finish = [this, promise](BrowserEvidenceDrainOutcome outcome) {
        publishAdmissionSnapshot(std::nullopt);
        promise->addResult(outcome);
        promise->finish();
    };
    auto poll = std::make_shared<std::function<void()>>();
    *poll = [this, promise, sessionID, policy, intervalMs, finish, weakPoll = std::weak_ptr(poll)] {
        BrowserEvidenceDrainOutcome outcome;
        {
            std::lock_guard guard(m_connectionRegistry.lock());
            const auto connection = m_connectionRegistry.snapshotLocked();
            outcome = m_evidenceAdmission.pollAndSeal(sessionID, connection, MonotonicClock::uptimeSeconds(), policy);
        }
        publishAdmissionSnapshot(std::nullopt);
        using Kind = BrowserEvidenceDrainOutcome::Kind;
        const auto cancelPath = [&] {
            const auto abandonment = m_evidenceAdmission.abandonFrames(sessionID);
            terminateUnhealthyConnections();
            finish(BrowserEvidenceDrainOutcome::cancelled(static_cast<int>(abandonment.frameCount)));
        };
        switch (outcome.kind) {
        case Kind::timedOut:
            terminateUnhealthyConnections();
            finish(outcome);
            return;
        case Kind::waiting:
            if (promise->isCanceled()) {
                cancelPath();
                return;
            }
            if (const auto next = weakPoll.lock())
                QTimer::singleShot(intervalMs, Qt::PreciseTimer, this, [next] { (*next)(); });
            return;
        case Kind::cancelled:
            cancelPath();
            return;
        case Kind::drained:
        case Kind::noCompanion:
        case Kind::noActiveSession:
            finish(outcome);
            return;
        }
    };
    // The poll closure keeps itself alive through the timer until the drain ends.
    QTimer::singleShot(0, this, [poll] { (*poll)(); });
    return future;
}
