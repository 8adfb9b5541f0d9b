#include "Browser/BrowserCompanionService.h"
#include "Browser/BrowserEventStore.h"
#include "Browser/CompanionFrameClient.h"
#include "Browser/MonotonicClock.h"
#include "Core/TandrelJson.h"
#include "Support/Capture/WaitUntil.h"
#include "Support/ProcessorTime.h"
#include "Support/WhileServing.h"

#include <QCoreApplication>
#include <QDir>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <future>
#include <iostream>
#include <linux/sockios.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <thread>

namespace {

using tandrel::test::whileServing;

std::int64_t statusField(const char *name)
{
    QFile file(QStringLiteral("/proc/self/status"));
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : file.readAll().split('\n')) {
        if (line.startsWith(name))
            return line.mid(static_cast<qsizetype>(std::strlen(name)))
                .trimmed()
                .split(' ')
                .value(0)
                .toLongLong();
    }
    return -1;
}

std::int64_t threadCount()
{
    return statusField("Threads:");
}

std::int64_t residentKiB()
{
    return statusField("VmRSS:");
}

// True when the server closed the connection within timeoutMs.
// Whether the service ends the connection within timeoutMs; what it says
// before it does (a stalled frame's refusal) is read past.
bool closedWithin(int fd, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    for (;;) {
        pollfd watched { fd, POLLIN, 0 };
        // clock: poll waits for the descriptor to be ready, a state, up to the deadline
        if (::poll(&watched, 1, static_cast<int>(deadline.remainingTime())) <= 0)
            return false;
        char buffer[4096];
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n <= 0)
            return n == 0;
    }
}

class BrowserCompanionLoadTest : public ::testing::Test
{
protected:
    QTemporaryDir dir { QStringLiteral("/tmp/tdl-XXXXXX") };
    QString socketPath = dir.filePath(QStringLiteral("run/browser-companion.sock"));
    BrowserCompanionService service { socketPath };

    void startWith(CompanionSocketLoop::Limits limits)
    {
        service.setConnectionLimits(limits);
        service.start();
        ASSERT_EQ(service.state().kind, BrowserCompanionConnectionState::Kind::listening)
            << service.state().failureText.toStdString();
    }
};

const QByteArray kHello = R"({"schema":1,"kind":"hello","timestamp":1,"payload":null})";

} // namespace

TEST_F(BrowserCompanionLoadTest, ThousandIdleConnectionsCostNoThreads)
{
    startWith({});
    const std::int64_t before = threadCount();
    std::vector<std::unique_ptr<CompanionFrameClient>> clients;
    for (int i = 0; i < 1000; ++i) {
        clients.push_back(std::make_unique<CompanionFrameClient>(socketPath));
        ASSERT_TRUE(clients.back()->connected()) << i;
    }
    ASSERT_TRUE(tandrel::test::waitUntil([&] { return (service.connectionRegistry().snapshot().connectionCount) == (1000); }, 10000));
    EXPECT_EQ(threadCount(), before);

    // Still answering, in the middle of them all.
    const auto answer = whileServing<std::optional<QByteArray>>([&] {
        clients[500]->sendFrame(kHello);
        return clients[500]->readFrame();
    });
    ASSERT_TRUE(answer);
    EXPECT_TRUE(answer->contains("no active browser capture session"));
    clients.clear();
    ASSERT_TRUE(tandrel::test::waitUntil([&] { return (service.connectionRegistry().snapshot().connectionCount) == (0); }, 10000));
}

TEST_F(BrowserCompanionLoadTest, StalledSenderIsClosedAfterTheTimeOut)
{
    startWith({ 64LL * 1024 * 1024, std::chrono::milliseconds(300) });
    const struct
    {
        const char *name;
        QByteArray sent;
    } cases[] = {
        { "half a header", CompanionFrameClient::header(100).left(2) },
        { "half a body", CompanionFrameClient::header(100) + "partial" },
    };
    for (const auto &c : cases) {
        CompanionFrameClient stalled(socketPath);
        CompanionFrameClient idle(socketPath);
        stalled.sendRaw(c.sent);
        QElapsedTimer timer;
        timer.start();
        EXPECT_TRUE(closedWithin(stalled.fd(), 5000)) << c.name;
        EXPECT_GE(timer.elapsed(), 250) << c.name;
        // A connection between frames is idle, not stalled.
        EXPECT_FALSE(closedWithin(idle.fd(), 400)) << c.name;
    }
}

