#include "Browser/BrowserEvidenceAdmission.h"

#include <algorithm>

namespace {
constexpr double kEpsilon = 1e-9;
}

std::int64_t BrowserEvidenceAdmission::countOf(const std::map<QString, std::int64_t> &counts, const QString &key)
{
    const auto it = counts.find(key);
    return it == counts.end() ? 0 : it->second;
}

void BrowserEvidenceAdmission::decrement(std::map<QString, std::int64_t> &counts, const QString &key)
{
    const std::int64_t n = countOf(counts, key) - 1;
    if (n >= 1)
        counts[key] = n;
    else
        counts.erase(key);
}

bool BrowserEvidenceAdmission::currentSessionMatches(const QString &sessionID) const
{
    return m_session && m_session->id == sessionID;
}

void BrowserEvidenceAdmission::stampActivity(double uptime)
{
    m_lastActivityAt = m_lastActivityAt ? std::max(*m_lastActivityAt, uptime) : uptime;
}

void BrowserEvidenceAdmission::open(const BrowserEvidenceSession &session, double uptime)
{
    std::lock_guard guard(m_lock);
    ++m_generation;
    m_session = session;
    m_inFlightCount = 0;
    m_isSealed = false;
    m_lastActivityAt = uptime;
    m_drainStartedAt.reset();
    m_lastConnectionEpoch.reset();
    m_terminalOutcome.reset();
}

void BrowserEvidenceAdmission::seal(const QString &sessionID)
{
    std::lock_guard guard(m_lock);
    if (currentSessionMatches(sessionID))
        m_isSealed = true;
}

std::int64_t BrowserEvidenceAdmission::outstandingWorkCount(const QString &sessionID)
{
    std::lock_guard guard(m_lock);
    return countOf(m_pendingFramesBySession, sessionID) + countOf(m_commitCountsBySession, sessionID);
}

std::optional<BrowserEvidenceAdmission::FrameToken> BrowserEvidenceAdmission::admitFrame(double uptime)
{
    std::lock_guard guard(m_lock);
    if (m_isSealed || !m_session)
        return std::nullopt;
    const std::uint64_t frameID = ++m_nextFrameID;
    ++m_inFlightCount;
    ++m_pendingFramesBySession[m_session->id];
    m_frameStates[frameID] = FrameState { m_generation, m_session->id, FramePhase::pending };
    stampActivity(uptime);
    return FrameToken { *m_session, m_generation, frameID };
}

void BrowserEvidenceAdmission::finishFrame(const FrameToken &token, double uptime)
{
    std::lock_guard guard(m_lock);
    const auto it = m_frameStates.find(token.frameID);
    if (it == m_frameStates.end() || it->second.phase != FramePhase::pending)
        return;
    const QString sessionID = it->second.sessionID;
    m_frameStates.erase(it);
    decrement(m_pendingFramesBySession, sessionID);
    if (token.generation == m_generation && currentSessionMatches(sessionID)) {
        m_inFlightCount = std::max<std::int64_t>(0, m_inFlightCount - 1);
        stampActivity(uptime);
    }
}

std::optional<BrowserEvidenceAdmission::CommitLease>
BrowserEvidenceAdmission::acquireCommitLease(const FrameToken &token)
{
    std::lock_guard guard(m_lock);
    if (m_abandonedGenerations.count(token.generation))
        return std::nullopt;
    const auto it = m_frameStates.find(token.frameID);
    if (it == m_frameStates.end() || it->second.generation != token.generation
        || it->second.phase == FramePhase::committing)
        return std::nullopt;
    it->second.phase = FramePhase::committing;
    decrement(m_pendingFramesBySession, it->second.sessionID);
    ++m_commitCountsBySession[it->second.sessionID];
    return CommitLease { it->second.sessionID, token.generation, token.frameID };
}

void BrowserEvidenceAdmission::releaseCommitLease(const CommitLease &lease, double uptime)
{
    std::lock_guard guard(m_lock);
    const auto it = m_frameStates.find(lease.frameID);
    if (it == m_frameStates.end() || it->second.generation != lease.generation
        || it->second.phase != FramePhase::committing)
        return;
    m_frameStates.erase(it);
    decrement(m_commitCountsBySession, lease.sessionID);
    if (lease.generation == m_generation && currentSessionMatches(lease.sessionID)) {
        m_inFlightCount = std::max<std::int64_t>(0, m_inFlightCount - 1);
        stampActivity(uptime);
    }
}

