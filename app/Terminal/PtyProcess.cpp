#include "Terminal/PtyProcess.h"

#include <QFile>
#include <QSocketNotifier>
#include <QTimer>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

PtyProcess::PtyProcess(QObject *parent) : QObject(parent)
{
    m_reaper = new QTimer(this);
    m_reaper->setInterval(20);
    connect(m_reaper, &QTimer::timeout, this, &PtyProcess::reapWhenDone);
}

PtyProcess::~PtyProcess()
{
    if (m_pid > 0) {
        ::kill(-m_pid, SIGHUP);
        ::kill(-m_pid, SIGTERM);
        ::waitpid(m_pid, nullptr, 0);
    }
    if (m_master >= 0)
        ::close(m_master);
}

bool PtyProcess::start(const QString &program, const QStringList &arguments, const QStringList &environment,
                       int columns, int rows)
{
    if (m_pid > 0)
        return false;
    // Everything the child needs is built before fork: only async-signal-safe calls follow.
    std::vector<QByteArray> argStorage { QFile::encodeName(program) };
    for (const QString &argument : arguments)
        argStorage.push_back(argument.toUtf8());
    std::vector<QByteArray> envStorage;
    for (const QString &entry : environment)
        envStorage.push_back(entry.toUtf8());
    std::vector<char *> argv;
    for (QByteArray &arg : argStorage)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    std::vector<char *> envp;
    for (QByteArray &entry : envStorage)
        envp.push_back(entry.data());
    envp.push_back(nullptr);

    winsize size {};
    size.ws_col = static_cast<unsigned short>(columns);
    size.ws_row = static_cast<unsigned short>(rows);
    int master = -1;
    const pid_t pid = ::forkpty(&master, nullptr, nullptr, &size);
    if (pid < 0)
        return false;
    if (pid == 0) {
        ::closefrom(3);
        ::signal(SIGPIPE, SIG_DFL);
        // exec: the terminal's program and its vector, no shell line between
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
    ::fcntl(master, F_SETFD, FD_CLOEXEC);
    ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
    m_master = master;
    m_pid = pid;
    m_notifier = new QSocketNotifier(m_master, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &PtyProcess::readAvailable);
    return true;
}

void PtyProcess::readAvailable()
{
    char buffer[8192];
    for (;;) {
        const ssize_t n = ::read(m_master, buffer, sizeof buffer);
        if (n > 0) {
            Q_EMIT outputReceived(QByteArray(buffer, static_cast<qsizetype>(n)));
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno == EAGAIN)
            return;
        // EOF or EIO: the child side is gone.
        m_notifier->setEnabled(false);
        m_reaper->start();
        reapWhenDone();
        return;
    }
}

void PtyProcess::reapWhenDone()
{
    if (m_pid <= 0)
        return;
    int status = 0;
    const pid_t done = ::waitpid(m_pid, &status, WNOHANG);
    if (done == 0)
        return;
    m_reaper->stop();
    m_pid = -1;
    std::optional<int> code;
    if (done > 0 && WIFEXITED(status))
        code = WEXITSTATUS(status);
    Q_EMIT finished(code);
}

void PtyProcess::write(const QByteArray &bytes)
{
    if (m_master < 0)
        return;
    qsizetype written = 0;
    while (written < bytes.size()) {
        const ssize_t n = ::write(m_master, bytes.constData() + written, static_cast<std::size_t>(bytes.size() - written));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        written += n;
    }
}

void PtyProcess::resize(int columns, int rows)
{
    if (m_master < 0)
        return;
    winsize size {};
    size.ws_col = static_cast<unsigned short>(columns);
    size.ws_row = static_cast<unsigned short>(rows);
    ::ioctl(m_master, TIOCSWINSZ, &size);
}

void PtyProcess::terminate()
{
    if (m_pid <= 0)
        return;
    ::kill(-m_pid, SIGHUP);
    ::kill(-m_pid, SIGTERM);
    // The output side closes and the reaper reports the end.
    m_reaper->start();
}