TEST_F(BrowserCompanionLoadTest, ClientThatNeverReadsItsAnswersIsClosed)
{
    startWith({ 64LL * 1024 * 1024, std::chrono::milliseconds(300) });
    CompanionFrameClient deaf(socketPath);
    QByteArray burst;
    for (int i = 0; i < 40000; ++i)
        burst += CompanionFrameClient::header(static_cast<std::uint32_t>(kHello.size())) + kHello;
    // The answers fill the socket, the service stops reading and, after the
    // time-out, closes: the blocked sender fails instead of waiting forever.
    const bool sentEverything = whileServing<bool>([&] { return deaf.sendRaw(burst); }, 30000);
    EXPECT_FALSE(sentEverything);
    ASSERT_TRUE(tandrel::test::waitUntil([&] { return (service.connectionRegistry().snapshot().connectionCount) == (0); }, 5000));
}

TEST_F(BrowserCompanionLoadTest, AnswersKeepTheirOrderPerConnection)
{
    startWith({});
    // Each client sends its own pattern of hellos and undecodable frames
    // without waiting, then reads all answers.
    const int clients = 8;
    const int frames = 60;
    const auto expected = [](int client, int frame) { return ((client * 7 + frame * 3) / 5) % 2 == 0; };
    const auto mismatches = whileServing<int>([&] {
        std::vector<std::future<int>> running;
        for (int k = 0; k < clients; ++k) {
            running.push_back(std::async(std::launch::async, [&, k] {
                CompanionFrameClient client(socketPath);
                QByteArray burst;
                for (int i = 0; i < frames; ++i) {
                    const QByteArray body
                        = expected(k, i) ? kHello : QByteArray("not json ") + QByteArray::number(i);
                    burst += CompanionFrameClient::header(static_cast<std::uint32_t>(body.size())) + body;
                }
                std::thread sender([&] { client.sendRaw(burst); });
                int wrong = 0;
                for (int i = 0; i < frames; ++i) {
                    const auto answer = client.readFrame();
                    const bool hello = answer && answer->contains("no active browser capture session");
                    const bool refused = answer && answer->contains("decode error: ");
                    if (!(expected(k, i) ? hello : refused))
                        ++wrong;
                }
                sender.join();
                return wrong;
            }));
        }
        int wrong = 0;
        for (auto &one : running)
            wrong += one.get();
        return wrong;
    });
    EXPECT_EQ(mismatches, 0);
}

// Sixteen clients send a 15 MB pin each at once during a capture that is
// stopped right after: memory stays near the budget and every pin answered
// "stored" is on disk when the stop's drain ends.
TEST_F(BrowserCompanionLoadTest, BurstOfLargePinsStaysWithinTheBudget)
{
    const std::int64_t budget = 64LL * 1024 * 1024;
    startWith({ budget, std::chrono::milliseconds(30000) });
    QTemporaryDir session(QStringLiteral("/tmp/tdl-XXXXXX"));
    service.setSessionProvider([&] {
        return std::pair(std::optional(BrowserEvidenceSession { "L1", session.path() }), true);
    });
    service.evidenceAdmission().open({ "L1", session.path() }, MonotonicClock::uptimeSeconds());

    // One frame shared by every client: the clients add no memory of their own.
    QByteArray image(11 * 1024 * 1024, Qt::Uninitialized);
    for (qsizetype i = 0; i < image.size(); ++i)
        image[i] = static_cast<char>((i * 2654435761u) >> 13);
    QByteArray body
        = R"({"schema":1,"kind":"pin","sessionID":"L1","timestamp":5,"payload":{"index":1,"selector":"#hero","screenshotDataURL":"data:image/png;base64,)";
    body += image.toBase64();
    body += R"("}})";
    image = QByteArray();
    const QByteArray frame = CompanionFrameClient::header(static_cast<std::uint32_t>(body.size())) + body;
    body = QByteArray();

    const std::int64_t baseline = residentKiB();
    std::atomic<bool> sampling { true };
    std::atomic<std::int64_t> peak { baseline };
    std::thread sampler([&] {
        while (sampling) {
            peak = std::max(peak.load(), residentKiB());
            std::this_thread::sleep_for(std::chrono::milliseconds(2)); // clock: the sampler's period
        }
    });

    auto burst = std::async(std::launch::async, [&] {
        std::vector<std::future<bool>> clients;
        for (int k = 0; k < 16; ++k) {
            clients.push_back(std::async(std::launch::async, [&] {
                CompanionFrameClient client(socketPath);
                client.sendRaw(frame);
                const auto answer = client.readFrame();
                return answer && answer->contains("\"stored\"");
            }));
        }
        int count = 0;
        for (auto &client : clients)
            count += client.get() ? 1 : 0;
        return count;
    });
    // However the test ends, its clients are not left reading from a service
    // that no longer turns (the burst's end is waited for as it goes), nor the sampler running.
    const auto ending = qScopeGuard([&] {
        if (burst.valid())
            service.stop();
        sampling = false;
        if (sampler.joinable())
            sampler.join();
    });
    // The capture stops while the burst is still arriving: the drain waits for
    // the frames in flight.
    ASSERT_TRUE(tandrel::test::waitUntil([&] { return service.evidenceAdmission().snapshot().pendingFrameCount > 0; }, 10000));
    // Generous limits: on a loaded machine 240 MB of pins take far longer than the 6 s they take alone,
    // and this test is about memory and nothing abandoned, not speed.
    auto drain = service.drainPendingEvidence("L1", { 0.6, 150.0 }, 0.025);
    // clock: wait_for(0) only asks whether the burst ended; the QTRY holds the deadline
    ASSERT_TRUE(tandrel::test::waitUntil([&] { return drain.isFinished() && burst.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, 180000));
    const int stored = burst.get();
    sampling = false;
    sampler.join();

    EXPECT_GT(stored, 0);
    // Nothing abandoned: the clients may have hung up before the drain's quiet period ended.
    using Kind = BrowserEvidenceDrainOutcome::Kind;
    EXPECT_TRUE(drain.result().kind == Kind::drained || drain.result().kind == Kind::noCompanion)
        << static_cast<int>(drain.result().kind);
    const auto pins = BrowserEventStore(session.path()).listPins();
    EXPECT_EQ(static_cast<int>(pins.size()), stored);
    const std::int64_t grownKiB = peak - baseline;
    const std::int64_t allowedKiB = (budget + 64LL * 1024 * 1024) / 1024;
    EXPECT_LT(grownKiB, allowedKiB) << "peak grew by " << grownKiB / 1024 << " MiB";
    std::cout << "16 pins of 15 MB: " << stored << " stored, peak resident memory grew by " << grownKiB / 1024
              << " MiB\n";
}

