#pragma once

#include "Support/ProcessGuard.h"

#include <string>
#include <sys/types.h>
#include <vector>

namespace tandrel::test {

// A private X desktop for one test process: Xvfb on a free display, a session
// bus, the accessibility bus and openbox. Started before Qt touches the display
// and torn down by pid in reverse order. A guard process ends whatever still
// carries the desktop's runtime folder once the test process is gone, however
// it went (a crash, SIGKILL), so nothing of the desktop outlives it.
class VirtualDesktop
{
public:
    VirtualDesktop() = default;
    ~VirtualDesktop();
    VirtualDesktop(const VirtualDesktop &) = delete;
    VirtualDesktop &operator=(const VirtualDesktop &) = delete;

    bool start(bool withWindowManager = true);
    void stop();

    const std::string &error() const { return m_error; }
    const std::string &display() const { return m_display; }
    const std::string &runtimeDir() const { return m_runtimeDir; }

private:
    pid_t spawn(const std::vector<std::string> &argv, int extraFd = -1);
    void startGuard();
    bool fail(const std::string &message);

    std::string m_tempDir;
    std::string m_runtimeDir;
    std::string m_display;
    std::string m_error;
    std::vector<pid_t> m_pids;
    pid_t m_dbusPid = -1;
    ProcessGuard m_guard;
};

} // namespace tandrel::test
