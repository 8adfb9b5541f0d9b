#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <vector>

// The socket server's accept attempts and accepted connections. Every change
// raises an epoch that the evidence drain counts as companion activity.
class BrowserConnectionRegistry
{
public:
    struct AcceptAttempt
    {
        std::uint64_t id = 0;
    };
    struct ConnectionToken
    {
        std::uint64_t id = 0;
        int fileDescriptor = -1;
        bool operator==(const ConnectionToken &) const = default;
    };
    struct Snapshot
    {
        std::uint64_t connectionEpoch = 0;
        std::int64_t pendingAcceptCount = 0;
        std::int64_t connectionCount = 0;
        std::int64_t healthyConnectionCount = 0;
        bool operator==(const Snapshot &) const = default;
    };

    AcceptAttempt beginAcceptAttempt();
    void cancelAcceptAttempt(AcceptAttempt attempt);
    std::optional<ConnectionToken> completeAccepted(AcceptAttempt attempt, int fileDescriptor);
    void unregister(const ConnectionToken &token);
    // Marks every healthy entry unhealthy and hands its descriptor to shutdown,
    // with the lock held: shutdown must not call back into the registry.
    std::vector<int> shutdownAllHealthy(const std::function<void(int)> &shutdown);
    // Every registered descriptor (for closing them all when the server goes away).
    std::vector<int> allDescriptors();

    // The caller holds lock().
    Snapshot snapshotLocked() const;
    Snapshot snapshot();
    std::mutex &lock() { return m_lock; }

private:
    struct Entry
    {
        int fileDescriptor = -1;
        bool isHealthy = true;
    };

    std::mutex m_lock;
    std::uint64_t m_nextID = 0;
    std::uint64_t m_nextAcceptID = 0;
    std::uint64_t m_connectionEpoch = 0;
    std::set<std::uint64_t> m_acceptAttempts;
    std::map<std::uint64_t, Entry> m_entries;
};
