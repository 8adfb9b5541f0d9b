#include "Platform/TerminationSignals.h"

#include <QSocketNotifier>

#include <array>
#include <cerrno>
#include <csignal>
#include <ctime>
#include <fcntl.h>
#include <unistd.h>

namespace {

int pipeEnds[2] = { -1, -1 };
constexpr std::array<int, 3> handledSignals { SIGTERM, SIGINT, SIGHUP };
volatile sig_atomic_t signalsReceived = 0;
volatile sig_atomic_t endWithinSeconds = 0;
// When the first signal came, on the monotonic clock QDeadlineTimer reads.
volatile sig_atomic_t signalSeconds = 0;
volatile sig_atomic_t signalNanoseconds = 0;

void writeSignalNumber(int signalNumber)
{
    const int savedErrno = errno;
    if (signalsReceived > 0) {
        // Asked twice: end now. The signal is blocked while its handler runs,
        // so the default action takes it as soon as the handler returns.
        struct sigaction fallback
        {
        };
        fallback.sa_handler = SIG_DFL;
        sigemptyset(&fallback.sa_mask);
        ::sigaction(signalNumber, &fallback, nullptr);
        ::raise(signalNumber);
        errno = savedErrno;
        return;
    }
    timespec now {};
    ::clock_gettime(CLOCK_MONOTONIC, &now); // async-signal-safe
    signalSeconds = static_cast<sig_atomic_t>(now.tv_sec);
    signalNanoseconds = static_cast<sig_atomic_t>(now.tv_nsec);
    signalsReceived = 1;
    if (endWithinSeconds > 0)
        ::alarm(static_cast<unsigned>(endWithinSeconds));
    const unsigned char byte = static_cast<unsigned char>(signalNumber);
    // Async-signal-safe; a full pipe already holds a request to end.
    [[maybe_unused]] const ssize_t written = ::write(pipeEnds[1], &byte, 1);
    errno = savedErrno;
}

} // namespace

TerminationSignals::TerminationSignals(QObject *parent)
    : QObject(parent)
{
    signalsReceived = 0;
    if (::pipe2(pipeEnds, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    m_notifier = new QSocketNotifier(pipeEnds[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &TerminationSignals::drain);
    struct sigaction action
    {
    };
    action.sa_handler = writeSignalNumber;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signalNumber : handledSignals)
        ::sigaction(signalNumber, &action, nullptr);
}

TerminationSignals::~TerminationSignals()
{
    // After a signal the promise holds through the teardown that follows too
    // (threads joined, libraries unloaded): the alarm stays.
    if (endWithinSeconds > 0 && signalsReceived == 0)
        ::alarm(0);
    endWithinSeconds = 0;
    signalsReceived = 0;
    for (int signalNumber : handledSignals)
        std::signal(signalNumber, SIG_DFL);
    for (int &end : pipeEnds) {
        if (end >= 0)
            ::close(end);
        end = -1;
    }
}

void TerminationSignals::setEndWithin(unsigned seconds)
{
    // SIGALRM's default action ends the process; nothing in it may catch it.
    std::signal(SIGALRM, SIG_DFL);
    endWithinSeconds = static_cast<sig_atomic_t>(seconds);
}

QDeadlineTimer TerminationSignals::deadlineAfterSignal(qint64 ms)
{
    if (signalsReceived == 0)
        return QDeadlineTimer(ms);
    QDeadlineTimer deadline;
    deadline.setPreciseDeadline(qint64(signalSeconds), qint64(signalNanoseconds));
    return deadline + ms;
}

void TerminationSignals::drain()
{
    unsigned char byte = 0;
    while (::read(pipeEnds[0], &byte, 1) == 1)
        emit received(byte);
}
