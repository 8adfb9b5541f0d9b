#pragma once

#include "Browser/BrowserConnectionRegistry.h"
#include "Browser/BrowserEvidenceSession.h"
#include "Platform/BrowserEvidenceDrainOutcome.h"
#include "Platform/BrowserEvidenceDrainPolicy.h"

#include <QString>

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <set>

// The gate between browser frames and the running capture: admits frames only
// while a capture session is open, counts them in flight, grants the commit lease
// a frame needs before its evidence is written, and decides poll by poll at stop
// when the session's evidence is complete. Times are uptime seconds.
class BrowserEvidenceAdmission
{
public:
    struct FrameToken
    {
        BrowserEvidenceSession session;
        std::uint64_t generation = 0;
        std::uint64_t frameID = 0;
        bool operator==(const FrameToken &) const = default;
    };
    struct CommitLease
    {
        QString sessionID;
        std::uint64_t generation = 0;
        std::uint64_t frameID = 0;
    };
    struct Abandonment
    {
        std::int64_t frameCount = 0;
        std::optional<std::uint64_t> generation;
    };
    struct Snapshot
    {
        std::optional<QString> sessionID;
        std::int64_t inFlightCount = 0;
        std::int64_t pendingFrameCount = 0;
        std::int64_t commitInProgressCount = 0;
        bool isSealed = true;
        std::optional<double> lastActivityAt;
        bool operator==(const Snapshot &) const = default;
    };

    void open(const BrowserEvidenceSession &session, double uptime);
    void seal(const QString &sessionID);
    std::int64_t outstandingWorkCount(const QString &sessionID);
    std::optional<FrameToken> admitFrame(double uptime);
    void finishFrame(const FrameToken &token, double uptime);
    std::optional<CommitLease> acquireCommitLease(const FrameToken &token);
    void releaseCommitLease(const CommitLease &lease, double uptime);
    Snapshot snapshot();
    Abandonment abandonFrames(const QString &sessionID);
    // One drain poll; the caller holds the registry's lock and passes its snapshot.
    BrowserEvidenceDrainOutcome pollAndSeal(const QString &sessionID,
                                            const BrowserConnectionRegistry::Snapshot &connection, double uptime,
                                            const BrowserEvidenceDrainPolicy &policy);

private:
    enum class FramePhase { pending, committing };
    struct FrameState
    {
        std::uint64_t generation = 0;
        QString sessionID;
        FramePhase phase = FramePhase::pending;
    };

    bool currentSessionMatches(const QString &sessionID) const;
    void stampActivity(double uptime);
    std::int64_t abandonCurrentFramesLocked(const QString &sessionID);
    static void decrement(std::map<QString, std::int64_t> &counts, const QString &key);
    static std::int64_t countOf(const std::map<QString, std::int64_t> &counts, const QString &key);

    std::mutex m_lock;
    std::optional<BrowserEvidenceSession> m_session;
    std::uint64_t m_generation = 0;
    std::uint64_t m_nextFrameID = 0;
    std::int64_t m_inFlightCount = 0;
    std::map<QString, std::int64_t> m_pendingFramesBySession;
    std::map<QString, std::int64_t> m_commitCountsBySession;
    std::map<std::uint64_t, FrameState> m_frameStates;
    std::set<std::uint64_t> m_abandonedGenerations;
    bool m_isSealed = true;
    std::optional<double> m_lastActivityAt;
    std::optional<double> m_drainStartedAt;
    std::optional<std::uint64_t> m_lastConnectionEpoch;
    std::optional<BrowserEvidenceDrainOutcome> m_terminalOutcome;
};
