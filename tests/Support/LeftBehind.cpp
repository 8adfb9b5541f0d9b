#include "Support/LeftBehind.h"

#include "Support/ProcessGuard.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <string>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace tandrel::test {
namespace {

volatile sig_atomic_t forwardedTo = 0;

void forward(int signal)
{
    if (forwardedTo > 0)
        ::kill(pid_t(forwardedTo), signal);
}

std::string commandLine(pid_t pid)
{
    std::string line = procFile(pid, "cmdline");
    while (!line.empty() && line.back() == '\0')
        line.pop_back();
    for (char &c : line) {
        if (c == '\0')
            c = ' ';
    }
    return line;
}

std::string name(pid_t pid)
{
    std::string comm = procFile(pid, "comm");
    if (!comm.empty() && comm.back() == '\n')
        comm.pop_back();
    return comm;
}

// This process's live children: with it a subreaper, every orphan of its run.
std::vector<pid_t> children()
{
    std::vector<pid_t> found;
    const std::string self = std::to_string(::getpid());
    DIR *proc = ::opendir("/proc");
    if (!proc)
        return found;
    while (const dirent *item = ::readdir(proc)) {
        char *end = nullptr;
        const long pid = std::strtol(item->d_name, &end, 10);
        if (pid <= 0 || *end)
            continue;
        const std::string stat = procFile(pid_t(pid), "stat");
        const auto close = stat.rfind(')');
        if (close == std::string::npos || stat.size() < close + 4)
            continue;
        const char state = stat[close + 2];
        const auto parentEnd = stat.find(' ', close + 4);
        if (state != 'Z' && state != 'X' && stat.substr(close + 4, parentEnd - close - 4) == self)
            found.push_back(pid_t(pid));
    }
    ::closedir(proc);
    return found;
}

void reapEnded()
{
    while (::waitpid(-1, nullptr, WNOHANG) > 0) { }
}

// Waits while keep(children()) holds, reaping what ends, up to limit.
template<typename Keep>
void whileChildren(Keep keep, std::chrono::milliseconds limit)
{
    const auto start = std::chrono::steady_clock::now();
    // clock: the deadline of the state looked for inside
    while (std::chrono::steady_clock::now() - start < limit) {
        reapEnded();
        if (!keep(children()))
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(10)); // clock: between looks, bounded
    }
}

[[noreturn]] void exitAs(int status, bool leftSomething)
{
    if (WIFSIGNALED(status)) {
        // Dies as the child did, so that whoever ran it sees the same end;
        // the child's core, if any, is already written.
        const rlimit none { 0, 0 };
        ::setrlimit(RLIMIT_CORE, &none);
        ::signal(WTERMSIG(status), SIG_DFL);
        ::kill(::getpid(), WTERMSIG(status));
        ::_exit(128 + WTERMSIG(status));
    }
    const int code = WIFEXITED(status) ? WEXITSTATUS(status) : 1;
    ::_exit(code == 0 && leftSomething ? 1 : code);
}

} // namespace

void reapWhatThisProgramLeaves(const char *program)
{
    if (::prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0) != 0)
        return; // Leftovers are then found by their mark alone.
    const pid_t reaper = ::getpid();
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child < 0)
        return;
    if (child == 0) {
        ::prctl(PR_SET_CHILD_SUBREAPER, 0, 0, 0, 0);
        // Killed with the reaper (ctest's time-out kills only the process it started).
        ::prctl(PR_SET_PDEATHSIG, SIGKILL, 0, 0, 0);
        if (::getppid() != reaper)
            ::_exit(1);
        return;
    }
    forwardedTo = child;
    for (int signal : { SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2 }) {
        struct sigaction action = {};
        action.sa_handler = forward;
        ::sigaction(signal, &action, nullptr);
    }
    int status = 0;
    // clock: no time-out, the program's own run, which its runner bounds
    while (::waitpid(child, &status, 0) < 0) {
        if (errno != EINTR)
            ::_exit(1);
    }
    forwardedTo = 0;
    // The guards end what carries their program's mark, and are handed here too.
    auto anyGuard = [](const std::vector<pid_t> &live) {
        for (pid_t pid : live) {
            if (name(pid) == "tandrel-guard")
                return true;
        }
        return false;
    };
    whileChildren(anyGuard, std::chrono::seconds(150));
    // A process ended by signal a moment ago may still be going.
    whileChildren([](const std::vector<pid_t> &live) { return !live.empty(); }, std::chrono::seconds(2));
    bool leftSomething = false;
    // Ending one hands its own children here: look until none is left.
    for (int round = 0; round < 50; ++round) {
        reapEnded();
        const std::vector<pid_t> live = children();
        if (live.empty())
            break;
        for (pid_t pid : live) {
            std::fprintf(stderr, "%s: left running: pid %d: %s\n", program, int(pid), commandLine(pid).c_str());
            ::kill(pid, SIGKILL);
        }
        leftSomething = true;
        whileChildren([&](const std::vector<pid_t> &now) { return now == live; }, std::chrono::seconds(5));
    }
    exitAs(status, leftSomething);
}

} // namespace tandrel::test
