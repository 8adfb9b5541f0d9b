#pragma once

#include "Browser/BrowserCompanionConnectionState.h"
#include "Browser/BrowserConnectionRegistry.h"
#include "Browser/BrowserEvidenceAdmission.h"
#include "Browser/BrowserFrameProcessor.h"
#include "Browser/CompanionSocketLoop.h"
#include "Core/CoalescingMailbox.h"
#include "Platform/BrowserEvidenceDrainOutcome.h"
#include "Platform/BrowserEvidenceDrainPolicy.h"

#include <QDateTime>
#include <QFuture>
#include <QObject>
#include <QThreadPool>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

// The application's end of the browser link: a Unix socket in the library's run
// folder that answers every request frame with exactly one response frame. One
// I/O thread serves every connection within a memory budget; frames are
// processed on a few worker threads, small frames on their own so that they
// never queue behind large ones; published fields change only on the main
// thread.
class BrowserCompanionService : public QObject
{
    Q_OBJECT
    Q_PROPERTY(qint64 totalMessagesHandled READ totalMessagesHandled NOTIFY totalMessagesHandledChanged)
    Q_PROPERTY(qint64 pendingEvidenceFrames READ pendingEvidenceFrames NOTIFY pendingEvidenceFramesChanged)
    Q_PROPERTY(qint64 commitInProgressFrames READ commitInProgressFrames NOTIFY commitInProgressFramesChanged)

public:
    // The capture's current session and whether a browser capture is running.
    using SessionProvider = std::function<std::pair<std::optional<BrowserEvidenceSession>, bool>()>;
    // Whether the capture's privacy mask is active.
    using RecordingStateProvider = std::function<bool()>;

    static BrowserCompanionService &shared();
    // $HOME/.local/share/Tandrel/run/browser-companion.sock, never under a storage override.
    static QString defaultSocketPath();

    explicit BrowserCompanionService(QString socketPath, QObject *parent = nullptr);
    ~BrowserCompanionService() override;

    void start();
    // Tells every open connection that Tandrel is quitting, logs it, and
    // closes them; start() arranges it for the application's quit.
    void stop();
    // The same, finishing answers being written for no longer than `within`
    // (where Tandrel ends with less time than the stall limit).
    void stopWithin(std::chrono::milliseconds within);
    // Before start(): how long a connection may stall mid-frame or leave its
    // answer unread, and how much memory frames in flight may hold together.
    void setConnectionLimits(CompanionSocketLoop::Limits limits) { m_limits = limits; }

    // Main thread. Until providerValuesChanged() is called after them, each frame
    // reads the providers with a hop to the main thread.
    void setSessionProvider(SessionProvider provider);
    void setRecordingStateProvider(RecordingStateProvider provider);
    // Main thread, each time a provider's value may have changed: frames then take
    // the values read here without a hop to the main thread, and a small frame
    // that no capture admitted is answered on the I/O thread itself.
    void providerValuesChanged();

    const BrowserCompanionConnectionState &state() const { return m_state; }
    std::optional<QDateTime> lastMessageAt() const { return m_lastMessageAt; }
    qint64 totalMessagesHandled() const { return m_totalMessagesHandled; }
    qint64 pendingEvidenceFrames() const { return m_pendingEvidenceFrames; }
    qint64 commitInProgressFrames() const { return m_commitInProgressFrames; }
    std::optional<QDateTime> lastEvidenceActivityAt() const { return m_lastEvidenceActivityAt; }
    const QString &socketPath() const { return m_socketPath; }

    BrowserEvidenceAdmission &evidenceAdmission() { return m_evidenceAdmission; }
    BrowserConnectionRegistry &connectionRegistry() { return m_connectionRegistry; }

    void publishAdmissionSnapshot(const std::optional<QDateTime> &activityAt);
    // Polls until the session's browser evidence is complete, timed out or the
    // future is cancelled; runs on the main thread between its waits.
    QFuture<BrowserEvidenceDrainOutcome> drainPendingEvidence(const QString &sessionID,
                                                              BrowserEvidenceDrainPolicy policy,
                                                              double pollIntervalSeconds);

Q_SIGNALS:
    void stateChanged();
    void lastMessageAtChanged();
    void totalMessagesHandledChanged();
    void pendingEvidenceFramesChanged();
    void commitInProgressFramesChanged();
    void lastEvidenceActivityAtChanged();

private:
    struct ProviderValues
    {
        std::optional<BrowserEvidenceSession> session;
        bool captureActive = false;
        bool privacyMaskActive = false;
    };

    void setState(const BrowserCompanionConnectionState &state);
    void fail(const QString &text);
    CompanionSocketLoop::Callbacks loopCallbacks();
    // The framed answer to one frame.
    QByteArray processFrame(QByteArray body, const std::optional<BrowserEvidenceAdmission::FrameToken> &token,
        const ProviderValues &providers);
    // Main thread only.
    ProviderValues callProviders() const;
    std::optional<ProviderValues> recordedProviderValues();
    ProviderValues readProviders();
    void publishAdmissionSnapshotAsync(const std::optional<QDateTime> &activityAt);
    void applyAdmissionSnapshot(const BrowserEvidenceAdmission::Snapshot &snapshot,
                                const std::optional<QDateTime> &activityAt);
    void terminateUnhealthyConnections();
    struct AcceptedMessages
    {
        qint64 count = 0;
        // The latest tab with a title or an address: the one the state names.
        std::optional<BrowserCompanionTab> labelledTab;
    };
    void postAcceptedMessages();
    void noteAcceptedMessages(const AcceptedMessages &accepted);
    void markListeningIfNoHealthyConnection();

    QString m_socketPath;
    BrowserCompanionConnectionState m_state = BrowserCompanionConnectionState::stopped();
    std::optional<QDateTime> m_lastMessageAt;
    qint64 m_totalMessagesHandled = 0;
    qint64 m_pendingEvidenceFrames = 0;
    qint64 m_commitInProgressFrames = 0;
    std::optional<QDateTime> m_lastEvidenceActivityAt;
    SessionProvider m_sessionProvider = [] { return std::pair<std::optional<BrowserEvidenceSession>, bool>(); };
    RecordingStateProvider m_recordingStateProvider = [] { return false; };
    // The providers' values as of their last change; absent while a provider's
    // changes are not reported. The default providers never change.
    std::mutex m_providerValuesLock;
    std::optional<ProviderValues> m_recordedProviderValues = ProviderValues {};
    BrowserFrameProcessor m_frameProcessor;
    BrowserEvidenceAdmission m_evidenceAdmission;
    BrowserConnectionRegistry m_connectionRegistry;

    int m_listenSocket = -1;
    CompanionSocketLoop::Limits m_limits;
    std::unique_ptr<CompanionSocketLoop> m_loop;
    QThreadPool m_workers;
    QThreadPool m_smallFrameWorkers;
    std::atomic<bool> m_stopping { false };
    bool m_stopOnQuit = false;
    // Snapshots taken off the main thread are applied there in one event at a time,
    // with the latest activity time.
    CoalescingMailbox<std::optional<QDateTime>> m_pendingActivity;
    // Messages accepted on the I/O thread or the workers, not yet counted on the main thread.
    CoalescingMailbox<AcceptedMessages> m_acceptedMessages;
};