// A client sends the length of the largest frame and a few bytes, then nothing:
// every other client is answered at once, and the stalled one is closed after
// the default ten seconds without a byte.
TEST_F(BrowserCompanionLoadTest, StalledLargeFrameHoldsUpNoOtherClient)
{
    startWith({});
    CompanionFrameClient idle(socketPath);
    CompanionFrameClient stalled(socketPath);
    ASSERT_TRUE(stalled.sendRaw(CompanionFrameClient::header(16777216) + "{\"schema\":1"));
    QElapsedTimer sinceStall;
    sinceStall.start();
    ASSERT_TRUE(tandrel::test::waitUntil([&] { return (service.connectionRegistry().snapshot().connectionCount) == (2); }, 5000));

    // Many hellos at once, and one frame of 4 MiB that also fits what is left.
    const QByteArray large = QByteArray("not json ") + QByteArray(4 * 1024 * 1024, 'x');
    const auto answered = whileServing<int>([&] {
        std::vector<std::future<bool>> clients;
        for (int k = 0; k < 20; ++k) {
            clients.push_back(std::async(std::launch::async, [&, k] {
                CompanionFrameClient client(socketPath);
                client.sendFrame(k == 0 ? large : kHello);
                pollfd watched { client.fd(), POLLIN, 0 };
                // clock: poll waits for the descriptor to be ready, a state, up to its deadline
                if (::poll(&watched, 1, 5000) != 1)
                    return false;
                const auto answer = client.readFrame();
                return answer
                    && answer->contains(k == 0 ? "decode error: " : "no active browser capture session");
            }));
        }
        int count = 0;
        for (auto &client : clients)
            count += client.get() ? 1 : 0;
        return count;
    });
    EXPECT_EQ(answered, 20);

    EXPECT_TRUE(closedWithin(stalled.fd(), 20000));
    EXPECT_GE(sinceStall.elapsed(), 9000);
    EXPECT_LT(sinceStall.elapsed(), 20000);
    // A connection between frames is idle, not stalled.
    EXPECT_FALSE(closedWithin(idle.fd(), 100));
}

