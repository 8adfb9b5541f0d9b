#include "Support/ProcessGuard.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <poll.h>
#include <sstream>
#include <sys/prctl.h>
#include <sys/random.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace tandrel::test {
namespace {

// What a guard calls itself: guards nest (a program's, its desktop's), and one
// ending the other midway would leave the inner one's work undone.
constexpr char guardName[] = "tandrel-guard";

// Where this process registers its guards with the reaper, and which process
// set it: a fork of it that starts a guard of its own is no program's guard
// (and the reaper takes registrations from the program's pid alone).
int registry = -1;
pid_t registrant = 0;
RegistryKey registryKey {};

// Spared by the guard alone, so that a desktop's guard may finish its folder:
// the run's reaper, which knows its guards by pid, names whatever outlives it.
bool isGuard(pid_t pid)
{
    return procFile(pid, "comm") == std::string(guardName) + "\n";
}

// Ends every process carrying entry but spare: asked (SIGTERM) for the first
// seconds, then killed, until none is left. A loaded machine may take long to
// end them; the deadline only guards against one that never goes.
void endEveryCarrier(const std::string &entry, pid_t spare)
{
    const auto start = std::chrono::steady_clock::now();
    // clock: the deadline of the state looked for inside; SIGKILL after a grace
    while (std::chrono::steady_clock::now() - start < std::chrono::seconds(120)) {
        std::vector<pid_t> left = processesCarrying(entry);
        std::erase(left, spare);
        std::erase_if(left, isGuard);
        if (left.empty())
            return;
        const bool asked = std::chrono::steady_clock::now() - start < std::chrono::seconds(2);
        for (pid_t pid : left)
            ::kill(pid, asked ? SIGTERM : SIGKILL);
        std::this_thread::sleep_for(std::chrono::milliseconds(20)); // clock: between looks, bounded
    }
}

// What carries entry and still runs: not spare, no guard, none already ending.
std::vector<pid_t> stillRunning(const std::string &entry, pid_t spare)
{
    std::vector<pid_t> running = processesCarrying(entry);
    std::erase_if(running, [&](pid_t pid) { return pid == spare || isGuard(pid) || processEnding(pid); });
    return running;
}

// The program is gone, so every descriptor it held is closed and what
// listened on one is woken: what then ends on its own is no leftover, however
// long a loaded machine takes to run it. Waits until all of it rests.
void settleAfter(const std::string &entry, pid_t spare)
{
    Settling settling;
    const auto start = std::chrono::steady_clock::now();
    // clock: the deadline of the state looked for inside
    while (!settling.settled(stillRunning(entry, spare))
        && std::chrono::steady_clock::now() - start < std::chrono::seconds(settlingLimitSeconds))
        std::this_thread::sleep_for(std::chrono::milliseconds(20)); // clock: between looks, bounded
}

// Names every process still carrying entry to the run's reaper: the program
// ended and left them running. Looked at before any is ended, so that none
// goes unnamed.
void reportLeftovers(const std::string &entry, pid_t spare)
{
    if (registry < 0)
        return;
    for (pid_t pid : stillRunning(entry, spare)) {
        LeftoverReport report;
        report.key = registryKey;
        report.pid = pid;
        const std::string line = processCommandLine(pid);
        line.copy(report.commandLine.data(), report.commandLine.size() - 1);
        while (::send(registry, &report, sizeof report, MSG_NOSIGNAL) < 0 && errno == EINTR) { }
    }
}

} // namespace

namespace {

// A zombie leader whose threads run on has no environment of its own left;
// a running thread of it still has the process's.
std::string threadsEnvironment(pid_t pid)
{
    const std::string folder = "/proc/" + std::to_string(pid) + "/task";
    DIR *tasks = ::opendir(folder.c_str());
    if (!tasks)
        return {};
    std::string found;
    while (const dirent *task = ::readdir(tasks)) {
        if (task->d_name[0] == '.' || std::to_string(pid) == task->d_name)
            continue;
        found = procFile(pid, ("task/" + std::string(task->d_name) + "/environ").c_str());
        if (!found.empty())
            break;
    }
    ::closedir(tasks);
    return found;
}

} // namespace

