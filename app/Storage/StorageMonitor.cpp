#include "Storage/StorageMonitor.h"

#include "Core/TandrelError.h"
#include "Core/TandrelStorage.h"
#include "Library/SessionStore.h"
#include "Model/LibraryModel.h"
#include "Storage/CaptureActivity.h"
#include "Storage/RecordingTransferModel.h"
#include "Storage/StagingSweep.h"
#include "Storage/StoragePreferences.h"

#include <QFutureWatcher>
#include <QSettings>
#include <QtConcurrent>

#include <algorithm>

namespace {
const QString lastAttemptKey = QStringLiteral("storage.auto.lastAttempt");
const QString messageKey = QStringLiteral("storage.auto.message");
const QString attentionKey = QStringLiteral("storage.auto.needsAttention");
constexpr qint64 scanSpacingSeconds = 300;
constexpr qint64 attemptSpacingSeconds = 3600;
constexpr int timerIntervalMs = 60'000;

struct ScanResult
{
    std::optional<StorageSnapshot> snapshot;
};
} // namespace

StorageMonitor::StorageMonitor(
    RecordingTransferModel &transfer, StoragePreferences &preferences, QObject *parent)
    : QObject(parent)
    , m_transfer(transfer)
    , m_preferences(preferences)
{
    const QSettings settings;
    m_lastAutomaticMessage
        = settings.value(messageKey, QStringLiteral("Automatic offloading has not run yet.")).toString();
    m_automaticNeedsAttention = settings.value(attentionKey, false).toBool();
}

StorageMonitor &StorageMonitor::shared()
{
    static StorageMonitor *instance
        = new StorageMonitor(RecordingTransferModel::shared(), StoragePreferences::shared());
    return *instance;
}

bool StorageMonitor::captureBusy() const
{
    return m_transfer.captureActivity().isBusy();
}

void StorageMonitor::start(LibraryModel *library)
{
    if (m_timer)
        return;
    m_library = library;
    CaptureActivity &activity = m_transfer.captureActivity();
    connect(&activity, &CaptureActivity::busyChanged, this, [this] {
        if (captureBusy()) {
            if (m_transfer.isAutomatic())
                m_transfer.cancel();
            return;
        }
        QMetaObject::invokeMethod(
            this, [this] { check(true, false); }, Qt::QueuedConnection);
    });
    connect(&m_preferences, &StoragePreferences::policyChanged, this, [this] {
        if (!m_preferences.policy().automaticOffloadEnabled && m_transfer.isAutomatic())
            m_transfer.cancel();
        QMetaObject::invokeMethod(
            this, [this] { check(true, false); }, Qt::QueuedConnection);
    });
    m_timer = new QTimer(this);
    m_timer->setInterval(timerIntervalMs);
    connect(m_timer, &QTimer::timeout, this, [this] { check(false, false); });
    m_timer->start();
    if (!captureBusy())
        QMetaObject::invokeMethod(
            this, [this] { check(true, false); }, Qt::QueuedConnection);
    QMetaObject::invokeMethod(
        this, [this] { check(false, false); }, Qt::QueuedConnection);
}

void StorageMonitor::check(bool force, bool retryAutomatic)
{
    if (!m_library || m_checking || captureBusy() || m_transfer.isBusy()) {
        emit checkFinished();
        return;
    }
    const QDateTime now = QDateTime::currentDateTimeUtc();
    if (!force && m_lastScan.isValid() && m_lastScan.secsTo(now) < scanSpacingSeconds) {
        emit checkFinished();
        return;
    }
    m_checking = true;
    m_lastScan = now;
    m_retryAutomatic = retryAutomatic;
    emit stateChanged();

    const QString root = TandrelStorage::root();
    const QList<Session> sessions = SessionStore::listSessions();
    auto *watcher = new QFutureWatcher<ScanResult>(this);
    connect(watcher, &QFutureWatcher<ScanResult>::finished, this, [this, watcher] {
        watcher->deleteLater();
        const ScanResult result = watcher->result();
        if (!result.snapshot) {
            setWarning(m_preferences.policy().warningsEnabled ? std::optional<QString>(QStringLiteral(
                           "Tandrel could not check recording storage. Open Storage settings to review it."))
                                                              : std::nullopt);
            endCheck();
            return;
        }
        evaluate(*result.snapshot);
    });
    watcher->setFuture(QtConcurrent::run([root, sessions] {
        QThread::currentThread()->setPriority(QThread::LowPriority);
        ScanResult result;
        // Left by restores a crash cut short: freed before the library is measured.
        StagingSweep::sweepRecordings(sessions);
        try {
            result.snapshot = StorageSnapshot::scan(root, sessions);
        } catch (const std::exception &) {
        }
        return result;
    }));
}

