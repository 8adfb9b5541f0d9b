#include "Platform/TerminationSignals.h"

#include <QSocketNotifier>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cerrno>
#include <csignal>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace {

int pipeEnds[2] = { -1, -1 };
// The watcher's own: woken by the signal (one byte) and, at the object's end, by closing.
int watcherEnds[2] = { -1, -1 };
int watcherStopEnds[2] = { -1, -1 };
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
    if (watcherEnds[1] >= 0)
        [[maybe_unused]] const ssize_t woken = ::write(watcherEnds[1], &byte, 1);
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
    if (m_watcher.joinable()) {
        ::close(watcherStopEnds[1]);
        watcherStopEnds[1] = -1;
        m_watcher.join();
    }
    for (int *ends : { watcherEnds, watcherStopEnds }) {
        for (int i = 0; i < 2; ++i) {
            if (ends[i] >= 0)
                ::close(ends[i]);
            ends[i] = -1;
        }
    }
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

void TerminationSignals::finishOffTheEventLoop(std::function<void()> atSignal, std::function<bool()> beforeEnd)
{
    if (m_watcher.joinable() || ::pipe2(watcherStopEnds, O_CLOEXEC) != 0)
        return;
    if (::pipe2(watcherEnds, O_CLOEXEC | O_NONBLOCK) != 0) {
        for (int &end : watcherStopEnds) {
            ::close(end);
            end = -1;
        }
        return;
    }
    m_atSignal = std::move(atSignal);
    m_beforeEnd = std::move(beforeEnd);
    m_watcher = std::thread([this] { watch(); });
}

void TerminationSignals::watch()
{
    // Until the first signal, or the object's end.
    pollfd waits[2] = { { watcherEnds[0], POLLIN, 0 }, { watcherStopEnds[0], POLLIN, 0 } };
    for (;;) {
        const int ready = ::poll(waits, 2, -1);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready < 0 || (waits[1].revents != 0))
            return;
        if (waits[0].revents != 0)
            break;
    }
    if (m_atSignal)
        m_atSignal();
    if (endWithinSeconds <= 0)
        return;
    // A second before the alarm, on the clock the signal's moment was read from.
    const QDeadlineTimer end = deadlineAfterSignal((qint64(endWithinSeconds) - 1) * 1000);
    pollfd stop { watcherStopEnds[0], POLLIN, 0 };
    for (;;) {
        const qint64 left = end.remainingTime();
        if (left <= 0)
            break;
        const int ready = ::poll(&stop, 1, int(std::min<qint64>(left, 1000)));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready != 0)
            return;
    }
    if (m_beforeEnd && m_beforeEnd()) {
        std::fflush(nullptr);
        std::_Exit(1);
    }
}
