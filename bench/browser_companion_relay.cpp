// Relay throughput of the browser link: 1 KiB pin frames sent browser-side
// through tandrel-native-host to the companion socket and answered, against a
// plain Unix-socket echo of the same frames; and the round trip of one 16 MiB
// frame against the echo's.
#include "Browser/BrowserCompanionService.h"
#include "Browser/CompanionFraming.h"
#include "support/CompanionServiceThread.h"
#include "support/CompanionSocket.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using CompanionSocket::readFrame;
using CompanionSocket::writeAll;
using Clock = std::chrono::steady_clock;

QByteArray pinFrame(int size)
{
    QByteArray body = R"({"schema":1,"kind":"pin","timestamp":1,"payload":{"selector":")";
    body += QByteArray(size - body.size() - 4, 'a');
    body += R"("}})";
    return CompanionFraming::frame(body);
}

// Sends `count` frames one at a time (each answered before the next) and returns seconds.
double pingPong(int writeFd, int readFd, const QByteArray &frame, int count)
{
    const auto start = Clock::now();
    for (int i = 0; i < count; ++i) {
        writeAll(writeFd, frame);
        readFrame(readFd);
    }
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// The ratio of the echo's rate to the relay's, measured in alternating rounds so
// that a change of the machine's load meets both alike; the median of the rounds.
struct Comparison
{
    double echoSeconds = 0;
    double relaySeconds = 0;
    double medianRatio = 0;
};

Comparison compare(int echoFd, int toRelay, int fromRelay, const QByteArray &frame, int count)
{
    constexpr int kRounds = 20;
    Comparison comparison;
    std::vector<double> ratios;
    for (int round = 0; round < kRounds; ++round) {
        const double echo = pingPong(echoFd, echoFd, frame, count / kRounds);
        const double relay = pingPong(toRelay, fromRelay, frame, count / kRounds);
        comparison.echoSeconds += echo;
        comparison.relaySeconds += relay;
        ratios.push_back(echo / relay);
    }
    std::sort(ratios.begin(), ratios.end());
    comparison.medianRatio = (ratios[kRounds / 2 - 1] + ratios[kRounds / 2]) / 2;
    return comparison;
}

struct Echo
{
    int client = -1;
    std::thread server;
};

Echo startEcho()
{
    int fds[2];
    ::socketpair(AF_UNIX, SOCK_STREAM, 0, fds);
    Echo echo;
    echo.client = fds[0];
    echo.server = std::thread([fd = fds[1]] {
        for (;;) {
            const QByteArray body = readFrame(fd);
            if (body.isNull() || !writeAll(fd, CompanionFraming::frame(body)))
                break;
        }
        ::close(fd);
    });
    return echo;
}

// A plain echo of frames served at the companion socket's path under `home`.
Echo startEchoAtSocketPath(const QString &home)
{
    const QString folder = home + QStringLiteral("/.local/share/Tandrel/run");
    QDir().mkpath(folder);
    const QByteArray path = (folder + QStringLiteral("/browser-companion.sock")).toUtf8();
    const int listening = ::socket(AF_UNIX, SOCK_STREAM, 0);
    const sockaddr_un address = CompanionSocket::unixAddress(path);
    ::bind(listening, reinterpret_cast<const sockaddr *>(&address), sizeof address);
    ::listen(listening, 1);
    Echo echo;
    echo.server = std::thread([listening] {
        const int fd = ::accept(listening, nullptr, nullptr);
        ::close(listening);
        for (;;) {
            const QByteArray body = readFrame(fd);
            if (body.isNull() || !writeAll(fd, CompanionFraming::frame(body)))
                break;
        }
        ::close(fd);
    });
    return echo;
}

struct Host
{
    pid_t pid = -1;
    int toHost = -1;
    int fromHost = -1;
};

Host startHost(const QString &home)
{
    int in[2], out[2];
    ::pipe(in);
    ::pipe(out);
    const QByteArray hostPath = QByteArray(TANDREL_HOST_PATH);
    const QByteArray homeEnv = home.toUtf8();
    Host host;
    host.pid = ::fork();
    if (host.pid == 0) {
        ::dup2(in[0], 0);
        ::dup2(out[1], 1);
        ::close(in[1]);
        ::close(out[0]);
        ::setenv("HOME", homeEnv.constData(), 1);
        // exec: the built native-messaging host, no shell between
        // clock: the built host run, the figure measured
        ::execl(hostPath.constData(), hostPath.constData(), "chrome-extension://bench/", nullptr);
        ::_exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    host.toHost = in[1];
    host.fromHost = out[0];
    return host;
}

void stopHost(Host &host)
{
    ::close(host.toHost);
    ::close(host.fromHost);
    ::waitpid(host.pid, nullptr, 0);
}

} // namespace

int main(int argc, char **argv)
{
    std::signal(SIGPIPE, SIG_IGN);
    QCoreApplication app(argc, argv);
    QTemporaryDir home(QStringLiteral("/tmp/tdb-XXXXXX"));

    // The service answers on a thread with its own event loop, standing in for the main thread.
    CompanionServiceThread companion(home.filePath(".local/share/Tandrel/run/browser-companion.sock"));
    BrowserCompanionService *service = companion.service();

    const int count = 20000;
    const QByteArray small = pinFrame(1024);
    Echo echo = startEcho();
    pingPong(echo.client, echo.client, small, 500); // warm-up
    {
        // The application alone, without the host in between: where the time goes.
        const int direct = CompanionSocket::connectTo(service->socketPath());
        pingPong(direct, direct, small, 500);
        const Comparison straight = compare(echo.client, direct, direct, small, count);
        std::printf("1 KiB frames straight to the application socket: %.0f frames/s, ratio %.2f\n",
            count / straight.relaySeconds, straight.medianRatio);
        ::close(direct);
    }
    Host host = startHost(home.path());
    pingPong(host.toHost, host.fromHost, small, 500);
    const Comparison relayed = compare(echo.client, host.toHost, host.fromHost, small, count);
    std::printf("1 KiB frames: echo %.0f frames/s, relay through host and app %.0f frames/s, ratio %.2f "
                "(target >= 0.50; median of rounds alternating with the echo)\n",
                count / relayed.echoSeconds, count / relayed.relaySeconds, relayed.medianRatio);

    {
        // The host in front of a plain echo: what the extra process alone leaves of the echo's rate.
        QTemporaryDir echoHome(QStringLiteral("/tmp/tdb-XXXXXX"));
        Echo behindHost = startEchoAtSocketPath(echoHome.path());
        Host hostOnly = startHost(echoHome.path());
        pingPong(hostOnly.toHost, hostOnly.fromHost, small, 500);
        const Comparison hostAlone = compare(echo.client, hostOnly.toHost, hostOnly.fromHost, small, count);
        std::printf("1 KiB frames through the host to a plain echo: %.0f frames/s, ratio %.2f\n",
            count / hostAlone.relaySeconds, hostAlone.medianRatio);
        stopHost(hostOnly);
        behindHost.server.join();
    }

    const QByteArray big = CompanionFraming::frame(QByteArray(16777216, 'x'));
    const double echoBig = pingPong(echo.client, echo.client, big, 3) / 3;
    const double relayBig = pingPong(host.toHost, host.fromHost, big, 3) / 3;
    std::printf("16 MiB frame round trip: echo %.1f ms, relay %.1f ms, ratio %.2f (target < 3.00)\n",
                echoBig * 1000, relayBig * 1000, relayBig / echoBig);

    stopHost(host);
    ::shutdown(echo.client, SHUT_RDWR);
    echo.server.join();
    return 0;
}
