#include "Support/VirtualDesktop.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace tandrel::test {
namespace {

std::string runAndRead(const std::string &command)
{
    std::string out;
    if (FILE *pipe = popen(command.c_str(), "r")) {
        char buffer[512];
        while (fgets(buffer, sizeof buffer, pipe))
            out += buffer;
        pclose(pipe);
    }
    return out;
}

bool waitFor(const std::string &command, int timeoutMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < deadline) {
        if (std::system((command + " >/dev/null 2>&1").c_str()) == 0)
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
    const pid_t pid = ::fork();
    if (pid == 0) {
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

    const std::string bus = runAndRead("dbus-daemon --session --fork --print-address=1 --print-pid=1");
    const auto newline = bus.find('\n');
    if (newline == std::string::npos)
        return fail("dbus-daemon did not start");
    setenv("DBUS_SESSION_BUS_ADDRESS", bus.substr(0, newline).c_str(), 1);
    m_dbusPid = std::atoi(bus.c_str() + newline + 1);

    spawn({ "/usr/libexec/at-spi-bus-launcher", "--launch-immediately", "--a11y=1" });
    waitFor(
        "dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.a11y.Bus.GetAddress", 20000);

    if (withWindowManager) {
        spawn({ "openbox", "--sm-disable" });
        if (!waitFor("xprop -root _NET_SUPPORTING_WM_CHECK | grep -q 'window id'", 10000))
            return fail("openbox did not come up");
    }
    return true;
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
    if (!m_tempDir.empty()) {
        std::system(("rm -rf '" + m_tempDir + "'").c_str());
        m_tempDir.clear();
    }
}

} // namespace tandrel::test