void StorageMonitor::evaluate(const StorageSnapshot &snapshot)
{
    const StoragePolicy policy = m_preferences.policy();
    setWarning(policy.warning(snapshot.usedBytes, snapshot.availableBytes));

    const QSettings settings;
    const QDateTime lastAttempt = settings.value(lastAttemptKey).toDateTime();
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const bool attemptDue
        = m_retryAutomatic || !lastAttempt.isValid() || lastAttempt.secsTo(now) >= attemptSpacingSeconds;
    if (!m_library || m_library->pendingSaveCoordinator().hasRegistration() || !policy.automaticOffloadEnabled
        || captureBusy() || m_transfer.isBusy() || !attemptDue) {
        endCheck();
        return;
    }

    const std::optional<QString> spared = m_library->selectedRecordingID();
    const qint64 days = std::max<qint64>(policy.offloadAfterDays, 1);
    const QDateTime cutoff = now.addSecs(-days * 86'400);
    QList<StorageCandidate> eligible;
    for (const StorageCandidate &candidate : snapshot.candidates) {
        if (candidate.finished && !candidate.archived && candidate.hasMedia
            && (!spared || candidate.session.id != *spared) && candidate.lastActivity <= cutoff)
            eligible.append(candidate);
    }
    if (eligible.isEmpty()) {
        endCheck();
        return;
    }
    std::stable_sort(eligible.begin(), eligible.end(),
        [](const StorageCandidate &a, const StorageCandidate &b) { return a.lastActivity < b.lastActivity; });
    QSettings().setValue(lastAttemptKey, now);
    startAutomaticOffload(eligible.first(), policy);
    endCheck();
}

void StorageMonitor::startAutomaticOffload(const StorageCandidate &candidate, const StoragePolicy &policy)
{
    QString destination;
    try {
        destination = m_preferences.resolveDestination();
    } catch (const TandrelError &error) {
        setAutomaticResult(QStringLiteral("Automatic offloading paused: ") + error.description(), true);
        return;
    }
    const Session session = candidate.session;
    QPointer<StorageMonitor> monitor(this);
    m_transfer.run(TransferOperation::offload, { session }, destination, m_library, true, policy,
        [monitor, session](bool succeeded, const QString &message) {
            if (!monitor)
                return;
            if (succeeded) {
                const QString label = session.name && !session.name->isEmpty() ? *session.name : session.id;
                monitor->setAutomaticResult(
                    QStringLiteral("Offloaded ") + label + QStringLiteral("."), false);
                QSettings().remove(lastAttemptKey);
            } else {
                monitor->setAutomaticResult(message, true);
            }
            monitor->m_lastScan = QDateTime();
        });
}

void StorageMonitor::setAutomaticResult(const QString &message, bool failed)
{
    m_lastAutomaticMessage = message;
    m_automaticNeedsAttention = failed;
    QSettings settings;
    settings.setValue(messageKey, message);
    settings.setValue(attentionKey, failed);
    emit stateChanged();
}

void StorageMonitor::setWarning(std::optional<QString> warning)
{
    if (m_warning == warning)
        return;
    m_warning = std::move(warning);
    emit stateChanged();
}

void StorageMonitor::endCheck()
{
    m_checking = false;
    emit stateChanged();
    emit checkFinished();
}
