#include "Browser/BrowserCompanionService.h"
#include "Browser/CompanionFrameClient.h"
#include "Core/TandrelJson.h"
#include "Support/Capture/WaitUntil.h"
#include "Support/LoggedLines.h"
#include "Support/WhileServing.h"

#include <QJsonValue>
#include <QMutex>
#include <QStringList>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <set>
#include <sys/socket.h>
#include <sys/time.h>
#include <thread>
#include <vector>

namespace {

using tandrel::test::LoggedLines;
using tandrel::test::whileServing;

constexpr int kStallMs = 300;
const QString kWaited = QStringLiteral(", then nothing for 0.3 seconds; send each frame whole; the connection "
                                       "closes, as what follows cannot be read as frames");

// A frame begun and left: the bytes its peer sends, and the answer's words.
struct StallCase
{
    QByteArray sent;
    QString refusal;
};

// Every way a frame can stop: after each byte of its header, and for bodies
// small and large (past the small-frame share, past a read step), after none,
// one, half or all but one of their bytes.
std::vector<StallCase> stallCases()
{
    std::vector<StallCase> cases;
    const QByteArray header = CompanionFrameClient::header(4096);
    for (int bytes = 1; bytes < 4; ++bytes)
        cases.push_back({ header.left(bytes),
            QStringLiteral("frame refused: it stalled: %1 of its header's 4 bytes came").arg(bytes) + kWaited });
    for (const std::uint32_t length : { 1u, 200u, 65537u, 1048576u }) {
        std::set<std::uint32_t> sentCounts { 0, 1, length / 2, length - 1 };
        for (const std::uint32_t count : sentCounts) {
            if (count >= length)
                continue;
            cases.push_back({ CompanionFrameClient::header(length) + QByteArray(count, '{'),
                QStringLiteral("frame refused: it stalled: its header gives %1 bytes, of which %2 came")
                        .arg(length)
                        .arg(count)
                    + kWaited });
        }
    }
    return cases;
}

const QByteArray kHello = R"({"schema":1,"kind":"hello","timestamp":1,"payload":null})";

class CompanionStalledFrameTest : public ::testing::Test
{
protected:
    QTemporaryDir dir { QStringLiteral("/tmp/tds-XXXXXX") };
    QString socketPath = dir.filePath(QStringLiteral("run/browser-companion.sock"));
    BrowserCompanionService service { socketPath };

    void SetUp() override
    {
        CompanionSocketLoop::Limits limits;
        limits.stallTimeout = std::chrono::milliseconds(kStallMs);
        service.setConnectionLimits(limits);
        service.start();
        ASSERT_EQ(service.state().kind, BrowserCompanionConnectionState::Kind::listening)
            << service.state().failureText.toStdString();
    }

    // A client whose reads and writes end within a deadline, so a service
    // that never answers fails the test instead of hanging it.
    static std::unique_ptr<CompanionFrameClient> client(const QString &path)
    {
        auto made = std::make_unique<CompanionFrameClient>(path);
        const timeval patience { 30, 0 };
        // clock: a bound on each read, a state: the read ends when the answer comes
        ::setsockopt(made->fd(), SOL_SOCKET, SO_RCVTIMEO, &patience, sizeof patience);
        // clock: a bound on each write, a state: it ends when the service takes the bytes
        ::setsockopt(made->fd(), SOL_SOCKET, SO_SNDTIMEO, &patience, sizeof patience);
        return made;
    }
};

QString messageOf(const std::optional<QByteArray> &answer)
{
    if (!answer)
        return QStringLiteral("(no answer)");
    const auto object = TandrelJson::decodeObject(*answer);
    if (!object)
        return QStringLiteral("(not JSON) ") + QString::fromUtf8(answer->left(200));
    // A refusal says so in its flag as well as in its words.
    return (object->value("accepted") == QJsonValue(false) ? QStringLiteral("(refused) ") : QString())
        + object->value("message").toString();
}

} // namespace

