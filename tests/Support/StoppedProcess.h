#pragma once

#include "Support/Capture/WaitUntil.h"

#include <csignal>
#include <cstdio>
#include <fstream>
#include <string>
#include <sys/types.h>

namespace tandrel::test {

// The state letter of /proc/PID/stat ('R', 'S', 'T'...); 0 when it cannot be read.
inline char processState(pid_t pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(stat, line);
    const auto close = line.rfind(')');
    char state = 0;
    if (close == std::string::npos || std::sscanf(line.c_str() + close + 1, " %c", &state) != 1)
        return 0;
    return state;
}

// Stops `pid` (SIGSTOP) and returns once it really is stopped: kill() returns
// before a process running on another core has left user space, and what a
// test sends in between is still read and answered.
[[nodiscard]] inline bool stopProcess(pid_t pid, int timeoutMs = 20000)
{
    if (::kill(pid, SIGSTOP) != 0)
        return false;
    return waitUntil([&] { return processState(pid) == 'T'; }, timeoutMs);
}

} // namespace tandrel::test
