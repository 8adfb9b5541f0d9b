#include "Browser/BrowserConnectionRegistry.h"

BrowserConnectionRegistry::AcceptAttempt BrowserConnectionRegistry::beginAcceptAttempt()
{
    std::lock_guard guard(m_lock);
    ++m_nextAcceptID;
    ++m_connectionEpoch;
    m_acceptAttempts.insert(m_nextAcceptID);
    return AcceptAttempt { m_nextAcceptID };
}

void BrowserConnectionRegistry::cancelAcceptAttempt(AcceptAttempt attempt)
{
    std::lock_guard guard(m_lock);
    if (m_acceptAttempts.erase(attempt.id) > 0)
        ++m_connectionEpoch;
}

std::optional<BrowserConnectionRegistry::ConnectionToken>
BrowserConnectionRegistry::completeAccepted(AcceptAttempt attempt, int fileDescriptor)
{
    std::lock_guard guard(m_lock);
    if (m_acceptAttempts.erase(attempt.id) == 0)
        return std::nullopt;
    ++m_connectionEpoch;
    ++m_nextID;
    m_entries[m_nextID] = Entry { fileDescriptor, true };
    return ConnectionToken { m_nextID, fileDescriptor };
}

void BrowserConnectionRegistry::unregister(const ConnectionToken &token)
{
    std::lock_guard guard(m_lock);
    if (m_entries.erase(token.id) > 0)
        ++m_connectionEpoch;
}

std::vector<int> BrowserConnectionRegistry::shutdownAllHealthy(const std::function<void(int)> &shutdown)
{
    std::lock_guard guard(m_lock);
    std::vector<int> descriptors;
    for (auto &[id, entry] : m_entries) {
        if (!entry.isHealthy)
            continue;
        entry.isHealthy = false;
        descriptors.push_back(entry.fileDescriptor);
        shutdown(entry.fileDescriptor);
    }
    if (!descriptors.empty())
        ++m_connectionEpoch;
    return descriptors;
}

std::vector<int> BrowserConnectionRegistry::allDescriptors()
{
    std::lock_guard guard(m_lock);
    std::vector<int> descriptors;
    for (const auto &[id, entry] : m_entries)
        descriptors.push_back(entry.fileDescriptor);
    return descriptors;
}

BrowserConnectionRegistry::Snapshot BrowserConnectionRegistry::snapshotLocked() const
{
    Snapshot snapshot;
    snapshot.connectionEpoch = m_connectionEpoch;
    snapshot.pendingAcceptCount = static_cast<std::int64_t>(m_acceptAttempts.size());
    snapshot.connectionCount = static_cast<std::int64_t>(m_entries.size());
    for (const auto &[id, entry] : m_entries) {
        if (entry.isHealthy)
            ++snapshot.healthyConnectionCount;
    }
    return snapshot;
}

BrowserConnectionRegistry::Snapshot BrowserConnectionRegistry::snapshot()
{
    std::lock_guard guard(m_lock);
    return snapshotLocked();
}