// Frames that together need more than the budget wait their turn unread: none
// is taken for stalled while it waits, and none holds another up for ever.
TEST_F(BrowserCompanionLoadTest, FramesWaitingForMemoryAreAllAnswered)
{
    startWith({ 64LL * 1024 * 1024, std::chrono::milliseconds(1000) });
    CompanionFrameClient stalled(socketPath);
    ASSERT_TRUE(stalled.sendRaw(CompanionFrameClient::header(16777216) + "{\"schema\":1"));
    const QByteArray largest = QByteArray("not json ") + QByteArray(16777216 - 9, 'x');
    const auto answered = whileServing<int>([&] {
        std::vector<std::future<bool>> clients;
        for (int k = 0; k < 3; ++k) {
            clients.push_back(std::async(std::launch::async, [&] {
                CompanionFrameClient client(socketPath);
                // Held up by the stalled frame for its second, then by each other.
                client.sendFrame(largest);
                const auto answer = client.readFrame();
                return answer && answer->contains("decode error: ");
            }));
        }
        int count = 0;
        for (auto &client : clients)
            count += client.get() ? 1 : 0;
        return count;
    });
    EXPECT_EQ(answered, 3);
    EXPECT_TRUE(closedWithin(stalled.fd(), 5000));
}

// A small frame is taken with the bytes behind it in one read; however the
// stream is cut into pieces, every frame is answered once and in order, the
// one larger than what is read ahead too.
TEST_F(BrowserCompanionLoadTest, FramesArriveInAnyPiecesAndAreAnsweredInOrder)
{
    startWith({});
    QByteArray largePin = R"({"schema":1,"kind":"pin","timestamp":1,"payload":{"selector":")";
    largePin += QByteArray(CompanionSocketLoop::kReadAhead + 4000, 'a') + R"("}})";
    const QList<QByteArray> bodies { kHello, "bad", largePin, kHello, "{}" };
    QByteArray stream;
    QList<qsizetype> frameStarts;
    for (const QByteArray &body : bodies) {
        frameStarts.append(stream.size());
        stream += CompanionFrameClient::header(static_cast<std::uint32_t>(body.size())) + body;
    }
    // Where the stream is cut; each piece goes once the service has taken the one before off the socket.
    QList<qsizetype> insideHeaders, insideBodies, bytes;
    for (const qsizetype start : frameStarts) {
        insideHeaders.append(start + 2);
        insideBodies.append(start + 6);
    }
    for (qsizetype i = 1; i < stream.size(); i += 97)
        bytes.append(i);
    const struct
    {
        const char *name;
        QList<qsizetype> cuts;
    } cases[] = {
        { "all at once", {} },
        { "cut inside every header", insideHeaders },
        { "cut inside every body", insideBodies },
        { "small pieces", bytes },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const auto answers = whileServing<QList<QByteArray>>([&] {
            CompanionFrameClient client(socketPath);
            // An answer that never comes fails the test instead of hanging it.
            const timeval timeout { 10, 0 };
            // clock: a bound on the read of the service's answer, a state: the read ends when it comes
            ::setsockopt(client.fd(), SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
            // Bytes sent and not yet read by the service.
            const auto takenOff = [&] {
                int unread = 0;
                return ::ioctl(client.fd(), SIOCOUTQ, &unread) == 0 && unread == 0;
            };
            std::atomic<bool> pieceUnread = false;
            std::thread sender([&] {
                qsizetype from = 0;
                for (const qsizetype cut : c.cuts) {
                    client.sendRaw(stream.mid(from, cut - from));
                    from = cut;
                    if (!tandrel::test::waitUntil(takenOff, 10000))
                        pieceUnread = true;
                }
                client.sendRaw(stream.mid(from));
            });
            QList<QByteArray> result;
            for (qsizetype i = 0; i < bodies.size(); ++i)
                result.append(client.readFrame().value_or("(closed)"));
            sender.join();
            EXPECT_FALSE(pieceUnread) << "the service never read a piece";
            return result;
        });
        ASSERT_EQ(answers.size(), 5);
        const QString inactive = "no active browser capture session";
        EXPECT_TRUE(answers[0].contains("\"accepted\" : true") && answers[0].contains(inactive.toUtf8()));
        EXPECT_TRUE(answers[1].contains("decode error: "));
        EXPECT_TRUE(answers[2].contains("\"accepted\" : false") && answers[2].contains(inactive.toUtf8()));
        EXPECT_TRUE(answers[3].contains("\"accepted\" : true") && answers[3].contains(inactive.toUtf8()));
        EXPECT_TRUE(answers[4].contains("decode error: "));
    }
}

