#include "Support/LeftBehind.h"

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
#include <grp.h>
#include <pwd.h>
#include <string>
#include <sys/prctl.h>
#include <sys/random.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace tandrel::test {
namespace {

volatile sig_atomic_t forwardedTo = 0;
// A signal sent to the reaper: the run's end, asked for. One that comes as the
// child ends may reach only its zombie, so each is kept as well as passed on.
volatile sig_atomic_t endedBy = 0;

void forward(int signal)
{
    endedBy = signal;
    if (forwardedTo > 0)
        ::kill(pid_t(forwardedTo), signal);
}

std::string commandLine(pid_t pid)
{
    return processCommandLine(pid);
}

// Fields of /proc/<pid>/stat after the command: state, parent, group, session.
struct Stat
{
    char state = 0;
    pid_t parent = 0;
    pid_t group = 0;
    pid_t session = 0;
};

bool readStat(pid_t pid, Stat &out)
{
    const std::string stat = procFile(pid, "stat");
    const auto close = stat.rfind(')');
    if (close == std::string::npos)
        return false;
    char state = 0;
    int parent = 0;
    int group = 0;
    int session = 0;
    if (std::sscanf(stat.c_str() + close + 1, " %c %d %d %d", &state, &parent, &group, &session) != 4)
        return false;
    out = { state, pid_t(parent), pid_t(group), pid_t(session) };
    return true;
}

// This process's children by the kernel's own account, zombies included (a
// leader that exited while its threads run stays one): with it a subreaper,
// every orphan of its run.
std::vector<pid_t> children()
{
    std::vector<pid_t> found;
    DIR *tasks = ::opendir("/proc/self/task");
    if (!tasks)
        return found;
    while (const dirent *task = ::readdir(tasks)) {
        if (task->d_name[0] == '.')
            continue;
        const std::string list = procFile(::getpid(), ("task/" + std::string(task->d_name) + "/children").c_str());
        const char *at = list.c_str();
        char *end = nullptr;
        for (long pid = std::strtol(at, &end, 10); end != at; pid = std::strtol(at, &end, 10)) {
            if (std::find(found.begin(), found.end(), pid_t(pid)) == found.end())
                found.push_back(pid_t(pid));
            at = end;
        }
    }
    ::closedir(tasks);
    std::sort(found.begin(), found.end());
    return found;
}

void reapEnded()
{
    while (::waitpid(-1, nullptr, WNOHANG | __WALL) > 0) { }
}

// Nothing left: no child listed, and the kernel's wait says there is none at
// all, twice, with everything reapable reaped between the looks.
bool noChildLeft()
{
    for (int look = 0; look < 2; ++look) {
        reapEnded();
        if (!children().empty())
            return false;
        if (::waitpid(-1, nullptr, WNOHANG | __WALL) >= 0 || errno != ECHILD)
            return false;
    }
    return true;
}

bool descendsFromHere(pid_t pid)
{
    const pid_t self = ::getpid();
    for (int depth = 0; depth < 4096 && pid > 1; ++depth) {
        Stat stat;
        if (!readStat(pid, stat))
            return false;
        if (stat.parent == self)
            return true;
        pid = stat.parent;
    }
    return false;
}

// Kills the process groups and sessions the named leftovers are in, where
// every member descends from here: a fork chain's newest link may not have
// been handed here yet when it is looked for. The reaper's own group and
// session are never among them.
void killGroupsOf(const std::vector<pid_t> &leftovers)
{
    std::vector<pid_t> groups;
    std::vector<pid_t> sessions;
    for (pid_t pid : leftovers) {
        Stat stat;
        if (!readStat(pid, stat))
            continue;
        if (stat.group > 1 && stat.group != ::getpgrp())
            groups.push_back(stat.group);
        if (stat.session > 1 && stat.session != ::getsid(0))
            sessions.push_back(stat.session);
    }
    DIR *proc = ::opendir("/proc");
    if (!proc)
        return;
    std::vector<pid_t> members;
    std::vector<pid_t> foreign;
    while (const dirent *item = ::readdir(proc)) {
        char *end = nullptr;
        const long pid = std::strtol(item->d_name, &end, 10);
        Stat stat;
        if (pid <= 0 || *end || !readStat(pid_t(pid), stat))
            continue;
        const bool inGroup = std::find(groups.begin(), groups.end(), stat.group) != groups.end();
        const bool inSession = std::find(sessions.begin(), sessions.end(), stat.session) != sessions.end();
        if (!inGroup && !inSession)
            continue;
        if (descendsFromHere(pid_t(pid)))
            members.push_back(stat.group);
        else
            foreign.push_back(stat.group);
    }
    ::closedir(proc);
    for (pid_t group : members) {
        if (std::find(foreign.begin(), foreign.end(), group) == foreign.end() && group != ::getpgrp())
            ::kill(-group, SIGKILL);
    }
}

// Why opening /dev/null read-write, writing to it and reading it back as the
// null device does fails for this process (empty when it works): a nodev
// mount, a /dev it may not search, an access list, all with the mode 0666.
std::string nullDeviceRefused()
{
    const int fd = ::open("/dev/null", O_RDWR | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return std::string("opening it read-write fails with ") + ::strerrorname_np(errno) + " (" + std::strerror(errno) + ")";
    std::string refused;
    char byte = 'x';
    const ssize_t wrote = ::write(fd, &byte, 1);
    if (wrote != 1)
        refused = wrote < 0 ? std::string("writing to it fails with ") + ::strerrorname_np(errno) : "a write to it takes no byte";
    else if (const ssize_t read = ::read(fd, &byte, 1); read != 0)
        refused = read < 0 ? std::string("reading it fails with ") + ::strerrorname_np(errno) : "a read from it gives bytes";
    ::close(fd);
    return refused;
}

// The same, for user nobody: a run as root may open what no other user can.
std::string nullDeviceRefusedToNobody(uid_t nobody, gid_t nobodyGroup)
{
    int said[2];
    if (::pipe2(said, O_CLOEXEC) != 0)
        return {};
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(said[0]);
        std::string refused = "no user nobody to try it as";
        if (::setgroups(0, nullptr) == 0 && ::setgid(nobodyGroup) == 0 && ::setuid(nobody) == 0)
            refused = nullDeviceRefused();
        (void)!::write(said[1], refused.data(), refused.size());
        ::_exit(0);
    }
    ::close(said[1]);
    std::string refused;
    char buffer[256];
    for (ssize_t got; child > 0 && ((got = ::read(said[0], buffer, sizeof buffer)) > 0 || (got < 0 && errno == EINTR));) {
        if (got > 0)
            refused.append(buffer, size_t(got));
    }
    ::close(said[0]);
    while (child > 0 && ::waitpid(child, nullptr, 0) < 0 && errno == EINTR) { }
    return refused;
}

// What /dev/null is, when it is no longer the null device every process may
// read and write (empty while it is): a run as root that moved, removed,
// replaced, chmodded or remounted it breaks every later test that opens it.
std::string nullDeviceBroken()
{
    struct stat info = {};
    if (::lstat("/dev/null", &info) != 0)
        return "missing";
    if (!S_ISCHR(info.st_mode)) {
        return S_ISREG(info.st_mode) ? "a regular file of " + std::to_string(info.st_size) + " bytes"
                                     : "no character device";
    }
    if (info.st_rdev != ::makedev(1, 3))
        return "the character device " + std::to_string(::major(info.st_rdev)) + "," + std::to_string(::minor(info.st_rdev));
    if ((info.st_mode & 0666) != 0666) {
        char mode[8];
        std::snprintf(mode, sizeof mode, "%04o", unsigned(info.st_mode & 07777));
        return std::string("the null device with mode ") + mode;
    }
    if (const std::string refused = nullDeviceRefused(); !refused.empty())
        return "the null device, but " + refused;
    if (::geteuid() == 0) {
        const passwd *nobody = ::getpwnam("nobody");
        const std::string refused = nullDeviceRefusedToNobody(nobody ? nobody->pw_uid : 65534, nobody ? nobody->pw_gid : 65534);
        if (!refused.empty())
            return "the null device, but for user nobody " + refused;
    }
    return {};
}

// Waits while keep() holds and no new signal asked the reaper to end, up to limit.
template<typename Keep>
void waitWhile(Keep keep, std::chrono::seconds limit)
{
    const sig_atomic_t before = endedBy;
    const auto start = std::chrono::steady_clock::now();
    // clock: the deadline of the state looked for inside
    while (endedBy == before && std::chrono::steady_clock::now() - start < limit) {
        reapEnded();
        if (!keep())
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(10)); // clock: between looks, bounded
    }
}

