// Many small frames beside large pins, through the companion's own socket
// and service as during a capture. Every frame holds as many JSON values as
// its charge allows (the costliest shape for its length), so each costs about
// what it is debited. Large pins on three connections hold most of the
// budget; small pins on eight more connections keep coming meanwhile, so that
// many more small frames are sent than the budget's small-frame reserve holds
// at once. Printed: each kind's charge beside what one such frame costs alone
// (resident growth plus its bytes), the answers (stored, or refused with a
// reason), and the process's resident growth over the whole run against the
// budget (goal: within 1.5 x).
#include "Browser/BrowserCompanionService.h"
#include "Browser/CompanionFrameFootprint.h"
#include "Browser/CompanionFraming.h"
#include "Browser/CompanionSocketLoop.h"
#include "Platform/ProcessHeap.h"
#include "Support/ResidentPeak.h"
#include "support/CompanionServiceThread.h"
#include "support/CompanionSocket.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <future>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kLargeClients = 3;
constexpr int kPinsPerLargeClient = 3;
constexpr int kSmallClients = 8;
constexpr int kPinsPerSmallClient = 40;

// The most resident memory `work` added at any moment, in bytes.
template <typename Work> std::int64_t residentGrowth(Work work)
{
    return tandrel::test::residentPeakGrowth(work);
}

// A pin whose computed styles hold `values` small values, its outerHTML
// padding it to about `length` bytes.
QByteArray pinOfValues(int index, std::int64_t values, qsizetype length)
{
    QByteArray styles;
    for (std::int64_t i = 0; i < values / 2; ++i)
        styles += (i ? ",\"p" : "\"p") + QByteArray::number(i) + "\":\"" + QByteArray::number(i % 10) + '"';
    const QByteArray head = R"({"schema":1,"kind":"pin","sessionID":"P1","timestamp":5,"payload":{"index":)"
        + QByteArray::number(index) + R"(,"computedStyles":{)" + styles + R"(},"outerHTML":")";
    const QByteArray tail = "\"}}";
    return head + QByteArray(std::max<qsizetype>(0, length - head.size() - tail.size()), 'A') + tail;
}

bool withinCharge(const QByteArray &body, qsizetype length)
{
    if (body.size() > length + 16)
        return false;
    const auto shape = CompanionFrameFootprint::shapeOf(body.constData(), body.size());
    return CompanionFrameFootprint::costOf(std::uint32_t(body.size()), shape)
        <= CompanionFrameFootprint::costAllowed(std::uint32_t(body.size()));
}

// The pin of about `length` bytes holding the most values its charge allows.
QByteArray costliestPin(int index, qsizetype length)
{
    std::int64_t low = 0;
    std::int64_t high = length;
    while (high - low > 2) {
        const std::int64_t middle = (low + high) / 2;
        if (withinCharge(pinOfValues(index, middle, length), length))
            low = middle;
        else
            high = middle;
    }
    return pinOfValues(index, low, length);
}

struct Answers
{
    std::atomic<int> stored = 0;
    std::atomic<int> refused = 0;
    std::atomic<int> other = 0;
    void count(const QByteArray &answer)
    {
        if (answer.contains("\"stored\""))
            ++stored;
        else if (answer.contains("frame refused: ") || answer.contains("refused"))
            ++refused;
        else
            ++other;
    }
};

// Sends `frames` one after another on a connection of its own.
void sendInTurn(const QString &socketPath, const std::vector<QByteArray> &frames, Answers &answers)
{
    const int client = CompanionSocket::connectTo(socketPath);
    for (const QByteArray &frame : frames) {
        if (!CompanionSocket::writeAll(client, frame)) {
            ++answers.other;
            continue;
        }
        answers.count(CompanionSocket::readFrame(client));
    }
    ::close(client);
}