BrowserEvidenceAdmission::Snapshot BrowserEvidenceAdmission::snapshot()
{
    std::lock_guard guard(m_lock);
    Snapshot snapshot;
    if (m_session) {
        snapshot.sessionID = m_session->id;
        snapshot.pendingFrameCount = countOf(m_pendingFramesBySession, m_session->id);
        snapshot.commitInProgressCount = countOf(m_commitCountsBySession, m_session->id);
    }
    snapshot.inFlightCount = m_inFlightCount;
    snapshot.isSealed = m_isSealed;
    snapshot.lastActivityAt = m_lastActivityAt;
    return snapshot;
}

std::int64_t BrowserEvidenceAdmission::abandonCurrentFramesLocked(const QString &sessionID)
{
    std::int64_t collected = 0;
    for (auto it = m_frameStates.begin(); it != m_frameStates.end();) {
        if (it->second.generation == m_generation && it->second.sessionID == sessionID
            && it->second.phase == FramePhase::pending) {
            it = m_frameStates.erase(it);
            ++collected;
        } else {
            ++it;
        }
    }
    std::int64_t abandoned = collected;
    if (const auto it = m_pendingFramesBySession.find(sessionID); it != m_pendingFramesBySession.end()) {
        abandoned = it->second;
        m_pendingFramesBySession.erase(it);
    }
    m_abandonedGenerations.insert(m_generation);
    m_inFlightCount = countOf(m_commitCountsBySession, sessionID);
    m_isSealed = true;
    return abandoned;
}

BrowserEvidenceAdmission::Abandonment BrowserEvidenceAdmission::abandonFrames(const QString &sessionID)
{
    std::lock_guard guard(m_lock);
    if (currentSessionMatches(sessionID)) {
        const std::int64_t count = abandonCurrentFramesLocked(sessionID);
        return Abandonment { count, m_generation };
    }
    return Abandonment { countOf(m_pendingFramesBySession, sessionID), std::nullopt };
}

BrowserEvidenceDrainOutcome BrowserEvidenceAdmission::pollAndSeal(const QString &sessionID,
                                                                  const BrowserConnectionRegistry::Snapshot &connection,
                                                                  double uptime,
                                                                  const BrowserEvidenceDrainPolicy &policy)
{
    std::lock_guard guard(m_lock);
    if (!currentSessionMatches(sessionID))
        return BrowserEvidenceDrainOutcome::noActiveSession();
    if (m_terminalOutcome)
        return *m_terminalOutcome;

    double drainStart = 0;
    if (!m_drainStartedAt) {
        m_drainStartedAt = uptime;
        stampActivity(uptime);
        m_lastConnectionEpoch = connection.connectionEpoch;
        drainStart = uptime;
    } else {
        drainStart = *m_drainStartedAt;
        if (!m_lastConnectionEpoch || *m_lastConnectionEpoch != connection.connectionEpoch) {
            m_lastConnectionEpoch = connection.connectionEpoch;
            stampActivity(uptime);
        }
    }

    const double elapsed = uptime - drainStart + kEpsilon;
    if (elapsed >= std::max(0.0, policy.timeoutSeconds)) {
        const std::int64_t abandoned = abandonCurrentFramesLocked(sessionID);
        m_isSealed = true;
        m_terminalOutcome = BrowserEvidenceDrainOutcome::timedOut(static_cast<int>(abandoned));
        return *m_terminalOutcome;
    }

    if (connection.pendingAcceptCount == 0 && m_inFlightCount == 0) {
        const double quiet = uptime - m_lastActivityAt.value_or(drainStart) + kEpsilon;
        if (quiet >= std::max(0.0, policy.quietPeriodSeconds)) {
            const auto outcome = connection.healthyConnectionCount <= 0 ? BrowserEvidenceDrainOutcome::noCompanion()
                                                                         : BrowserEvidenceDrainOutcome::drained();
            m_isSealed = true;
            m_terminalOutcome = outcome;
            return outcome;
        }
    }
    return BrowserEvidenceDrainOutcome::waiting();
}
