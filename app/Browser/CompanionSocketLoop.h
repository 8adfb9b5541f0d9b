#pragma once

#include "Browser/BrowserConnectionRegistry.h"
#include "Browser/BrowserEvidenceAdmission.h"
#include "Browser/CompanionFrameBudget.h"
#include "Browser/CompanionFrameFootprint.h"

#include <QByteArray>
#include <QString>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_map>
#include <vector>

// Serves every connection of the companion socket on one thread: accepts, checks
// the peer, reads frames without blocking and writes their answers. A connection
// has at most one frame between its header and its answer, so answers keep the
// order of their requests. Frames being read or processed hold at most
// `memoryBudget` bytes together: a frame being read is charged for the bytes it
// has buffered, a whole one for the memory its processing needs. A frame whose
// next bytes do not fit waits unread until memory frees, while frames that fit
// go on in any order. A sixteenth of the budget is kept for small frames (up to
// `kSmallFrameLength`), so that large ones, however many, never hold up a hello.
// A connection that sends no byte of a started frame for `stallTimeout` is told
// so in an answer and closed; one that does not read its answer for as long is
// closed; one whose stream ends inside a frame is told so and closed. When
// the loop stops, every open connection is told that Tandrel is quitting.
// Every connection the loop ends, it says why. A small frame costs
// one read: what a peer sends past the frame being read (its next frames, at
// most `kReadAhead` bytes) waits in the connection, outside the budget like the
// socket's own buffer. After writing answers the thread polls without sleeping
// for a moment, so that a peer's next frame costs no wake-up.
class CompanionSocketLoop
{
public:
    using FrameToken = BrowserEvidenceAdmission::FrameToken;

    struct Limits
    {
        std::int64_t memoryBudget = CompanionFrameFootprint::kBudget;
        std::chrono::milliseconds stallTimeout { 10000 };
    };
    struct Callbacks
    {
        // A frame header was read: admit the frame to the capture.
        std::function<std::optional<FrameToken>()> frameStarted;
        // The connection ended before the frame's body was read.
        std::function<void(const FrameToken &)> frameLost;
        // A whole frame, handed over on the loop's thread: either its answer (already
        // framed) at once, or nothing and the answer later through complete().
        std::function<std::optional<QByteArray>(
            std::uint64_t connection, QByteArray body, std::optional<FrameToken> token)>
            frameRead;
        // A connection was accepted (true) or closed (false).
        std::function<void(bool accepted)> connectionsChanged;
        // The answers of one wake-up are written: bookkeeping that must not delay them.
        std::function<void()> answersWritten;
        // The loop closed a connection, for the reason given (a refused header,
        // a stalled frame, an answer never read); called on the loop's thread.
        std::function<void(const QString &why)> connectionEnded;
    };

    // Memory a frame holds while it is processed: its bytes, the decoded JSON, a
    // UTF-16 copy of its longest text and that text decoded.
    static constexpr std::int64_t kFootprintPerByte = 4;
    // Frames up to this length may use the share of the budget kept for small frames.
    static constexpr std::uint32_t kSmallFrameLength = 64 * 1024;
    // The most a connection reads past the frame being read.
    static constexpr qsizetype kReadAhead = 16 * 1024;

    CompanionSocketLoop(
        int listenSocket, BrowserConnectionRegistry &registry, Limits limits, Callbacks callbacks);
    ~CompanionSocketLoop();
    CompanionSocketLoop(const CompanionSocketLoop &) = delete;
    CompanionSocketLoop &operator=(const CompanionSocketLoop &) = delete;

    // False when the loop's descriptors could not be made.
    bool start();
    // Ends the thread, tells every connection that Tandrel is quitting and
    // closes it; frames being processed may
    // still complete() afterwards (until the loop is destroyed), their answers
    // are dropped.
    // Answers being written, and the quitting words, are finished as their
    // peers read, each for up to the stall limit and all `within` it.
    void stop(std::optional<std::chrono::milliseconds> within = std::nullopt);
    // Thread-safe: the answer to the connection's frame (already framed).
    void complete(std::uint64_t connection, QByteArray answer);

private:
    struct Connection;
    struct Completion
    {
        std::uint64_t connection = 0;
        QByteArray answer;
    };

    void run();
    void acceptAll();
    void handleEvents(Connection &connection, std::uint32_t events);
    void readAvailable(Connection &connection);
    // One read of the socket into the connection's read-ahead; false when the
    // connection was closed or the socket holds nothing now.
    bool fillReadAhead(Connection &connection, bool &drained);
    // The whole frame goes to its handler; true when its answer was written at once.
    bool frameComplete(Connection &connection);
    void waitForMemory(Connection &connection);
    void startBody(Connection &connection, std::uint32_t length);
    std::int64_t chargeFor(const Connection &connection, qsizetype filled) const;
    // How many body bytes the connection may read next: 0 when they do not fit.
    qsizetype nextReadStep(const Connection &connection) const;
    void makeRoom(Connection &connection, qsizetype size);
    enum class FlushResult { sent, waiting, closed };

    void deliverCompletions();
    void resumeReadyConnections();
    void startAnswer(Connection &connection, QByteArray answer);
    FlushResult flush(Connection &connection);
    void resumeWaitingReaders();
    void closeStalled();
    // Answers a frame the peer stopped sending, then closes the connection.
    void refuseStalled(Connection &connection);
    // The peer's stream ended (`error` 0) or broke: a frame it left unfinished
    // is answered before the connection closes.
    void peerEnded(Connection &connection, int error);
    // Answers `why` in place of the frame under way, logs it with `logged`
    // after it, and closes.
    void refuseUnfinished(Connection &connection, const QString &why, const QString &logged = QString());
    // Tandrel is quitting: the peer is told so after the answer it is being
    // written, and the connection closes.
    void tellQuitting(Connection &connection);
    void finishQuitting(std::chrono::steady_clock::time_point giveUpAt);
    void ended(const QString &why);
    void close(Connection &connection);
    void watch(Connection &connection, std::uint32_t events);
    void release(Connection &connection);
    int waitTimeoutMs() const;

    int m_listenSocket;
    BrowserConnectionRegistry &m_registry;
    Limits m_limits;
    Callbacks m_callbacks;
    int m_epoll = -1;
    int m_wake = -1;
    std::thread m_thread;
    std::atomic<bool> m_stopping { false };
    bool m_queueTold = false;

    std::unordered_map<std::uint64_t, std::unique_ptr<Connection>> m_connections;
    std::deque<std::uint64_t> m_waitingForMemory;
    // Connections with frames in their read-ahead that epoll may not report again.
    std::deque<std::uint64_t> m_readyToRead;
    bool m_answered = false;
    CompanionFrameBudget m_budget;
    bool m_memoryFreed = false;
    bool m_largeFrameSinceTrim = false;

    std::mutex m_completionsLock;
    std::vector<Completion> m_completions;
};