double mib(std::int64_t bytes)
{
    return double(bytes) / (1 << 20);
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
        recordingInto(QStringLiteral("P1"), session.path()));
    const QString socketPath = companion.service()->socketPath();
    const std::int64_t budget = CompanionSocketLoop::Limits().memoryBudget;

    // Small pins of several lengths up to the small-frame limit, large pins of
    // about a third of the budget's charge each; all made before measuring.
    const std::vector<qsizetype> smallLengths { 2 * 1024, 8 * 1024, 20 * 1024, 40 * 1024,
        qsizetype(CompanionSocketLoop::kSmallFrameLength) - 64 };
    std::vector<QByteArray> smallKinds;
    for (const qsizetype length : smallLengths)
        smallKinds.push_back(CompanionFraming::frame(costliestPin(int(length), length)));
    const qsizetype largeLength = 4 << 20;
    std::vector<std::vector<QByteArray>> largeFrames(kLargeClients);
    for (int c = 0; c < kLargeClients; ++c) {
        for (int p = 0; p < kPinsPerLargeClient; ++p)
            largeFrames[c].push_back(CompanionFraming::frame(costliestPin(1000 + c * 10 + p, largeLength)));
    }
    std::vector<std::vector<QByteArray>> smallFrames(kSmallClients);
    for (int c = 0; c < kSmallClients; ++c) {
        for (int p = 0; p < kPinsPerSmallClient; ++p)
            smallFrames[c].push_back(smallKinds[std::size_t(c + p) % smallKinds.size()]);
    }

    // Once each first: the service's worker threads and the session's files
    // are set up at their first frame, once for the whole capture.
    for (const QByteArray &kind : smallKinds) {
        Answers warmUp;
        sendInTurn(socketPath, { kind }, warmUp);
    }
    Answers warmUp;
    sendInTurn(socketPath, { largeFrames[0][0] }, warmUp);

    // Each kind alone: what it costs beside its charge.
    bool allWithin = true;
    for (const QByteArray &kind : smallKinds) {
        Answers alone;
        const std::int64_t growth = residentGrowth([&] { sendInTurn(socketPath, { kind }, alone); });
        const std::int64_t length = kind.size() - qsizetype(sizeof(std::uint32_t));
        const std::int64_t charge = CompanionFrameFootprint::chargeOf(std::uint32_t(length));
        allWithin = allWithin && growth + length <= charge * 3 / 2;
        std::printf("small pin of %lld bytes alone: cost %.2f MiB, charge %.2f MiB, %s\n", (long long)length,
            mib(growth + length), mib(charge), alone.stored ? "stored" : "not stored");
    }
    {
        Answers alone;
        const std::int64_t growth
            = residentGrowth([&] { sendInTurn(socketPath, { largeFrames[0][0] }, alone); });
        const std::int64_t length = largeFrames[0][0].size() - qsizetype(sizeof(std::uint32_t));
        const std::int64_t charge = CompanionFrameFootprint::chargeOf(std::uint32_t(length));
        allWithin = allWithin && growth + length <= charge * 3 / 2;
        std::printf("large pin of %lld bytes alone: cost %.1f MiB, charge %.1f MiB, %s\n", (long long)length,
            mib(growth + length), mib(charge), alone.stored ? "stored" : "not stored");
    }

    // All together.
    Answers large;
    Answers small;
    const std::int64_t together = residentGrowth([&] {
        std::vector<std::future<void>> clients;
        for (const auto &frames : largeFrames)
            clients.push_back(std::async(std::launch::async,
                [&socketPath, &frames, &large] { sendInTurn(socketPath, frames, large); }));
        for (const auto &frames : smallFrames)
            clients.push_back(std::async(std::launch::async,
                [&socketPath, &frames, &small] { sendInTurn(socketPath, frames, small); }));
        for (auto &client : clients)
            client.get();
    });
    const bool answered = large.other == 0 && small.other == 0;
    const bool withinBudget = together <= budget * 3 / 2;
    std::printf(
        "%d large pins on %d connections beside %d small pins on %d: large %d stored, %d refused; small "
        "%d stored, %d refused; %d unanswered\n",
        kLargeClients * kPinsPerLargeClient, kLargeClients, kSmallClients * kPinsPerSmallClient,
        kSmallClients, int(large.stored), int(large.refused), int(small.stored), int(small.refused),
        int(large.other + small.other));
    std::printf(
        "resident growth over the whole run: %.1f MiB against a %lld MiB budget (goal: within 1.5 x): "
        "%s\n",
        mib(together), (long long)(budget >> 20), withinBudget ? "met" : "missed");
    return answered && withinBudget && allWithin ? 0 : 1;
}