// A peer that begins a frame and then sends nothing more hears why before the
// connection closes, whichever byte it stopped at, all on connections of their
// own at once; the log says why each connection ended; the next peer is served.
TEST_F(CompanionStalledFrameTest, AStalledFrameIsAnsweredBeforeTheConnectionCloses)
{
    const std::vector<StallCase> cases = stallCases();
    LoggedLines logged;
    struct Outcome
    {
        QString message;
        bool closedAfter = false;
    };
    const auto outcomes = whileServing<std::vector<Outcome>>([&] {
        std::vector<std::unique_ptr<CompanionFrameClient>> clients;
        // A frame sent whole first: a stall is of the frame under way, not the connection.
        for (const StallCase &one : cases) {
            clients.push_back(client(socketPath));
            clients.back()->sendRaw(CompanionFrameClient::header(kHello.size()) + kHello + one.sent);
        }
        std::vector<Outcome> result;
        for (auto &one : clients) {
            Outcome outcome;
            const QString hello = messageOf(one->readFrame());
            outcome.message = hello == QStringLiteral("no active browser capture session")
                ? messageOf(one->readFrame())
                : QStringLiteral("first answer: ") + hello;
            outcome.closedAfter = !one->readFrame();
            result.push_back(outcome);
        }
        return result;
    });
    ASSERT_EQ(outcomes.size(), cases.size());
    const QStringList lines = logged.lines();
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].refusal.toStdString());
        EXPECT_EQ(outcomes[i].message.toStdString(), ("(refused) " + cases[i].refusal).toStdString());
        EXPECT_TRUE(outcomes[i].closedAfter) << "the connection stayed open after the refusal";
        EXPECT_TRUE(lines.contains(QStringLiteral("Tandrel: browser companion connection closed: ") + cases[i].refusal))
            << lines.join('\n').toStdString();
    }

    const auto next = whileServing<QString>([&] {
        auto one = client(socketPath);
        one->sendFrame(kHello);
        return messageOf(one->readFrame());
    });
    EXPECT_EQ(next.toStdString(), "no active browser capture session");
}

// A peer that sends slowly but never stops as long as the stall allows is
// read to the end and answered.
TEST_F(CompanionStalledFrameTest, ASlowFrameThatKeepsComingIsRead)
{
    LoggedLines logged;
    const QString answer = whileServing<QString>([&] {
        auto one = client(socketPath);
        const QByteArray whole = CompanionFrameClient::header(kHello.size()) + kHello;
        // Seven pieces, a third of the stall apart: twice the stall in all.
        for (qsizetype at = 0; at < whole.size(); at += whole.size() / 6 + 1) {
            one->sendRaw(whole.mid(at, whole.size() / 6 + 1));
            // clock: the pause between pieces is the behaviour under test
            std::this_thread::sleep_for(std::chrono::milliseconds(kStallMs / 3));
        }
        return messageOf(one->readFrame());
    });
    EXPECT_EQ(answer.toStdString(), "no active browser capture session");
    for (const QString &line : logged.lines())
        EXPECT_FALSE(line.contains(QStringLiteral("connection closed"))) << line.toStdString();
}

// A peer that reads none of its answers cannot be told anything: its
// connection is closed once it has read nothing for the stall's time, and the
// log says why. The peer's own socket says who ended its writes: the service
// closing (EPIPE, ECONNRESET), not its own write timeout (EAGAIN), which would
// end them as well.
TEST_F(CompanionStalledFrameTest, APeerThatReadsNoAnswerIsClosedAndLogged)
{
    LoggedLines logged;
    const int writeError = whileServing<int>([&] {
        auto one = client(socketPath);
        // More answers than the socket's buffers hold, never read.
        QByteArray burst;
        for (int i = 0; i < 4096; ++i)
            burst += CompanionFrameClient::header(kHello.size()) + kHello;
        for (qsizetype at = 0;;) {
            const ssize_t n = ::send(one->fd(), burst.constData() + at, burst.size() - at, MSG_NOSIGNAL);
            if (n <= 0)
                return n < 0 ? errno : 0;
            at = (at + n) % burst.size();
        }
    });
    EXPECT_TRUE(writeError == EPIPE || writeError == ECONNRESET)
        << "the peer's write ended with " << std::strerror(writeError)
        << ", not by the service closing the connection";
    EXPECT_TRUE(tandrel::test::waitUntil([&] {
        for (const QString &line : logged.lines())
            if (line.startsWith(QStringLiteral("Tandrel: browser companion connection closed: its peer read "
                                               "nothing of an answer for 0.3 seconds")))
                return true;
        return false;
    })) << logged.lines().join('\n').toStdString();
}
