// Sixteen clients send a 15 MB pin each at the same moment during a capture:
// peak and settled resident memory of the process, and the time until every
// pin is stored and answered.
#include "Browser/BrowserCompanionService.h"
#include "Browser/BrowserEventStore.h"
#include "Browser/CompanionFraming.h"
#include "Platform/ProcessHeap.h"
#include "Support/ResidentPeak.h"
#include "support/CompanionServiceThread.h"
#include "support/CompanionSocket.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kClients = 16;

QByteArray pinFrame()
{
    QByteArray image(11 * 1024 * 1024, Qt::Uninitialized);
    for (qsizetype i = 0; i < image.size(); ++i)
        image[i] = static_cast<char>((static_cast<std::uint64_t>(i) * 2654435761u) >> 13);
    QByteArray body
        = R"({"schema":1,"kind":"pin","sessionID":"B1","timestamp":5,"payload":{"index":1,"selector":"#hero","screenshotDataURL":"data:image/png;base64,)";
    body += image.toBase64();
    body += R"("}})";
    return CompanionFraming::frame(body);
}

} // namespace

int main(int argc, char **argv)
{
    ProcessHeap::configure(); // as Tandrel's own start-up does
    std::signal(SIGPIPE, SIG_IGN);
    QCoreApplication app(argc, argv);
    QTemporaryDir home(QStringLiteral("/tmp/tdb-XXXXXX"));
    QTemporaryDir session(QStringLiteral("/tmp/tdb-XXXXXX"));

    CompanionServiceThread companion(home.filePath(".local/share/Tandrel/run/browser-companion.sock"),
        recordingInto(QStringLiteral("B1"), session.path()));
    BrowserCompanionService *service = companion.service();

    // One frame shared by every client, made before the baseline is taken.
    const QByteArray frame = pinFrame();
    const long long baseline = tandrel::test::processStatusKiB("VmRSS:");
    std::atomic<bool> sampling { true };
    std::atomic<long long> peak { baseline };
    std::thread sampler([&] {
        while (sampling) {
            peak = std::max<long long>(peak.load(), tandrel::test::processStatusKiB("VmRSS:"));
            // clock: the sampling period of the peak measured, not a wait
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });

    const auto start = Clock::now();
    std::atomic<int> stored { 0 };
    std::vector<std::thread> clients;
    for (int i = 0; i < kClients; ++i)
        clients.emplace_back([&] {
            stored
                += CompanionSocket::saysStored(CompanionSocket::answerOnItsOwn(service->socketPath(), frame))
                ? 1
                : 0;
        });
    for (std::thread &client : clients)
        client.join();
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    sampling = false;
    sampler.join();
    // clock: the figure reported is the memory held two seconds after the burst
    std::this_thread::sleep_for(std::chrono::seconds(2));
    const long long settled = tandrel::test::processStatusKiB("VmRSS:");

    const auto pins = BrowserEventStore(session.path()).listPins();
    std::printf("%d concurrent pins of %.1f MB: %d answered stored, %zu on disk, all stored after %.2f s\n",
        kClients, frame.size() / 1e6, stored.load(), pins.size(), seconds);
    std::printf(
        "resident memory: baseline %lld MiB, peak %lld MiB (+%lld), settled after 2 s %lld MiB (+%lld); "
        "budget for frames in flight 64 MiB\n",
        baseline / 1024, peak.load() / 1024, (peak.load() - baseline) / 1024, settled / 1024,
        (settled - baseline) / 1024);

    return stored.load() == kClients ? 0 : 1;
}