// The guards the program registered. A registration counts only when the
// kernel says the program itself sent it and it carries the key only the
// program holds: a leftover can neither open this socket through /proc nor
// send on it as the program.
// Also the leftovers a guard names once the program is gone, each kept once
// by its pid, in leftovers.
struct Leftover
{
    pid_t pid = 0;
    std::string commandLine;
};

void readRegistered(int registry, pid_t program, const RegistryKey &key, std::vector<StartedProcess> &guards,
    std::vector<Leftover> &leftovers)
{
    for (;;) {
        // Room for either kind; each is copied out once its size says which it is.
        alignas(LeftoverReport) unsigned char received[std::max(sizeof(LeftoverReport), sizeof(GuardRegistration))];
        iovec data { received, sizeof received };
        alignas(cmsghdr) char control[CMSG_SPACE(sizeof(ucred))];
        msghdr message = {};
        message.msg_iov = &data;
        message.msg_iovlen = 1;
        message.msg_control = control;
        message.msg_controllen = sizeof control;
        const ssize_t got = ::recvmsg(registry, &message, MSG_DONTWAIT | MSG_CMSG_CLOEXEC);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return;
        const cmsghdr *header = CMSG_FIRSTHDR(&message);
        // A guard's report counts from whoever sends it: naming more never
        // hides a leftover.
        if (got == ssize_t(sizeof(LeftoverReport)) && !(message.msg_flags & MSG_TRUNC)) {
            LeftoverReport report;
            std::memcpy(&report, received, sizeof report);
            if (report.key != key || report.tag != LeftoverReport {}.tag)
                continue;
            const std::string line(report.commandLine.data(), strnlen(report.commandLine.data(), report.commandLine.size()));
            if (std::none_of(leftovers.begin(), leftovers.end(), [&](const Leftover &each) { return each.pid == report.pid; }))
                leftovers.push_back({ report.pid, line });
            continue;
        }
        GuardRegistration registration;
        if (got != ssize_t(sizeof registration) || (message.msg_flags & (MSG_TRUNC | MSG_CTRUNC)) || !header
            || header->cmsg_level != SOL_SOCKET || header->cmsg_type != SCM_CREDENTIALS)
            continue;
        std::memcpy(&registration, received, sizeof registration);
        ucred sender;
        std::memcpy(&sender, CMSG_DATA(header), sizeof sender);
        if (sender.pid == program && registration.key == key && registration.guard.pid > 0 && registration.guard.started > 0)
            guards.push_back(registration.guard);
    }
}

