// During a capture one client sends a pin of the largest frame (16 MiB, its
// outerHTML all "A"s) while a second client sends a hello every 20 ms until the
// pin is answered: how long each hello waits (goal: every one within 5 ms), and
// where the pin's own time goes (decoding, scrubbing, writing), measured on the
// same frame outside the socket. The same hellos alone first show what the
// machine allows: on a loaded machine waking a thread alone can take longer.
// Last, how much the process's resident memory grows while one and then two
// such pins are stored at once, beside the frame budget that should bound it;
// then the same for a pin of 600,000 small JSON values (its computed styles),
// which costs per value, not per byte, and the answer it gets.
#include "Browser/BrowserArtifactRedactor.h"
#include "Browser/BrowserCompanionController.h"
#include "Browser/BrowserCompanionMessage.h"
#include "Browser/BrowserCompanionService.h"
#include "Browser/BrowserEventStore.h"
#include "Browser/CompanionFraming.h"
#include "Browser/CompanionSocketLoop.h"
#include "Browser/SecretInputRedactor.h"
#include "Platform/ProcessHeap.h"
#include "Support/ResidentPeak.h"
#include "support/CompanionServiceThread.h"
#include "support/CompanionSocket.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <future>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kRounds = 3;
constexpr double kGoalMs = 5.0;
const QByteArray kHello = R"({"schema":1,"kind":"hello","timestamp":1,"payload":null})";

double msSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// A pin whose body is exactly the largest frame.
QByteArray largestPinBody(int index)
{
    const QByteArray head = R"({"schema":1,"kind":"pin","sessionID":"P1","timestamp":5,"payload":{"index":)"
        + QByteArray::number(index) + R"(,"selector":"#all","outerHTML":")";
    const QByteArray tail = R"("}})";
    const qsizetype fill = CompanionFraming::kMaxFrameLength - head.size() - tail.size();
    return head + QByteArray(fill, 'A') + tail;
}

// The most resident memory `work` added at any moment, in MiB; negative when
// the peak cannot be read.
template <typename Work> double residentGrowthMiB(Work work)
{
    return double(tandrel::test::residentPeakGrowth(work)) / (1024.0 * 1024.0);
}

// Framed pins sent at once on connections of their own; true when all were stored.
bool pinsAtOnce(const QString &socketPath, const std::vector<QByteArray> &frames)
{
    std::vector<std::future<bool>> answers;
    for (const QByteArray &frame : frames) {
        answers.push_back(std::async(std::launch::async, [&socketPath, &frame] {
            return CompanionSocket::saysStored(CompanionSocket::answerOnItsOwn(socketPath, frame));
        }));
    }
    bool all = true;
    for (auto &answer : answers)
        all = answer.get() && all;
    return all;
}

// A pin of about `values` small JSON values: computed styles, a key and a value each.
QByteArray manyValuesPinBody(int index, int values)
{
    QByteArray styles;
    styles.reserve(qsizetype(values) * 16);
    for (int i = 0; i < values / 2; ++i)
        styles += (i ? ",\"property-" : "\"property-") + QByteArray::number(i).rightJustified(6, '0')
            + "\":\"value-" + QByteArray::number(i % 1000).rightJustified(4, '0') + '"';
    return R"({"schema":1,"kind":"pin","sessionID":"P1","timestamp":5,"payload":{"index":)"
        + QByteArray::number(index) + R"(,"selector":"#all","computedStyles":{)" + styles + "}}}";
}

template <typename Work> double timedMs(Work work)
{
    const auto start = Clock::now();
    work();
    return msSince(start);
}

