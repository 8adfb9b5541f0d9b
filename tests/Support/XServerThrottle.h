#pragma once

#include <atomic>
#include <cstdint>
#include <sys/types.h>
#include <thread>

namespace tandrel::test {

// Starves an X server that this test process started: stopped for stoppedMs
// of every periodMs, as a loaded machine leaves its display server waiting.
// Everything on that display (grabs, painting, input) answers late in the
// stopped bursts. The server runs on freely again on destruction.
class XServerThrottle
{
public:
    // Refuses (active() false) a process that is not our own child: no other
    // X server is ever stopped. The test desktop's server is in
    // $TANDREL_TEST_XSERVER_PID (serverOfTestDesktop()).
    XServerThrottle(pid_t server, int stoppedMs, int periodMs);

    static pid_t serverOfTestDesktop();
    ~XServerThrottle();
    XServerThrottle(const XServerThrottle &) = delete;
    XServerThrottle &operator=(const XServerThrottle &) = delete;

    bool active() const { return m_thread.joinable(); }
    // Stops the server at once and keeps it stopped for ms, then throttles on.
    // Safe to call from a thread that itself waits on the server.
    void stall(int ms);

private:
    pid_t m_pid = -1;
    std::atomic<bool> m_done { false };
    std::atomic<int64_t> m_stalledUntilMs { 0 }; // steady clock
    std::thread m_thread;
};

} // namespace tandrel::test
