// One client sends the length of the largest frame (16 MiB) and 11 bytes, then
// nothing. Meanwhile 100 other clients each send a hello: how long each waits
// for its answer, one client after another and all at once (goal: every hello
// answered within 50 ms).
#include "Browser/BrowserCompanionService.h"
#include "Browser/CompanionFraming.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kHellos = 100;
constexpr double kGoalMs = 50.0;

const QByteArray kHello = R"({"schema":1,"kind":"hello","timestamp":1,"payload":null})";

int connectTo(const QString &socketPath)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    const QByteArray path = socketPath.toUtf8();
    std::memcpy(address.sun_path, path.constData(), static_cast<std::size_t>(path.size()) + 1);
    if (::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

bool sendAll(int fd, const QByteArray &data)
{
    qsizetype done = 0;
    while (done < data.size()) {
        const ssize_t n
            = ::send(fd, data.constData() + done, static_cast<std::size_t>(data.size() - done), MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

bool readExactly(int fd, char *buffer, std::size_t count)
{
    std::size_t filled = 0;
    while (filled < count) {
        const ssize_t n = ::read(fd, buffer + filled, count - filled);
        if (n <= 0)
            return false;
        filled += static_cast<std::size_t>(n);
    }
    return true;
}

// Milliseconds from sending a hello on a connected socket to its whole answer,
// or a negative number when no answer came.
double helloLatencyMs(int fd)
{
    const auto start = Clock::now();
    if (!sendAll(fd, CompanionFraming::frame(kHello)))
        return -1;
    char header[4];
    if (!readExactly(fd, header, 4))
        return -1;
    QByteArray body(CompanionFraming::lengthOf(header), Qt::Uninitialized);
    if (!readExactly(fd, body.data(), static_cast<std::size_t>(body.size())))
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
    QThread serviceThread;
    serviceThread.start();
    auto *service
        = new BrowserCompanionService(home.filePath(".local/share/Tandrel/run/browser-companion.sock"));
    service->moveToThread(&serviceThread);
    QMetaObject::invokeMethod(service, [service] { service->start(); }, Qt::BlockingQueuedConnection);
    const QString socketPath = service->socketPath();

    const int stalled = connectTo(socketPath);
    const std::uint32_t largest = CompanionFraming::kMaxFrameLength;
    sendAll(stalled, QByteArray(reinterpret_cast<const char *>(&largest), 4) + "{\"schema\":1");
    std::this_thread::sleep_for(std::chrono::milliseconds(100));

    std::vector<double> oneByOne;
    for (int i = 0; i < kHellos; ++i) {
        const int fd = connectTo(socketPath);
        oneByOne.push_back(helloLatencyMs(fd));
        ::close(fd);
    }

    // All at once from one thread, so that the figures are the service's and not
    // the scheduling of a hundred client threads: every hello is sent, then the
    // answers are taken as they come.
    std::vector<int> clients;
    for (int i = 0; i < kHellos; ++i)
        clients.push_back(connectTo(socketPath));
    std::vector<Clock::time_point> sent(kHellos);
    for (int i = 0; i < kHellos; ++i) {
        sent[static_cast<std::size_t>(i)] = Clock::now();
        sendAll(clients[static_cast<std::size_t>(i)], CompanionFraming::frame(kHello));
    }
    std::vector<double> atOnce(kHellos, -1);
    std::vector<pollfd> waiting;
    for (const int fd : clients)
        waiting.push_back({ fd, POLLIN, 0 });
    int answered = 0;
    while (answered < kHellos && ::poll(waiting.data(), waiting.size(), 5000) > 0) {
        for (std::size_t i = 0; i < waiting.size(); ++i) {
            if (waiting[i].fd < 0 || !(waiting[i].revents & (POLLIN | POLLHUP)))
                continue;
            char header[4];
            QByteArray body;
            if (readExactly(waiting[i].fd, header, 4)) {
                body.resize(CompanionFraming::lengthOf(header));
                if (readExactly(waiting[i].fd, body.data(), static_cast<std::size_t>(body.size())))
                    atOnce[i] = std::chrono::duration<double, std::milli>(Clock::now() - sent[i]).count();
            }
            waiting[i].fd = -1;
            ++answered;
        }
    }
    for (const int fd : clients)
        ::close(fd);

    const bool answeredOneByOne = report("one after another", oneByOne);
    const bool answeredAtOnce = report("all at once", atOnce);
    ::close(stalled);

    QMetaObject::invokeMethod(service, [service] { delete service; }, Qt::BlockingQueuedConnection);
    serviceThread.quit();
    serviceThread.wait();
    return answeredOneByOne && answeredAtOnce ? 0 : 1;
}