// The pin's road outside the socket, stage by stage.
void printStages(const QString &sessionFolder)
{
    const QByteArray body = largestPinBody(1000);
    BrowserCompanionMessage message;
    const double decode = timedMs([&] { message = BrowserCompanionMessage::decode(body); });
    BrowserPin pin;
    const double fields
        = timedMs([&] { pin = BrowserCompanionController::pin(message, BrowserEvidenceSource::mark); });
    QString secretsBlanked;
    const double secretInputs
        = timedMs([&] { secretsBlanked = SecretInputRedactor::redact(*pin.outerHTML); });
    const double scrub = timedMs([&] { BrowserArtifactRedactor::sanitize(pin, QString()); });
    const double store = timedMs([&] { BrowserEventStore(sessionFolder).storePin(pin, std::nullopt); });
    std::printf(
        "one 16 MiB pin outside the socket: decode %.0f ms, read its fields %.0f ms, blank secret inputs "
        "%.0f ms (part of scrubbing), scrub every field %.0f ms, scrub and write %.0f ms\n",
        decode, fields, secretInputs, scrub, store);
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

    printStages(session.path());

    // The same hellos with nothing else going on: what the machine itself allows.
    std::vector<double> alone;
    {
        const int client = CompanionSocket::connectTo(socketPath);
        for (int i = 0; i < 100; ++i) {
            const auto start = Clock::now();
            if (!CompanionSocket::writeAll(client, CompanionFraming::frame(kHello))
                || CompanionSocket::readFrame(client).isNull())
                return 1;
            alone.push_back(msSince(start));
            // clock: the pace of the hellos measured, one each 20 ms as the browser sends them
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        ::close(client);
    }
    std::sort(alone.begin(), alone.end());
    std::printf("100 hellos alone: median %.2f ms, 99th percentile %.2f ms, worst %.2f ms\n", alone[50],
        alone[98], alone.back());

    std::vector<double> waits;
    bool allAnswered = true;
    for (int round = 1; round <= kRounds; ++round) {
        const QByteArray pin = CompanionFraming::frame(largestPinBody(round));
        const int pinClient = CompanionSocket::connectTo(socketPath);
        const int helloClient = CompanionSocket::connectTo(socketPath);
        const auto sent = Clock::now();
        auto pinAnswer = std::async(std::launch::async, [&] {
            if (!CompanionSocket::writeAll(pinClient, pin))
                return QByteArray();
            return CompanionSocket::readFrame(pinClient);
        });
        int hellos = 0;
        // clock: events run between looks at the answer, a state
        while (pinAnswer.wait_for(std::chrono::milliseconds(20)) != std::future_status::ready) {
            const auto start = Clock::now();
            const bool answered = CompanionSocket::writeAll(helloClient, CompanionFraming::frame(kHello))
                && !CompanionSocket::readFrame(helloClient).isNull();
            allAnswered = allAnswered && answered;
            waits.push_back(msSince(start));
            ++hellos;
        }
        const bool stored = pinAnswer.get().contains("\"stored\"");
        allAnswered = allAnswered && stored;
        std::printf("round %d: pin %s after %.0f ms, %d hellos meanwhile\n", round,
            stored ? "stored" : "NOT stored", msSince(sent), hellos);
        ::close(pinClient);
        ::close(helloClient);
    }
    std::sort(waits.begin(), waits.end());
    const double worst = waits.empty() ? 0 : waits.back();
    const double median = waits.empty() ? 0 : waits[waits.size() / 2];
    const double nearlyWorst = waits.empty() ? 0 : waits[waits.size() * 99 / 100];
    std::printf("%zu hellos beside a 16 MiB pin being stored: median %.2f ms, 99th percentile %.2f ms, worst "
                "%.2f ms; goal every hello <= %.0f ms: %s\n",
        waits.size(), median, nearlyWorst, worst, kGoalMs,
        allAnswered && worst <= kGoalMs ? "met" : "missed");

    // Resident memory while pins are stored; the sending side's frames are
    // made before, so only the receiving side's memory counts.
    bool memoryRoundsStored = true;
    const std::vector<QByteArray> one { CompanionFraming::frame(largestPinBody(100)) };
    const std::vector<QByteArray> two { CompanionFraming::frame(largestPinBody(200)),
        CompanionFraming::frame(largestPinBody(201)) };
    const double onePin
        = residentGrowthMiB([&] { memoryRoundsStored = pinsAtOnce(socketPath, one) && memoryRoundsStored; });
    const double twoPins
        = residentGrowthMiB([&] { memoryRoundsStored = pinsAtOnce(socketPath, two) && memoryRoundsStored; });
    std::printf(
        "resident memory growth while 16 MiB pins are stored: one pin %.0f MiB, two at once %.0f MiB; "
        "frame budget %lld MiB\n",
        onePin, twoPins, (long long)(CompanionSocketLoop::Limits().memoryBudget >> 20));

    // Many small values: charged for its values, or refused before parsing.
    const QByteArray manyValues = CompanionFraming::frame(manyValuesPinBody(300, 600000));
    QByteArray manyValuesAnswer;
    const double manyValuesGrowth = residentGrowthMiB(
        [&] { manyValuesAnswer = CompanionSocket::answerOnItsOwn(socketPath, manyValues); });
    const bool manyValuesAnswered
        = manyValuesAnswer.contains("\"stored\"") || manyValuesAnswer.contains("refused");
    std::printf(
        "resident memory growth for a %.1f MB pin of 600,000 small JSON values: %.0f MiB (goal: within "
        "1.5 x the %lld MiB frame budget); answer: %s\n",
        manyValues.size() / 1e6, manyValuesGrowth,
        (long long)(CompanionSocketLoop::Limits().memoryBudget >> 20),
        manyValuesAnswer.contains("\"stored\"") ? "stored"
            : manyValuesAnswer.isEmpty()        ? "none"
                                                : manyValuesAnswer.simplified().constData());
    return allAnswered && memoryRoundsStored && manyValuesAnswered ? 0 : 1;
}