// A registered guard by its pid and start time: one that took a dead guard's pid is none.
bool isRegisteredGuard(pid_t pid, const std::vector<StartedProcess> &guards)
{
    const StartedProcess now { pid, processStartTime(pid) };
    return std::find(guards.begin(), guards.end(), now) != guards.end();
}

bool anyGuardRunning(const std::vector<StartedProcess> &guards)
{
    for (pid_t pid : children()) {
        Stat stat;
        if (isRegisteredGuard(pid, guards) && readStat(pid, stat) && stat.state != 'Z')
            return true;
    }
    return false;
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

namespace {

// A run that cannot be watched would pass whatever it leaves: it fails here,
// saying why, rather than go on unwatched.
[[noreturn]] void reaperFailed(const char *program, const char *what, int error)
{
    std::fprintf(stderr, "%s: cannot watch what this run leaves (%s: %s)\n", program, what, std::strerror(error));
    std::fflush(nullptr);
    ::_exit(1);
}

} // namespace

void reapWhatThisProgramLeaves(const char *program)
{
    if (::prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0) != 0)
        reaperFailed(program, "PR_SET_CHILD_SUBREAPER", errno);
    const pid_t reaper = ::getpid();
    // Blamed on this run only if it was whole when the run began.
    const bool nullDeviceWhole = nullDeviceBroken().empty();
    // A socket, not a pipe: /proc/<pid>/fd opens a pipe for anyone who may
    // look, but never a socket; and each datagram carries its sender's pid.
    int registry[2];
    if (::socketpair(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0, registry) != 0)
        reaperFailed(program, "socketpair", errno);
    const int passCredentials = 1;
    RegistryKey key {};
    if (::setsockopt(registry[0], SOL_SOCKET, SO_PASSCRED, &passCredentials, sizeof passCredentials) != 0)
        reaperFailed(program, "SO_PASSCRED", errno);
    if (::getrandom(key.data(), key.size(), 0) != ssize_t(key.size()))
        reaperFailed(program, "getrandom", errno);
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child < 0)
        reaperFailed(program, "fork", errno);
    if (child == 0) {
        ::prctl(PR_SET_CHILD_SUBREAPER, 0, 0, 0, 0);
        // Killed with the reaper (ctest's time-out kills only the process it started).
        ::prctl(PR_SET_PDEATHSIG, SIGKILL, 0, 0, 0);
        if (::getppid() != reaper)
            ::_exit(1);
        ::close(registry[0]);
        registerGuardsWith(registry[1], key);
        return;
    }
    ::close(registry[1]);
    forwardedTo = child;
    for (int signal : { SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2 }) {
        struct sigaction action = {};
        action.sa_handler = forward;
        ::sigaction(signal, &action, nullptr);
    }
    // Its registrations are read while the ended program is still a zombie,
    // so that the sender's pid each carries is still its own.
    siginfo_t ended = {};
    // clock: no time-out, the program's own run, which its runner bounds
    while (::waitid(P_PID, id_t(child), &ended, WEXITED | WNOWAIT) < 0) {
        if (errno != EINTR)
            ::_exit(1);
    }
    // The guards the program started end what carries its mark, and are
    // handed here too; known by the pid and start time each was registered
    // with, never by a name.
    std::vector<StartedProcess> guards;
    std::vector<Leftover> reported;
    readRegistered(registry[0], child, key, guards, reported);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0) {
        if (errno != EINTR)
            ::_exit(1);
    }
    forwardedTo = 0;
    // Asked to end, they get the grace a process ended by signal gets.
    // What they find left running they report here before they end it.
    // No registration counts any more: the program's pid is free for another.
    const pid_t noProgram = -1;
    waitWhile([&] {
        readRegistered(registry[0], noProgram, key, guards, reported);
        return anyGuardRunning(guards);
    }, std::chrono::seconds(endedBy ? 2 : 150));
    readRegistered(registry[0], noProgram, key, guards, reported);
    ::close(registry[0]);
    bool leftSomething = false;
    std::vector<pid_t> named;
    // Ended by a guard or not, what the program left running fails it by name.
    for (const Leftover &each : reported) {
        std::fprintf(stderr, "%s: left running: pid %d: %s\n", program, int(each.pid), each.commandLine.c_str());
        named.push_back(each.pid);
        leftSomething = true;
    }
    // What the program's end woke, or a signal ended a moment ago, may still
    // be going: waited for while any of it is at work, never for a set time.
    if (!endedBy) {
        Settling settling;
        waitWhile([&] {
            if (noChildLeft())
                return false;
            std::vector<pid_t> running = children();
            std::erase_if(running, processEnding);
            return !settling.settled(running);
        }, std::chrono::seconds(settlingLimitSeconds));
    }
    // Ending one hands its own children here, and a fork chain hands on a new
    // link as each ends: look until the kernel says no child is left.
    const auto start = std::chrono::steady_clock::now();
    // clock: the deadline of the state looked for inside
    while (!noChildLeft() && std::chrono::steady_clock::now() - start < std::chrono::seconds(60)) {
        const std::vector<pid_t> live = children();
        for (pid_t pid : live) {
            const bool guard = isRegisteredGuard(pid, guards);
            if (!guard && std::find(named.begin(), named.end(), pid) == named.end()) {
                std::fprintf(stderr, "%s: left running: pid %d: %s\n", program, int(pid), commandLine(pid).c_str());
                named.push_back(pid);
            }
            ::kill(pid, SIGKILL);
        }
        killGroupsOf(live);
        leftSomething = leftSomething || !named.empty();
        std::this_thread::sleep_for(std::chrono::milliseconds(5)); // clock: between looks, bounded
    }
    const std::string nullDevice = nullDeviceWhole ? nullDeviceBroken() : std::string();
    if (!nullDevice.empty()) {
        std::fprintf(stderr, "%s: /dev/null is no longer the null device (character device 1,3, mode 0666) after this run: "
                             "it is %s\n", program, nullDevice.c_str());
        leftSomething = true;
    }
    if (endedBy && !WIFSIGNALED(status)) {
        // Asked to end, and the program did not die of it: the signal's own end.
        ::signal(endedBy, SIG_DFL);
        ::kill(::getpid(), endedBy);
        ::_exit(128 + endedBy);
    }
    exitAs(status, leftSomething);
}

} // namespace tandrel::test
