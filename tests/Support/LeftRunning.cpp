#include "Support/LeftRunning.h"

#include "Support/HelperProcess.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char **environ;

namespace tandrel::test {
namespace {

constexpr char helperName[] = "left-running";

// The process left behind: a program of its own (exec'd, as the crash handler
// is), waiting until the killing test closes its end of the FIFO.
int leftRunning(int, char **)
{
    const char *fifo = std::getenv("TANDREL_TEST_LEFT_FIFO");
    const int held = fifo ? ::open(fifo, O_RDONLY | O_CLOEXEC) : -1;
    if (held < 0)
        return 1;
    char byte;
    while (::read(held, &byte, 1) < 0 && errno == EINTR) { }
    return 0;
}

const bool registered = registerHelper(helperName, leftRunning);

} // namespace

void leaveADaemonRunningAndWait()
{
    (void)registered;
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return;
    // Made before the fork: the test program has threads, so the children
    // only call what is safe between fork and exec.
    std::vector<std::string> entries;
    for (char **entry = environ; *entry; ++entry) {
        if (std::strncmp(*entry, "TANDREL_TEST_HELPER=", 20) != 0)
            entries.emplace_back(*entry);
    }
    entries.push_back(std::string("TANDREL_TEST_HELPER=") + helperName);
    std::vector<char *> envp;
    for (auto &entry : entries)
        envp.push_back(entry.data());
    envp.push_back(nullptr);
    char self[] = "/proc/self/exe";
    char *argv[] = { self, nullptr };
    const pid_t first = ::fork();
    if (first == 0) {
        ::close(fds[0]);
        ::setsid();
        const pid_t second = ::fork();
        if (second == 0) {
            const int devNull = ::open("/dev/null", O_RDWR);
            ::dup2(devNull, 0);
            ::dup2(devNull, 1);
            ::dup2(devNull, 2);
            // exec: this very test program, as a helper, no shell between
            // clock: the helper waits for its FIFO to close, a state, not a time
            ::execve(self, argv, envp.data());
            ::_exit(127);
        }
        (void)!::write(fds[1], &second, sizeof second);
        ::_exit(0);
    }
    ::close(fds[1]);
    pid_t left = -1;
    while (::read(fds[0], &left, sizeof left) < 0 && errno == EINTR) { }
    ::close(fds[0]);
    while (::waitpid(first, nullptr, 0) < 0 && errno == EINTR) { }
    if (left <= 0)
        return;
    std::printf("LEFT %d\n", int(left));
    std::fflush(stdout);
    char byte;
    while (::read(0, &byte, 1) < 0 && errno == EINTR) { }
}

} // namespace tandrel::test
