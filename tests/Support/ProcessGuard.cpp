#include "Support/ProcessGuard.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace tandrel::test {
namespace {

// What a guard calls itself: guards nest (a program's, its desktop's), and one
// ending the other midway would leave the inner one's work undone.
constexpr char guardName[] = "tandrel-guard";

bool isGuard(pid_t pid)
{
    std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
    std::string name;
    std::getline(comm, name);
    return name == guardName;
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

} // namespace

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
        std::ifstream environ("/proc/" + std::string(item->d_name) + "/environ", std::ios::binary);
        const std::string all((std::istreambuf_iterator<char>(environ)), std::istreambuf_iterator<char>());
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

void ProcessGuard::start(const std::string &entry, const std::string &folder)
{
    stop();
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return;
    const pid_t guarded = ::getpid();
    const pid_t pid = ::fork();
    if (pid == 0) {
        // Nothing is ever written: the read ends when the guarded process is
        // gone or stops its guard, and only then.
        ::close(fds[1]);
        ::prctl(PR_SET_NAME, guardName);
        const int devNull = ::open("/dev/null", O_RDWR);
        ::dup2(devNull, 0);
        ::dup2(devNull, 1);
        ::dup2(devNull, 2);
        // The guarded process's end, seen on its pidfd: a child it forked
        // without exec also holds the pipe, and must not hold the guard off.
        const int ended = int(::syscall(SYS_pidfd_open, guarded, 0));
        pollfd watched[2] = { { fds[0], POLLIN, 0 }, { ended, POLLIN, 0 } };
        // clock: no time-out, only the guarded process's end or its stop()
        while (::getppid() == guarded && ::poll(watched, ended >= 0 ? 2 : 1, -1) < 0 && errno == EINTR) { }
        endEveryCarrier(entry, guarded);
        // Removed here, not by a program run for it: a program would carry the
        // mark, and whoever ends its leftovers would end it too.
        if (!folder.empty()) {
            std::error_code ignored;
            std::filesystem::remove_all(folder, ignored);
        }
        ::_exit(0);
    }
    ::close(fds[0]);
    if (pid < 0) {
        ::close(fds[1]);
        return;
    }
    m_pid = pid;
    m_pipe = fds[1];
}

void ProcessGuard::stop()
{
    if (m_pipe < 0)
        return;
    ::close(m_pipe);
    m_pipe = -1;
    while (::waitpid(m_pid, nullptr, 0) < 0 && errno == EINTR) { }
    m_pid = -1;
}

void guardThisTestProgram()
{
    // clock: a mark for this program's children, no wait
    const std::string name = "TANDREL_TEST_PROGRAM_" + std::to_string(::getpid());
    ::setenv(name.c_str(), "1", 1);
    // Never stopped: the program's own end is what sets it off, after every
    // destructor and at-exit handler has had its turn.
    static ProcessGuard guard;
    guard.start(name + "=1");
}

} // namespace tandrel::test
