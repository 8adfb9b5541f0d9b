#include "Support/XServerThrottle.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>

namespace tandrel::test {
namespace {

bool isOurChild(pid_t pid)
{
    if (pid <= 1)
        return false;
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(stat, line);
    // The parent's id is the second field after the command's closing parenthesis.
    const auto close = line.rfind(')');
    if (close == std::string::npos)
        return false;
    char state = 0;
    long parent = 0;
    return std::sscanf(line.c_str() + close + 1, " %c %ld", &state, &parent) == 2 && parent == ::getpid();
}

} // namespace

pid_t XServerThrottle::serverOfTestDesktop()
{
    const char *pid = std::getenv("TANDREL_TEST_XSERVER_PID");
    return pid ? static_cast<pid_t>(std::atol(pid)) : -1;
}

XServerThrottle::XServerThrottle(pid_t server, int stoppedMs, int periodMs)
{
    if (!isOurChild(server) || stoppedMs <= 0 || periodMs <= stoppedMs)
        return;
    m_pid = server;
    m_thread = std::thread([this, stoppedMs, periodMs] {
        using namespace std::chrono;
        auto next = steady_clock::now();
        while (!m_done.load()) {
            ::kill(m_pid, SIGSTOP);
            next += milliseconds(stoppedMs);
            std::this_thread::sleep_until(next); // clock: the throttle's own rhythm
            const auto stalledUntil = steady_clock::time_point(milliseconds(m_stalledUntilMs.load()));
            if (stalledUntil > next && !m_done.load()) {
                std::this_thread::sleep_until(stalledUntil); // clock: a stall as long as asked
                next = steady_clock::now();
            }
            ::kill(m_pid, SIGCONT);
            next += milliseconds(periodMs - stoppedMs);
            std::this_thread::sleep_until(next); // clock: the throttle's own rhythm
        }
    });
}

void XServerThrottle::stall(int ms)
{
    if (!active())
        return;
    using namespace std::chrono;
    m_stalledUntilMs
        = duration_cast<milliseconds>((steady_clock::now() + milliseconds(ms)).time_since_epoch()).count();
    ::kill(m_pid, SIGSTOP);
}

XServerThrottle::~XServerThrottle()
{
    m_done = true;
    if (m_thread.joinable())
        m_thread.join();
    if (m_pid > 0)
        ::kill(m_pid, SIGCONT);
}

} // namespace tandrel::test
