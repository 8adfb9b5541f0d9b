#include "Browser/BrowserCompanionService.h"

#include "Browser/CompanionAnswerFrame.h"
#include "Browser/MonotonicClock.h"
#include "Core/PrivateFolder.h"
#include "Core/TandrelLog.h"
#include "Core/TandrelStorage.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QPromise>
#include <QThread>
#include <QTimer>

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

QString systemErrorText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// Makes folder 0700 without following a link; the reason when it may not be used.
std::optional<QString> securePrivateFolder(const QString &folder)
{
    const QByteArray path = QFile::encodeName(folder);
    struct stat info {};
    if (::lstat(path.constData(), &info) != 0)
        return QStringLiteral("Cannot inspect the socket directory ") + folder + QStringLiteral(": ")
            + systemErrorText(errno);
    if (S_ISLNK(info.st_mode))
        return QStringLiteral("The socket directory is a symbolic link: ") + folder;
    if (!S_ISDIR(info.st_mode))
        return QStringLiteral("The socket directory is not a folder: ") + folder;
    if (info.st_uid != ::geteuid())
        return QStringLiteral("The socket directory belongs to another user: ") + folder;
    const int fd = ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return QStringLiteral("Cannot open the socket directory ") + folder + QStringLiteral(": ")
            + systemErrorText(errno);
    // Checked again on the opened folder: the name may have been swapped meanwhile.
    struct stat opened {};
    const bool same = ::fstat(fd, &opened) == 0 && opened.st_dev == info.st_dev && opened.st_ino == info.st_ino
        && opened.st_uid == ::geteuid();
    const bool changed = same && ::fchmod(fd, 0700) == 0;
    const int error = errno;
    ::close(fd);
    if (!same)
        return QStringLiteral("The socket directory changed while it was checked: ") + folder;
    if (!changed)
        return QStringLiteral("Cannot make the socket directory private: ") + systemErrorText(error);
    return std::nullopt;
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

// Frames up to this size that no capture admitted touch no file: decoding and
// answering them costs less than handing them to a worker.
constexpr qsizetype kAnswerAtOnceLimit = 64 * 1024;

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
    // A few workers decode and store frames; connections never get a thread.
    m_workers.setObjectName(QStringLiteral("companion-work"));
    m_workers.setMaxThreadCount(4);
    // A large pin keeps a worker for a second or more: hellos and small frames
    // have workers of their own, so they are answered at once beside it.
    m_smallFrameWorkers.setObjectName(QStringLiteral("companion-small-work"));
    m_smallFrameWorkers.setMaxThreadCount(2);
}

BrowserCompanionService::~BrowserCompanionService()
{
    stop();
    // Workers waiting for the main thread give up once stopping is set.
    m_workers.waitForDone();
    m_smallFrameWorkers.waitForDone();
    m_loop.reset();
}

void BrowserCompanionService::stop()
{
    stopWithin(m_limits.stallTimeout);
}

void BrowserCompanionService::stopWithin(std::chrono::milliseconds within)
{
    m_stopping = true;
    // Workers still processing complete() into the stopped loop: it lives on.
    if (m_loop)
        m_loop->stop(within);
    // Later peers are refused at once rather than queued for nobody.
    if (m_listenSocket >= 0) {
        ::close(m_listenSocket);
        m_listenSocket = -1;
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
    if (!PrivateFolder::makePath(folder)) {
        fail(QStringLiteral("Failed to create socket directory: ") + systemErrorText(errno));
        return;
    }
    // The run folder is ours alone: no other user may reach the socket. A link
    // or a folder of another user is refused, never followed or taken over.
    if (const auto refusal = securePrivateFolder(folder)) {
        TandrelLog::line(QStringLiteral("browser companion not started: ") + *refusal);
        fail(*refusal);
        return;
    }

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
    if (::listen(fd, SOMAXCONN) != 0) {
        const int listenError = errno;
        ::close(fd);
        fail(QStringLiteral("listen() failed: ") + systemErrorText(listenError));
        return;
    }
    ::chmod(path.constData(), 0600);
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);

    // A frame may cost what the loop charges it, no more.
    m_frameProcessor.largestCharge = CompanionFrameFootprint::largestChargeWithin(m_limits.memoryBudget);
    auto loop = std::make_unique<CompanionSocketLoop>(fd, m_connectionRegistry, m_limits, loopCallbacks());
    if (!loop->start()) {
        const int loopError = errno;
        loop.reset();
        ::close(fd);
        fail(QStringLiteral("socket() failed: ") + systemErrorText(loopError));
        return;
    }
    m_listenSocket = fd;
    m_loop = std::move(loop);
    // The shared service outlives the event loop: peers hear of the quit from it.
    if (QCoreApplication::instance() && !m_stopOnQuit) {
        m_stopOnQuit = true;
        connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this, &BrowserCompanionService::stop);
    }
    setState(BrowserCompanionConnectionState::listening());
}

