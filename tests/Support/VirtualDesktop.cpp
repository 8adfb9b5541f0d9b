#include "Support/VirtualDesktop.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace tandrel::test {
namespace {

// What a program writes on its output and how it ended, run from its argument
// vector: no shell reads the words. Its end is the state waited for.
struct Ran
{
    std::string out;
    bool succeeded = false;
};

Ran runAndRead(const std::vector<std::string> &argv)
{
    Ran ran;
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return ran;
    // Made before the fork: the child only calls what is safe between fork and exec.
    std::vector<char *> args;
    for (const auto &arg : argv)
        args.push_back(const_cast<char *>(arg.c_str()));
    args.push_back(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(fds[1], 1);
        const int devNull = ::open("/dev/null", O_RDWR);
        ::dup2(devNull, 0);
        ::dup2(devNull, 2);
        // exec: the caller's literal tool and its words, no shell between
        // clock: runs a tool its caller names by a literal; its end is the state waited for
        ::execvp(args[0], args.data());
        ::_exit(127);
    }
    ::close(fds[1]);
    if (pid < 0) {
        ::close(fds[0]);
        return ran;
    }
    char buffer[512];
    for (ssize_t got; (got = ::read(fds[0], buffer, sizeof buffer)) != 0;) {
        if (got > 0)
            ran.out.append(buffer, size_t(got));
        else if (errno != EINTR)
            break;
    }
    ::close(fds[0]);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) { }
    ran.succeeded = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return ran;
}

// Runs the program until `answered` says its run shows the state, or the deadline passes.
bool waitFor(
    const std::vector<std::string> &argv, const std::function<bool(const Ran &)> &answered, int timeoutMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    // clock: the deadline of the state looked for inside
    while (std::chrono::steady_clock::now() < deadline) {
        if (answered(runAndRead(argv)))
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20)); // clock: between looks, bounded
    }
    return false;
}

void terminateAndReap(pid_t pid)
{
    if (pid <= 0)
        return;
    ::kill(pid, SIGTERM);
    for (int i = 0; i < 100; ++i) {
        if (::waitpid(pid, nullptr, WNOHANG) == pid)
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(20)); // clock: between looks, bounded
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
}

} // namespace

VirtualDesktop::~VirtualDesktop()
{
    stop();
}

bool VirtualDesktop::fail(const std::string &message)
{
    m_error = message;
    stop();
    return false;
}

pid_t VirtualDesktop::spawn(const std::vector<std::string> &argv, int extraFd)
{
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid == 0) {
        // Ends with the test process even when it crashes; the guard ends the rest.
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (::getppid() != parent)
            ::_exit(127);
        if (extraFd >= 0 && extraFd != 9) {
            ::dup2(extraFd, 9);
            ::close(extraFd);
        }
        const int devNull = ::open("/dev/null", O_RDWR);
        ::dup2(devNull, 0);
        ::dup2(devNull, 1);
        ::dup2(devNull, 2);
        std::vector<char *> args;
        for (const auto &arg : argv)
            args.push_back(const_cast<char *>(arg.c_str()));
        args.push_back(nullptr);
        // exec: the caller's literal tool and its words, no shell between
        // clock: runs a tool named by the caller; its end is the state waited for
        ::execvp(args[0], args.data());
        ::_exit(127);
    }
    if (pid > 0)
        m_pids.push_back(pid);
    return pid;
}

bool VirtualDesktop::start(bool withWindowManager)
{
    char pattern[] = "/tmp/tandrel-desktop-XXXXXX";
    if (!::mkdtemp(pattern))
        return fail("mkdtemp failed");
    m_tempDir = pattern;
    m_runtimeDir = m_tempDir + "/xdg";
    ::mkdir(m_runtimeDir.c_str(), 0700);
    setenv("XDG_RUNTIME_DIR", m_runtimeDir.c_str(), 1);
    startGuard();

    int fds[2];
    if (::pipe(fds) != 0)
        return fail("pipe failed");
    // TANDREL_TEST_SCREEN ("1366x768") runs a test on a screen of that size.
    const char *screenSize = std::getenv("TANDREL_TEST_SCREEN");
    const std::string screen = std::string(screenSize && *screenSize ? screenSize : "1280x1024") + "x24";
    const pid_t xvfb = spawn({ "Xvfb", "-displayfd", "9", "-screen", "0", screen, "-nolisten", "tcp",
                                 "+extension", "XInputExtension" },
        fds[1]);
    ::close(fds[1]);
    if (xvfb <= 0)
        return fail("could not start Xvfb");
    std::string number;
    char c;
    while (::read(fds[0], &c, 1) == 1 && c != '\n')
        number += c;
    ::close(fds[0]);
    if (number.empty())
        return fail("Xvfb did not report a display");
    m_display = ":" + number;
    setenv("DISPLAY", m_display.c_str(), 1);
    // For tests that starve the display server (XServerThrottle).
    setenv("TANDREL_TEST_XSERVER_PID", std::to_string(xvfb).c_str(), 1);

    const std::string bus
        = runAndRead({ "dbus-daemon", "--session", "--fork", "--print-address=1", "--print-pid=1" }).out;
    const auto newline = bus.find('\n');
    if (newline == std::string::npos)
        return fail("dbus-daemon did not start");
    setenv("DBUS_SESSION_BUS_ADDRESS", bus.substr(0, newline).c_str(), 1);
    m_dbusPid = std::atoi(bus.c_str() + newline + 1);

    spawn({ "/usr/libexec/at-spi-bus-launcher", "--launch-immediately", "--a11y=1" });
    const auto succeeded = [](const Ran &ran) { return ran.succeeded; };
    waitFor({ "dbus-send", "--session", "--print-reply", "--dest=org.a11y.Bus", "/org/a11y/bus",
                "org.a11y.Bus.GetAddress" },
        succeeded, 20000);

    if (withWindowManager) {
        spawn({ "openbox", "--sm-disable" });
        const auto managed
            = [](const Ran &ran) { return ran.succeeded && ran.out.find("window id") != std::string::npos; };
        if (!waitFor({ "xprop", "-root", "_NET_SUPPORTING_WM_CHECK" }, managed, 10000))
            return fail("openbox did not come up");
    }
    return true;
}

void VirtualDesktop::startGuard()
{
    // Everything the desktop starts carries its runtime folder; the folder
    // goes with the guard, not by a program run for it.
    // clock: the guard waits for this process's end or stop(), states
    m_guard.start("XDG_RUNTIME_DIR=" + m_runtimeDir, m_tempDir);
}

void VirtualDesktop::stop()
{
    for (auto it = m_pids.rbegin(); it != m_pids.rend(); ++it)
        terminateAndReap(*it);
    m_pids.clear();
    if (m_dbusPid > 0) {
        ::kill(m_dbusPid, SIGTERM);
        m_dbusPid = -1;
    }
    // What the desktop started in turn (the accessibility bus, its registry)
    // is the guard's to end.
    m_guard.stop();
    if (!m_tempDir.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(m_tempDir, ignored);
        m_tempDir.clear();
    }
}

} // namespace tandrel::test