namespace {

// Whether a thread of the process itself runs, waits for the processor, or
// is held in the kernel; and the children of each of its threads, in found.
bool threadsAtWork(pid_t pid, std::vector<pid_t> &found)
{
    const std::string folder = "/proc/" + std::to_string(pid) + "/task";
    DIR *tasks = ::opendir(folder.c_str());
    if (!tasks)
        return false;
    bool atWork = false;
    while (const dirent *task = ::readdir(tasks)) {
        if (task->d_name[0] == '.')
            continue;
        const std::string thread = "task/" + std::string(task->d_name) + "/";
        const std::string stat = procFile(pid, (thread + "stat").c_str());
        const auto close = stat.rfind(')');
        if (close != std::string::npos && close + 2 < stat.size() && (stat[close + 2] == 'R' || stat[close + 2] == 'D'))
            atWork = true;
        const std::string children = procFile(pid, (thread + "children").c_str());
        const char *at = children.c_str();
        char *end = nullptr;
        for (long child = std::strtol(at, &end, 10); end != at; child = std::strtol(at, &end, 10)) {
            found.push_back(pid_t(child));
            at = end;
        }
    }
    ::closedir(tasks);
    return atWork;
}

} // namespace

bool processAtWork(pid_t pid)
{
    // A process waiting for its own child (a fork it waits on, a program it
    // runs) is at work while that child is.
    std::vector<pid_t> tree { pid };
    for (size_t at = 0; at < tree.size() && at < 4096; ++at) {
        if (threadsAtWork(tree[at], tree))
            return true;
    }
    return false;
}

bool Settling::settled(std::vector<pid_t> running)
{
    std::sort(running.begin(), running.end());
    if (running.empty())
        return true;
    // A wake-up happens at once, but a look at many processes is no single
    // moment: one woken by another's end after it was looked at is seen at
    // work on the next look.
    if (std::any_of(running.begin(), running.end(), processAtWork)) {
        m_quietBefore = false;
        return false;
    }
    const bool again = m_quietBefore && running == m_quiet;
    m_quiet = std::move(running);
    m_quietBefore = true;
    return again;
}

bool processEnding(pid_t pid)
{
    const std::string status = procFile(pid, "status");
    if (status.empty())
        return true;
    auto field = [&](const char *name) -> std::string {
        const std::string wanted = std::string("\n") + name + ":\t";
        const auto at = status.find(wanted);
        if (at == std::string::npos)
            return {};
        const auto from = at + wanted.size();
        return status.substr(from, status.find('\n', from) - from);
    };
    const std::string state = field("State");
    if (!state.empty() && (state[0] == 'Z' || state[0] == 'X')) {
        // A zombie leader whose threads still run is no process that ended.
        const std::string threads = field("Threads");
        return threads.empty() || threads == "1" || threads == "0";
    }
    const unsigned long long killBit = 1ULL << (SIGKILL - 1);
    for (const char *pending : { "SigPnd", "ShdPnd" }) {
        const std::string mask = field(pending);
        if (!mask.empty() && (std::strtoull(mask.c_str(), nullptr, 16) & killBit))
            return true;
    }
    return false;
}

std::string processCommandLine(pid_t pid)
{
    std::string line = procFile(pid, "cmdline");
    while (!line.empty() && line.back() == '\0')
        line.pop_back();
    for (char &c : line) {
        if (c == '\0')
            c = ' ';
    }
    if (line.empty()) {
        line = procFile(pid, "comm");
        if (!line.empty() && line.back() == '\n')
            line.pop_back();
        line = "[" + line + "]";
    }
    return line;
}

std::string procFile(pid_t pid, const char *name)
{
    std::string text;
    const int fd = ::open(("/proc/" + std::to_string(pid) + "/" + name).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return text;
    char buffer[4096];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        text.append(buffer, size_t(got));
    }
    ::close(fd);
    return text;
}

std::vector<pid_t> processesCarrying(const std::string &entry)
{
    std::vector<pid_t> found;
    DIR *proc = ::opendir("/proc");
    if (!proc)
        return found;
    while (const dirent *item = ::readdir(proc)) {
        char *end = nullptr;
        const long pid = std::strtol(item->d_name, &end, 10);
        if (pid <= 0 || *end || pid == ::getpid())
            continue;
        std::string all = procFile(pid_t(pid), "environ");
        if (all.empty())
            all = threadsEnvironment(pid_t(pid));
        // Each entry ends in a NUL: one before the first makes every entry whole.
        const std::string wanted = std::string(1, '\0') + entry + std::string(1, '\0');
        if ((std::string(1, '\0') + all).find(wanted) != std::string::npos)
            found.push_back(pid_t(pid));
    }
    ::closedir(proc);
    return found;
}