// After a run of frames the I/O thread polls for a moment before it sleeps;
// once the link is idle it costs no processor time.
TEST_F(BrowserCompanionLoadTest, AnIdleLinkCostsNoProcessorTime)
{
    startWith({});
    CompanionFrameClient client(socketPath);
    for (int i = 0; i < 500; ++i) {
        ASSERT_TRUE(client.sendFrame(kHello));
        ASSERT_TRUE(client.readFrame());
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100)); // clock: past the last answer's work
    const auto before = ProcessorTime::ofThreadsNamed(QStringLiteral("companion-io"));
    std::this_thread::sleep_for(std::chrono::seconds(1)); // clock: a second idle is what is measured
    const auto spent = ProcessorTime::ofThreadsNamed(QStringLiteral("companion-io")) - before;
    EXPECT_LE(spent.count(), 50) << "the idle I/O thread used " << spent.count() << " ms in a second";
    // Still answering after its sleep.
    ASSERT_TRUE(client.sendFrame(kHello));
    EXPECT_TRUE(client.readFrame());
}

// During a capture a pin of the largest frame is stored while a second client
// sends hello after hello: hellos are answered while the pin's commit is still
// under way (a hello held behind the commit is answered only once it is over),
// and each is answered before the pin is, or at least far sooner than the pin
// takes (the time it should take is bench_browser_companion_large_pin's).
TEST_F(BrowserCompanionLoadTest, HelloBesideALargePin)
{
    using Clock = std::chrono::steady_clock;
    startWith({});
    QTemporaryDir session(QStringLiteral("/tmp/tdl-XXXXXX"));
    service.setSessionProvider([&] {
        return std::pair(std::optional(BrowserEvidenceSession { "H1", session.path() }), true);
    });
    service.providerValuesChanged();
    service.evidenceAdmission().open({ "H1", session.path() }, MonotonicClock::uptimeSeconds());

    const QByteArray head = R"({"schema":1,"kind":"pin","sessionID":"H1","timestamp":5,"payload":{"index":1,"outerHTML":")";
    const QByteArray tail = R"("}})";
    // As large as a pin the frame budget still takes (its text is charged about four times over).
    const qsizetype size = 14 * 1024 * 1024;
    const QByteArray pin = head + QByteArray(size - head.size() - tail.size(), 'A') + tail;

    CompanionFrameClient pinClient(socketPath);
    CompanionFrameClient helloClient(socketPath);
    auto pinAnswered = std::async(std::launch::async, [&] {
        pinClient.sendFrame(pin);
        const auto answer = pinClient.readFrame();
        return std::pair(Clock::now(), answer.value_or("(closed)"));
    });
    // The pin is whole and being stored once its evidence is being committed;
    // a pin refused or stored before this is seen leaves nothing to check beside it.
    ASSERT_TRUE(tandrel::test::waitUntil(
        [&] { return service.evidenceAdmission().snapshot().commitInProgressCount > 0; }, 60000))
        << "the pin's commit was never seen in progress (refused by the frame budget, or stored at once?)";

    struct Hello
    {
        Clock::time_point sent;
        Clock::time_point answered;
        bool connected = false;
        bool pinStillCommitting = false;
    };
    const auto hellos = whileServing<std::vector<Hello>>([&] {
        std::vector<Hello> sent;
        // clock: looks again at the state between turns until it holds or the deadline passes
        while (pinAnswered.wait_for(std::chrono::milliseconds(10)) != std::future_status::ready) {
            Hello hello { Clock::now(), {}, false };
            helloClient.sendFrame(kHello);
            const auto answer = helloClient.readFrame();
            hello.answered = Clock::now();
            // Looked at after the answer came: still committing, so the hello did not wait for the commit.
            hello.pinStillCommitting = service.evidenceAdmission().snapshot().commitInProgressCount > 0;
            hello.connected = answer && answer->contains("\"connected\"");
            sent.push_back(hello);
        }
        return sent;
    });
    const auto [pinAt, pinAnswer] = pinAnswered.get();
    EXPECT_TRUE(pinAnswer.contains("\"stored\"")) << pinAnswer.left(300).toStdString();
    ASSERT_FALSE(hellos.empty());
    const auto bound = std::chrono::milliseconds(250);
    for (std::size_t i = 0; i < hellos.size(); ++i) {
        const Hello &hello = hellos[i];
        EXPECT_TRUE(hello.connected) << "hello " << i;
        EXPECT_TRUE(hello.answered < pinAt || hello.answered - hello.sent < bound)
            << "hello " << i << " of " << hellos.size() << " waited "
            << std::chrono::duration_cast<std::chrono::milliseconds>(hello.answered - hello.sent).count()
            << " ms, after the pin's answer";
    }
    EXPECT_GE(std::count_if(hellos.begin(), hellos.end(), [](const Hello &hello) { return hello.pinStillCommitting; }),
        1)
        << "of " << hellos.size() << " hellos none was answered while the pin was being committed";
    EXPECT_EQ(BrowserEventStore(session.path()).listPins().size(), 1u);
}
