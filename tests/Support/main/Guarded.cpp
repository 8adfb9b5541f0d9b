// Runs a command as a test program runs: under a guard that ends whatever it
// started once it is gone, however it was ended. For the suite's tests that
// are scripts (the fuzz targets, the package check), not test programs.
#include "Support/LeftBehind.h"
#include "Support/ProcessGuard.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

int main(int argc, char **argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s COMMAND [ARG...]\n", argv[0]);
        return 2;
    }
    tandrel::test::reapWhatThisProgramLeaves(argv[0]);
    tandrel::test::guardThisTestProgram();
    // Without pidfds (kernels before 5.3) the guard sees the exec as this
    // program's end: the command then runs as a child, and this one waits.
    const int self = int(::syscall(SYS_pidfd_open, ::getpid(), 0));
    if (self < 0) {
        const pid_t child = ::fork();
        if (child == 0) {
            // exec: the test's own command and its words, as ctest gives them, no shell between
            // clock: the command's own run, which ctest's time-out bounds
            ::execvp(argv[1], argv + 1);
            ::_exit(127);
        }
        int status = 0;
        while (child > 0 && ::waitpid(child, &status, 0) < 0 && errno == EINTR) { }
        if (child < 0 || (WIFEXITED(status) && WEXITSTATUS(status) == 127)) {
            std::fprintf(stderr, "%s: cannot run %s\n", argv[0], argv[1]);
            return 127;
        }
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    ::close(self);
    // exec, not fork: the command is the program the guard watches (by its
    // pidfd, which names the process across the exec), so that a signal or
    // ctest's time-out reaches it as it would reach the script itself.
    // exec: the test's own command and its words, as ctest gives them, no shell between
    // clock: the command's own run, which ctest's time-out bounds
    ::execvp(argv[1], argv + 1);
    std::fprintf(stderr, "%s: cannot run %s: %s\n", argv[0], argv[1], std::strerror(errno));
    return 127;
}