CompanionSocketLoop::Callbacks BrowserCompanionService::loopCallbacks()
{
    CompanionSocketLoop::Callbacks callbacks;
    callbacks.frameStarted = [this] {
        const auto token = m_evidenceAdmission.admitFrame(MonotonicClock::uptimeSeconds());
        // A frame that was not admitted left the counts as they were: nothing to publish.
        if (token)
            publishAdmissionSnapshotAsync(QDateTime::currentDateTimeUtc());
        return token;
    };
    callbacks.frameLost = [this](const BrowserEvidenceAdmission::FrameToken &token) {
        m_evidenceAdmission.finishFrame(token, MonotonicClock::uptimeSeconds());
        publishAdmissionSnapshotAsync(QDateTime::currentDateTimeUtc());
    };
    callbacks.frameRead
        = [this](std::uint64_t connection, QByteArray body,
              std::optional<BrowserEvidenceAdmission::FrameToken> token) -> std::optional<QByteArray> {
        if (!token && body.size() <= kAnswerAtOnceLimit) {
            if (const auto providers = recordedProviderValues())
                return processFrame(std::move(body), token, *providers);
        }
        QThreadPool &workers
            = body.size() <= CompanionSocketLoop::kSmallFrameLength ? m_smallFrameWorkers : m_workers;
        workers.start([this, connection, body = std::move(body), token]() mutable {
            QByteArray answer = processFrame(std::exchange(body, QByteArray()), token, readProviders());
            m_loop->complete(connection, std::move(answer));
            postAcceptedMessages();
        });
        return std::nullopt;
    };
    callbacks.answersWritten = [this] { postAcceptedMessages(); };
    callbacks.connectionEnded = [](const QString &why) {
        TandrelLog::line(QStringLiteral("browser companion connection closed: ") + why);
    };
    callbacks.connectionsChanged = [this](bool accepted) {
        if (accepted)
            QMetaObject::invokeMethod(
                this, [this] { setState(BrowserCompanionConnectionState::connected()); }, Qt::QueuedConnection);
        else
            markListeningIfNoHealthyConnection();
    };
    return callbacks;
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

void BrowserCompanionService::setSessionProvider(SessionProvider provider)
{
    m_sessionProvider = std::move(provider);
    std::lock_guard guard(m_providerValuesLock);
    m_recordedProviderValues.reset();
}

void BrowserCompanionService::setRecordingStateProvider(RecordingStateProvider provider)
{
    m_recordingStateProvider = std::move(provider);
    std::lock_guard guard(m_providerValuesLock);
    m_recordedProviderValues.reset();
}

BrowserCompanionService::ProviderValues BrowserCompanionService::callProviders() const
{
    ProviderValues values;
    std::tie(values.session, values.captureActive) = m_sessionProvider();
    values.privacyMaskActive = m_recordingStateProvider();
    return values;
}

void BrowserCompanionService::providerValuesChanged()
{
    ProviderValues values = callProviders();
    std::lock_guard guard(m_providerValuesLock);
    m_recordedProviderValues = std::move(values);
}

std::optional<BrowserCompanionService::ProviderValues> BrowserCompanionService::recordedProviderValues()
{
    std::lock_guard guard(m_providerValuesLock);
    return m_recordedProviderValues;
}

BrowserCompanionService::ProviderValues BrowserCompanionService::readProviders()
{
    if (auto recorded = recordedProviderValues())
        return *recorded;
    const auto values = callOnThreadOf<ProviderValues>(this, m_stopping, [this] { return callProviders(); });
    return values.value_or(ProviderValues {});
}

QByteArray BrowserCompanionService::processFrame(QByteArray body,
    const std::optional<BrowserEvidenceAdmission::FrameToken> &token, const ProviderValues &providers)
{
    BrowserFrameProcessingResult result
        = m_frameProcessor.process(std::move(body), token, providers.session, providers.captureActive,
                                   providers.privacyMaskActive, m_evidenceAdmission);
    if (result.message && result.response.accepted) {
        // Only the tab reaches the main thread, never the frame's (maybe large)
        // payload, and only once the answer is written.
        m_acceptedMessages.change([&tab = result.message->tab](AcceptedMessages &accepted) {
            ++accepted.count;
            if (tab && (tab->title || tab->url))
                accepted.labelledTab = tab;
        });
    }
    result.message.reset();
    QByteArray encoded = CompanionAnswerFrame::encode(result.response);
    if (token) {
        m_evidenceAdmission.finishFrame(*token, MonotonicClock::uptimeSeconds());
        publishAdmissionSnapshotAsync(QDateTime::currentDateTimeUtc());
    }
    return encoded;
}

void BrowserCompanionService::postAcceptedMessages()
{
    // One posted event at a time takes every message accepted meanwhile: a
    // stream of frames does not wake the main thread once per frame.
    if (!m_acceptedMessages.claimDelivery([](const AcceptedMessages &accepted) { return accepted.count > 0; }))
        return;
    QMetaObject::invokeMethod(
        this, [this] { noteAcceptedMessages(m_acceptedMessages.take()); }, Qt::QueuedConnection);
}

void BrowserCompanionService::noteAcceptedMessages(const AcceptedMessages &accepted)
{
    if (accepted.count == 0)
        return;
    m_lastMessageAt = QDateTime::currentDateTimeUtc();
    Q_EMIT lastMessageAtChanged();
    m_totalMessagesHandled += accepted.count;
    Q_EMIT totalMessagesHandledChanged();
    if (m_state.isConnected() && accepted.labelledTab) {
        const auto &tab = *accepted.labelledTab;
        setState(BrowserCompanionConnectionState::connected(tab.title ? tab.title : tab.url));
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
    // Many frames a second would otherwise wake the main thread twice each: one
    // posted event at a time applies the latest snapshot and activity time.
    m_pendingActivity.change([&activityAt](std::optional<QDateTime> &pending) {
        if (activityAt)
            pending = activityAt;
    });
    if (!m_pendingActivity.claimDelivery())
        return;
    QMetaObject::invokeMethod(
        this, [this] { applyAdmissionSnapshot(m_evidenceAdmission.snapshot(), m_pendingActivity.take()); },
        Qt::QueuedConnection);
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