ProcessGuard::~ProcessGuard()
{
    stop();
}

namespace {

// Closes every descriptor but those kept: the guard outlives the program, and
// one it held (a pipe ctest reads the test's output from) would keep a reader
// waiting for the guard.
void closeAllBut(std::vector<int> kept)
{
    std::sort(kept.begin(), kept.end());
    unsigned int from = 3;
    for (int fd : kept) {
        if (fd < int(from))
            continue;
        if (unsigned(fd) > from)
            ::syscall(SYS_close_range, from, unsigned(fd) - 1, 0);
        from = unsigned(fd) + 1;
    }
    ::syscall(SYS_close_range, from, ~0U, 0);
}

// The guard's own life: until the guarded process is gone (its pidfd says so)
// or stop() writes to stopped; then its work, and its end closes done.
[[noreturn]] void guardUntilEnded(int stopped, int done, int ended, pid_t guarded, const std::string &entry,
    const std::string &folder, ProcessGuard::Stop stop)
{
    ::prctl(PR_SET_NAME, guardName);
    const int devNull = ::open("/dev/null", O_RDWR);
    ::dup2(devNull, 0);
    ::dup2(devNull, 1);
    ::dup2(devNull, 2);
    closeAllBut({ stopped, done, ended, registry });
    pollfd watched[2] = { { ended, POLLIN, 0 }, { stopped, POLLIN, 0 } };
    int count = ended >= 0 ? 2 : 1;
    if (ended < 0)
        watched[0] = watched[1];
    // Set off by stop() on purpose, a fixture ends what it started itself; set
    // off by the program's end, what is still running was left running.
    bool asked = false;
    for (;;) {
        // clock: no time-out, only the guarded process's end or its stop()
        if (::poll(watched, nfds_t(count), -1) < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        if (ended >= 0 && watched[0].revents)
            break;
        char byte;
        const ssize_t got = ::read(stopped, &byte, 1);
        if (got < 0 && errno == EINTR)
            continue;
        // A byte is stop(). The end of the pipe alone is the guarded process
        // gone, or only its exec (the pipe closes on exec): the pidfd tells.
        // Stopped by the program's own exit, the guard still waits for its
        // end: until then the program holds what its helpers wait on.
        if (got > 0 && stop == ProcessGuard::Stop::onPurpose) {
            asked = true;
            break;
        }
        if (ended < 0)
            break;
        count = 1;
    }
    if (!asked) {
        settleAfter(entry, guarded);
        reportLeftovers(entry, guarded);
    }
    endEveryCarrier(entry, guarded);
    // Removed here, not by a program run for it: a program would carry the
    // mark, and whoever ends its leftovers would end it too.
    if (!folder.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
    ::_exit(0);
}

} // namespace

namespace {

// A guard that cannot start would let what the program leaves run on
// unnamed: the program ends here, saying why, rather than pass without it.
[[noreturn]] void guardFailed(const char *what, int error)
{
    std::fprintf(stderr, "tandrel test guard: cannot start (%s: %s); what this program leaves would go unnamed\n", what,
        std::strerror(error));
    std::fflush(nullptr);
    ::_exit(1);
}

} // namespace

void ProcessGuard::start(const std::string &entry, const std::string &folder, Stop stopping)
{
    stop();
    int stopped[2];
    int done[2];
    if (::pipe2(stopped, O_CLOEXEC) != 0)
        guardFailed("pipe", errno);
    if (::pipe2(done, O_CLOEXEC) != 0)
        guardFailed("pipe", errno);
    // The guard's pid, from the fork between: the program registers it itself.
    int told[2];
    if (::pipe2(told, O_CLOEXEC) != 0)
        guardFailed("pipe", errno);
    const pid_t guarded = ::getpid();
    // Opened here, by the guarded process itself: it names this process for
    // good, whatever pid is later reused.
    const int ended = int(::syscall(SYS_pidfd_open, guarded, 0));
    const pid_t first = ::fork();
    if (first == 0) {
        // The guard must outlive every way the program ends: in a session
        // (and process group) of its own, a signal to the program's group
        // (Ctrl-C) misses it, and forked once more it is no descendant of the
        // program, which ctest's time-out walks to kill the whole tree. It is
        // handed to the nearest reaper (the suite's, or init).
        ::setsid();
        const pid_t guard = ::fork();
        if (guard > 0)
            while (::write(told[1], &guard, sizeof guard) < 0 && errno == EINTR) { }
        if (guard == 0) {
            ::close(stopped[1]);
            ::close(done[0]);
            guardUntilEnded(stopped[0], done[1], ended, guarded, entry, folder, stopping);
        }
        ::_exit(guard > 0 ? 0 : 1);
    }
    ::close(stopped[0]);
    ::close(done[1]);
    ::close(told[1]);
    if (ended >= 0)
        ::close(ended);
    if (first < 0)
        guardFailed("fork", errno);
    while (::waitpid(first, nullptr, 0) < 0 && errno == EINTR) { }
    pid_t guard = 0;
    while (::read(told[0], &guard, sizeof guard) < 0 && errno == EINTR) { }
    ::close(told[0]);
    if (guard <= 0)
        guardFailed("fork", EAGAIN);
    if (guard > 0 && registry >= 0 && ::getpid() == registrant) {
        // Its start time is read while the guard still runs (it ends only
        // after this program), so the pid it names is the guard's own.
        const GuardRegistration registration { registryKey, { guard, processStartTime(guard) } };
        while (::send(registry, &registration, sizeof registration, MSG_NOSIGNAL) < 0 && errno == EINTR) { }
    }
    m_stop = stopped[1];
    m_done = done[0];
    m_owner = ::getpid();
    m_stopping = stopping;
}

void ProcessGuard::stop()
{
    // A fork of the program inherits its guard (a static, whose destructor
    // runs at the fork's exit): only the process that started it stops it.
    if (m_stop < 0 || ::getpid() != m_owner)
        return;
    const char byte = 's';
    while (::write(m_stop, &byte, 1) < 0 && errno == EINTR) { }
    ::close(m_stop);
    m_stop = -1;
    // The guard is no child of this process: its end is seen as the end of
    // the pipe only it holds. At the program's end it is not waited for: it
    // waits for that end itself, and the run's reaper waits for it.
    char ignored;
    while (m_stopping == Stop::onPurpose && ::read(m_done, &ignored, 1) < 0 && errno == EINTR) { }
    ::close(m_done);
    m_done = -1;
}

void guardThisTestProgram()
{
    // clock: a mark for this program's children, no wait
    const std::string name = "TANDREL_TEST_PROGRAM_" + std::to_string(::getpid());
    // Its value is drawn for this run alone: a pid is reused, and a stranger
    // still carrying an earlier run's mark for it is no leftover of this one.
    unsigned char drawn[16];
    if (::getrandom(drawn, sizeof drawn, 0) != ssize_t(sizeof drawn))
        guardFailed("getrandom", errno);
    std::string value;
    for (unsigned char byte : drawn) {
        value += "0123456789abcdef"[byte >> 4];
        value += "0123456789abcdef"[byte & 15];
    }
    ::setenv(name.c_str(), value.c_str(), 1);
    // Set off by the program's own end: stopped as its statics go, after every
    // at-exit handler registered later, or by its pidfd however it ended.
    // Either way what is still running was left running, and is named.
    static ProcessGuard guard;
    guard.start(name + "=" + value, {}, ProcessGuard::Stop::programsEnd);
}

void registerGuardsWith(int socket, const RegistryKey &key)
{
    registry = socket;
    registrant = ::getpid();
    registryKey = key;
}

unsigned long long processStartTime(pid_t pid)
{
    const std::string stat = procFile(pid, "stat");
    const auto close = stat.rfind(')');
    if (close == std::string::npos)
        return 0;
    // The start time is the twentieth field after the command.
    std::istringstream fields(stat.substr(close + 1));
    std::string skipped;
    for (int field = 0; field < 19; ++field)
        fields >> skipped;
    unsigned long long started = 0;
    return fields >> started ? started : 0;
}

} // namespace tandrel::test
