// One client sends the length of the largest frame (16 MiB) and 11 bytes, then
// nothing. Meanwhile 100 other clients each send a hello: how long each waits
// for its answer, one client after another and all at once (goal: every hello
// answered within 50 ms).
#include "Browser/BrowserCompanionService.h"
#include "Browser/CompanionFraming.h"
#include "support/CompanionServiceThread.h"
#include "support/CompanionSocket.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kHellos = 100;
constexpr double kGoalMs = 50.0;

const QByteArray kHello = R"({"schema":1,"kind":"hello","timestamp":1,"payload":null})";

// Milliseconds from sending a hello on a connected socket to its whole answer,
// or a negative number when no answer came.
double helloLatencyMs(int fd)
{
    const auto start = Clock::now();
    if (!CompanionSocket::writeAll(fd, CompanionFraming::frame(kHello)))
        return -1;
    if (CompanionSocket::readFrame(fd).isNull())
        return -1;
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Prints max and median; true when every hello was answered.
bool report(const char *how, std::vector<double> latencies)
{
    const bool allAnswered = std::none_of(latencies.begin(), latencies.end(), [](double ms) { return ms < 0; });
    std::sort(latencies.begin(), latencies.end());
    const double median = latencies[latencies.size() / 2];
    const double max = latencies.back();
    const bool met = allAnswered && max <= kGoalMs;
    std::printf("%d hellos %s beside a stalled 16 MiB frame: median %.2f ms, max %.2f ms%s; goal every hello "
                "<= %.0f ms: %s\n",
        kHellos, how, median, max, allAnswered ? "" : " (some unanswered)", kGoalMs, met ? "met" : "missed");
    return allAnswered;
}

} // namespace

int main(int argc, char **argv)
{
    std::signal(SIGPIPE, SIG_IGN);
    QCoreApplication app(argc, argv);
    QTemporaryDir home(QStringLiteral("/tmp/tdb-XXXXXX"));

    // The service's own thread stands in for the main thread.
    CompanionServiceThread companion(home.filePath(".local/share/Tandrel/run/browser-companion.sock"));
    const QString socketPath = companion.service()->socketPath();

    const int stalled = CompanionSocket::connectTo(socketPath);
    const std::uint32_t largest = CompanionFraming::kMaxFrameLength;
    CompanionSocket::writeAll(stalled, QByteArray(reinterpret_cast<const char *>(&largest), 4) + "{\"schema\":1");
    // The service takes connections in the order made: a first hello answered
    // (not counted) says the stalled one is in, so its accept is in no figure below.
    const int first = CompanionSocket::connectTo(socketPath);
    const bool stalledIsIn = helloLatencyMs(first) >= 0;
    ::close(first);
    if (!stalledIsIn) {
        std::fprintf(stderr, "the service answered no hello beside the stalled connection\n");
        return 1;
    }

    std::vector<double> oneByOne;
    for (int i = 0; i < kHellos; ++i) {
        const int fd = CompanionSocket::connectTo(socketPath);
        oneByOne.push_back(helloLatencyMs(fd));
        ::close(fd);
    }

    // All at once from one thread, so that the figures are the service's and not
    // the scheduling of a hundred client threads: every hello is sent, then the
    // answers are taken as they come.
    std::vector<int> clients;
    for (int i = 0; i < kHellos; ++i)
        clients.push_back(CompanionSocket::connectTo(socketPath));
    std::vector<Clock::time_point> sent(kHellos);
    for (int i = 0; i < kHellos; ++i) {
        sent[static_cast<std::size_t>(i)] = Clock::now();
        CompanionSocket::writeAll(clients[static_cast<std::size_t>(i)], CompanionFraming::frame(kHello));
    }
    std::vector<double> atOnce(kHellos, -1);
    std::vector<pollfd> waiting;
    for (const int fd : clients)
        waiting.push_back({ fd, POLLIN, 0 });
    int answered = 0;
    // clock: answers waited for as they come, the time-out only a bound
    while (answered < kHellos && ::poll(waiting.data(), waiting.size(), 5000) > 0) {
        for (std::size_t i = 0; i < waiting.size(); ++i) {
            if (waiting[i].fd < 0 || !(waiting[i].revents & (POLLIN | POLLHUP)))
                continue;
            if (!CompanionSocket::readFrame(waiting[i].fd).isNull())
                atOnce[i] = std::chrono::duration<double, std::milli>(Clock::now() - sent[i]).count();
            waiting[i].fd = -1;
            ++answered;
        }
    }
    for (const int fd : clients)
        ::close(fd);

    const bool answeredOneByOne = report("one after another", oneByOne);
    const bool answeredAtOnce = report("all at once", atOnce);
    ::close(stalled);
    return answeredOneByOne && answeredAtOnce ? 0 : 1;
}
