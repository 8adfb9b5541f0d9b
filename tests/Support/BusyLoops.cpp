#include "Support/BusyLoops.h"

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

namespace tandrel::test {

BusyLoops::BusyLoops(int count)
{
    for (int n = 0; n < count; ++n) {
        const pid_t pid = ::fork();
        if (pid == 0) {
            // Nothing but arithmetic after fork() in a threaded parent.
            for (;;)
                __asm__ volatile("" ::: "memory");
        }
        if (pid > 0)
            m_pids.push_back(pid);
    }
}

BusyLoops::~BusyLoops()
{
    for (const pid_t pid : m_pids)
        ::kill(pid, SIGKILL);
    for (const pid_t pid : m_pids)
        ::waitpid(pid, nullptr, 0);
}

} // namespace tandrel::test
