#pragma once

#include "Support/Capture/WaitUntil.h"

#include <QByteArray>
#include <QProcess>
#include <QString>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

namespace tandrel::test {

// A second X server of our own, so it can be killed without taking the test's display along.
class PrivateXServer
{
public:
    // geometry is Xvfb's "WIDTHxHEIGHTxDEPTH"; an unusual size tells our server from others.
    explicit PrivateXServer(const QString &geometry)
    {
        // Under heavy parallel load a fresh Xvfb now and then does not serve the
        // display it reported; another one does.
        for (int attempt = 0; attempt < 3 && m_display.isEmpty(); ++attempt) {
            start(geometry);
            if (m_display.isEmpty())
                kill();
        }
    }
    ~PrivateXServer() { kill(); }
    void kill()
    {
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
            m_pid = -1;
        }
    }
    // A stopped server answers nothing until it goes on, as a starved one answers late.
    void pause() const
    {
        if (m_pid > 0)
            ::kill(m_pid, SIGSTOP);
    }
    void resume() const
    {
        if (m_pid > 0)
            ::kill(m_pid, SIGCONT);
    }
    const QByteArray &display() const { return m_display; }

private:
    void start(const QString &geometry)
    {
        int fds[2];
        if (::pipe(fds) != 0)
            return;
        m_pid = ::fork();
        if (m_pid == 0) {
            ::dup2(fds[1], 9);
            ::execlp("Xvfb", "Xvfb", "-displayfd", "9", "-screen", "0", geometry.toLatin1().constData(),
                "-nolisten", "tcp", static_cast<char *>(nullptr));
            ::_exit(127);
        }
        ::close(fds[1]);
        QByteArray display;
        char c;
        while (::read(fds[0], &c, 1) == 1 && c != '\n')
            display += c;
        ::close(fds[0]);
        if (display.isEmpty())
            return;
        display.prepend(':');
        const QString size = geometry.section(QLatin1Char('x'), 0, 1);
        const bool answers = waitUntil([&] {
            QProcess info;
            // clock: runs a tool named by the caller; its end is the state waited for
            info.start(
                QStringLiteral("xdpyinfo"), { QStringLiteral("-display"), QString::fromLatin1(display) });
            return info.waitForFinished(10000) && info.exitCode() == 0
                && QString::fromLatin1(info.readAllStandardOutput())
                       .contains(QStringLiteral(" %1 pixels").arg(size));
        });
        if (answers)
            m_display = display;
    }

    pid_t m_pid = -1;
    QByteArray m_display;
};

} // namespace tandrel::test
