#include "Browser/BrowserCompanionService.h"
#include "Browser/CompanionFrameClient.h"
#include "Browser/CompanionFraming.h"
#include "Core/TandrelJson.h"
#include "Support/Capture/WaitUntil.h"
#include "Support/LoggedLines.h"
#include "Support/WhileServing.h"

#include <QDeadlineTimer>
#include <QFileInfo>
#include <QJsonValue>
#include <QMutex>
#include <QStringList>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <future>
#include <memory>
#include <poll.h>
#include <random>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <sys/time.h>
#include <vector>

// Every connection Tandrel ends is told why while it can still read, and the
// log says why: a frame the peer's own end (shutdown of its sending side) cut
// short, and Tandrel quitting with connections open.
namespace {

using tandrel::test::LoggedLines;
using tandrel::test::whileServing;

const QByteArray kHello = R"({"schema":1,"kind":"hello","timestamp":1,"payload":null})";
const QString kNoSession = QStringLiteral("no active browser capture session");
const QString kClosed = QStringLiteral("Tandrel: browser companion connection closed: ");

QString cutShortWords(const QByteArray &sent)
{
    const QString closing = QStringLiteral(", then its stream ended; send each frame whole; the connection closes");
    if (sent.size() < 4)
        return QStringLiteral("frame refused: it was cut short: %1 of its header's 4 bytes came").arg(sent.size())
            + closing;
    return QStringLiteral("frame refused: it was cut short: its header gives %1 bytes, of which %2 came")
               .arg(CompanionFraming::lengthOf(sent.constData()))
               .arg(sent.size() - 4)
        + closing;
}

QString messageOf(const std::optional<QByteArray> &answer)
{
    if (!answer)
        return QStringLiteral("(no answer)");
    const auto object = TandrelJson::decodeObject(*answer);
    if (!object)
        return QStringLiteral("(not JSON) ") + QString::fromUtf8(answer->left(200));
    return (object->value("accepted") == QJsonValue(false) ? QStringLiteral("(refused) ") : QString())
        + object->value("message").toString();
}

std::unique_ptr<CompanionFrameClient> client(const QString &path)
{
    auto made = std::make_unique<CompanionFrameClient>(path);
    const timeval patience { 30, 0 };
    // clock: a bound on each read, a state: the read ends when the answer comes
    ::setsockopt(made->fd(), SOL_SOCKET, SO_RCVTIMEO, &patience, sizeof patience);
    // clock: a bound on each write, a state: it ends when the service takes the bytes
    ::setsockopt(made->fd(), SOL_SOCKET, SO_SNDTIMEO, &patience, sizeof patience);
    return made;
}

// Every answer until the connection closes.
QStringList answersUntilClosed(CompanionFrameClient &one)
{
    QStringList answers;
    while (const auto answer = one.readFrame())
        answers << messageOf(answer);
    return answers;
}

class CompanionPeerEndsTest : public ::testing::Test
{
protected:
    QTemporaryDir dir { QStringLiteral("/tmp/tdp-XXXXXX") };
    QString socketPath = dir.filePath(QStringLiteral("run/browser-companion.sock"));
    BrowserCompanionService service { socketPath };

    void SetUp() override
    {
        CompanionSocketLoop::Limits limits;
        // Long: only the peer's end may end these connections.
        limits.stallTimeout = std::chrono::milliseconds(60000);
        service.setConnectionLimits(limits);
        service.start();
        ASSERT_EQ(service.state().kind, BrowserCompanionConnectionState::Kind::listening)
            << service.state().failureText.toStdString();
    }
};

} // namespace

// A whole frame, then a second one cut at every byte of a short frame and at
// seeded places in frames past the small-frame share and past a read step,
// then the peer shuts its sending side: the peer reads the first answer, then
// why the second was refused, then the close; the log says the same. Cut
// before any byte, the connection just closes, unlogged.
TEST_F(CompanionPeerEndsTest, AFrameCutShortByThePeersEndIsAnsweredAndLogged)
{
    const QByteArray whole = CompanionFrameClient::header(kHello.size()) + kHello;
    std::vector<QByteArray> cuts;
    for (qsizetype at = 0; at < whole.size(); ++at)
        cuts.push_back(whole.left(at));
    std::mt19937 random(77);
    for (const std::uint32_t length : { 65537u, 300000u }) {
        const QByteArray large = CompanionFrameClient::header(length) + QByteArray(length, ' ');
        for (int i = 0; i < 3; ++i)
            cuts.push_back(large.left(std::uniform_int_distribution<qsizetype>(4, length + 3)(random)));
    }
    LoggedLines logged;
    const auto heard = whileServing<std::vector<QStringList>>([&] {
        std::vector<std::unique_ptr<CompanionFrameClient>> clients;
        for (const QByteArray &cut : cuts) {
            clients.push_back(client(socketPath));
            clients.back()->sendRaw(whole + cut);
            clients.back()->shutdownWrite();
        }
        std::vector<QStringList> result;
        for (auto &one : clients)
            result.push_back(answersUntilClosed(*one));
        return result;
    });
    ASSERT_EQ(heard.size(), cuts.size());
    for (std::size_t i = 0; i < cuts.size(); ++i) {
        SCOPED_TRACE("cut after " + std::to_string(cuts[i].size()) + " bytes");
        QStringList expected { kNoSession };
        if (!cuts[i].isEmpty())
            expected << QStringLiteral("(refused) ") + cutShortWords(cuts[i]);
        EXPECT_EQ(heard[i].join('\n').toStdString(), expected.join('\n').toStdString());
    }
    // Every refusal is in the log, each once; a clean end is not.
    EXPECT_TRUE(tandrel::test::waitUntil([&] {
        const QStringList lines = logged.lines();
        for (const QByteArray &cut : cuts) {
            if (!cut.isEmpty() && lines.count(kClosed + cutShortWords(cut)) != 1)
                return false;
        }
        return true;
    })) << logged.lines().join('\n').toStdString();
    EXPECT_EQ(logged.lines().filter(kClosed).size(), static_cast<qsizetype>(cuts.size() - 1))
        << logged.lines().join('\n').toStdString();
}

// Tandrel quitting with connections open, in every state a connection can be
// in (idle after an answer, inside a header, inside a body, and waiting in the
// listener's queue unaccepted): each reads its earlier answers, then that
// Tandrel is quitting, then the close; the log names each.
TEST_F(CompanionPeerEndsTest, QuittingTellsEveryOpenConnection)
{
    const QByteArray whole = CompanionFrameClient::header(kHello.size()) + kHello;
    const QByteArray sent[] = { whole, whole + whole.left(2), whole + whole.left(10) };
    LoggedLines logged;
    std::vector<std::unique_ptr<CompanionFrameClient>> clients;
    const bool answered = whileServing<bool>([&] {
        for (const QByteArray &bytes : sent) {
            clients.push_back(client(socketPath));
            clients.back()->sendRaw(bytes);
            // The whole frame's answer shows the connection taken.
            if (messageOf(clients.back()->readFrame()) != kNoSession)
                return false;
        }
        return true;
    });
    ASSERT_TRUE(answered);
    // Parts of a header and a body are read once they come: the loop has them
    // when a peer sending nothing more is quiet.
    for (int i = 0; i < 2; ++i)
        clients.push_back(client(socketPath));
    service.stop();
    for (std::size_t i = 0; i < clients.size(); ++i) {
        SCOPED_TRACE("connection " + std::to_string(i));
        EXPECT_EQ(answersUntilClosed(*clients[i]).join('\n').toStdString(),
            ("(refused) " + CompanionFraming::quittingRefusal()).toStdString());
    }
    const QStringList lines = logged.lines().filter(kClosed + CompanionFraming::quittingRefusal());
    EXPECT_EQ(lines.size(), static_cast<qsizetype>(clients.size())) << logged.lines().join('\n').toStdString();
    for (const QString &state : { QStringLiteral("(no frame under way)"),
             QStringLiteral("(2 of a header's 4 bytes read)"),
             QStringLiteral("(a frame of %1 bytes being read, 6 came)").arg(kHello.size()) })
        EXPECT_GE(lines.filter(CompanionFraming::quittingRefusal() + QLatin1Char(' ') + state).size(), 1)
            << state.toStdString() << "\n"
            << lines.join('\n').toStdString();
    // The first, and the two not yet taken from the listener's queue.
    EXPECT_EQ(lines.filter(QStringLiteral("(no frame under way)")).size(), 3);
    // Nothing is listening afterwards: a later peer is refused at once.
    EXPECT_FALSE(CompanionFrameClient(socketPath).connected());
}

// Tandrel quitting while a peer that sends frame after frame and reads
// nothing has filled the socket with answers: once the peer reads, it gets
// every answer whole and then that Tandrel is quitting, never a frame cut off;
// the log says what was under way.
TEST_F(CompanionPeerEndsTest, QuittingFinishesTheAnswerBeingWritten)
{
    const QByteArray whole = CompanionFrameClient::header(kHello.size()) + kHello;
    LoggedLines logged;
    const auto peer = client(socketPath);
    const bool stuck = whileServing<bool>([&] {
        QDeadlineTimer deadline(30000);
        // clock: sends until Tandrel takes no more, the state, under the deadline
        while (!deadline.hasExpired()) {
            const ssize_t n = ::send(peer->fd(), whole.constData(), whole.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
            if (n > 0 && n < whole.size() && !peer->sendRaw(whole.mid(n)))
                return false;
            if (n >= 0)
                continue;
            if (errno != EAGAIN)
                return false;
            // Tandrel takes no more while its answers have nowhere to go: room
            // that does not come within a second is that state.
            pollfd room { peer->fd(), POLLOUT, 0 };
            // clock: the state is the absence of room; a second of none is taken as it
            if (::poll(&room, 1, 1000) == 0)
                return true;
        }
        return false;
    });
    ASSERT_TRUE(stuck) << "Tandrel never stopped taking frames";
    // The peer reads only once the quit has begun.
    auto reading = std::async(std::launch::async, [&] {
        QByteArray bytes;
        char buffer[65536];
        ssize_t n;
        while ((n = ::read(peer->fd(), buffer, sizeof buffer)) > 0)
            bytes.append(buffer, n);
        return bytes;
    });
    service.stop();
    QByteArray bytes = reading.get();
    QStringList answers;
    while (bytes.size() >= 4) {
        const std::uint32_t length = CompanionFraming::lengthOf(bytes.constData());
        if (bytes.size() - 4 < static_cast<qsizetype>(length))
            break;
        answers << messageOf(bytes.mid(4, length));
        bytes.remove(0, 4 + length);
    }
    EXPECT_TRUE(bytes.isEmpty()) << "an answer cut after " << bytes.size() << " bytes";
    ASSERT_GE(answers.size(), 2);
    EXPECT_EQ(answers.last().toStdString(), ("(refused) " + CompanionFraming::quittingRefusal()).toStdString());
    EXPECT_EQ(answers.mid(0, answers.size() - 1).filter(kNoSession).size(), answers.size() - 1);
    EXPECT_EQ(logged.lines().filter(kClosed + CompanionFraming::quittingRefusal() + " (an answer being written").size(), 1)
        << logged.lines().join('\n').toStdString();
}

// A peer of another user (nobody, 65534, where the test may change user) is
// closed unheard, and the log says so: no connection ends without a line.
TEST_F(CompanionPeerEndsTest, AnotherUsersPeerIsClosedWithALogLine)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root can connect as another user";
    // Let the other user reach the socket: the folder and the socket opened up.
    ASSERT_EQ(::chmod(dir.path().toUtf8().constData(), 0711), 0);
    ASSERT_EQ(::chmod(QFileInfo(socketPath).absolutePath().toUtf8().constData(), 0711), 0);
    ASSERT_EQ(::chmod(socketPath.toUtf8().constData(), 0666), 0);
    LoggedLines logged;
    const QByteArray path = socketPath.toUtf8();
    // The child's word comes through a pipe: whoever reaps it, the pipe tells.
    int said[2];
    ASSERT_EQ(::pipe2(said, O_CLOEXEC), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        const auto tell = [&](char what) {
            [[maybe_unused]] const ssize_t ignored = ::write(said[1], &what, 1);
            ::_exit(0);
        };
        if (::setresgid(65534, 65534, 65534) != 0 || ::setresuid(65534, 65534, 65534) != 0)
            tell('u');
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path, path.constData(), static_cast<std::size_t>(path.size()) + 1);
        if (::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0)
            tell('c');
        // Closed unheard: the end of the stream and nothing before it.
        char byte;
        tell(::read(fd, &byte, 1) == 0 ? 'k' : 'r');
    }
    ASSERT_GT(child, 0);
    ::close(said[1]);
    pollfd ready { said[0], POLLIN, 0 };
    // clock: a bound on the wait for the child's word, the state waited for
    ASSERT_EQ(::poll(&ready, 1, 20000), 1);
    char word = 0;
    EXPECT_EQ(::read(said[0], &word, 1), 1);
    ::close(said[0]);
    ::waitpid(child, nullptr, WNOHANG);
    EXPECT_EQ(word, 'k') << "u: no other user, c: no connection, r: something was said";
    EXPECT_TRUE(tandrel::test::waitUntil([&] {
        return logged.lines().contains(kClosed + QStringLiteral("its peer belongs to another user (uid 65534): closed unheard"));
    })) << logged.lines().join('\n').toStdString();
}

// During a capture a large pin cut short by its peer's end gives back what it
// held: its admission (the capture's finishing waits for no frame that will
// never come) and its memory (a whole pin of the same size after it is read
// and stored, not left waiting for room the cut one still holds).
TEST_F(CompanionPeerEndsTest, AFrameCutShortGivesBackItsAdmissionAndItsMemory)
{
    QTemporaryDir session(QStringLiteral("/tmp/tdp-XXXXXX"));
    service.setSessionProvider([&] {
        return std::pair(std::optional(BrowserEvidenceSession { "C1", session.path() }), true);
    });
    service.providerValuesChanged();
    service.evidenceAdmission().open({ "C1", session.path() }, 0);

    const QByteArray head = R"({"schema":1,"kind":"pin","sessionID":"C1","timestamp":5,"payload":{"index":1,"outerHTML":")";
    const QByteArray tail = R"("}})";
    // As large as a pin the frame budget takes, as in the load test.
    const qsizetype size = 14 * 1024 * 1024;
    const QByteArray pin = head + QByteArray(size - head.size() - tail.size(), 'A') + tail;
    const QByteArray cut = CompanionFrameClient::header(std::uint32_t(pin.size())) + pin.left(13 * 1024 * 1024);

    const auto heard = whileServing<std::pair<QStringList, QString>>([&] {
        auto first = client(socketPath);
        first->sendRaw(cut);
        first->shutdownWrite();
        const QStringList refused = answersUntilClosed(*first);
        auto second = client(socketPath);
        second->sendFrame(pin);
        return std::pair(refused, messageOf(second->readFrame()));
    });
    EXPECT_EQ(heard.first.join('\n').toStdString(), ("(refused) " + cutShortWords(cut)).toStdString());
    EXPECT_EQ(heard.second.toStdString(), "stored");
    EXPECT_TRUE(tandrel::test::waitUntil([&] {
        const auto snapshot = service.evidenceAdmission().snapshot();
        return snapshot.inFlightCount == 0 && snapshot.pendingFrameCount == 0 && snapshot.commitInProgressCount == 0;
    }, 10000)) << "pending " << service.evidenceAdmission().snapshot().pendingFrameCount << ", in flight "
               << service.evidenceAdmission().snapshot().inFlightCount;
}

// A peer whose stream breaks between frames (it closes with an answer still
// unread, which resets the connection): nothing of a frame is lost, but the log
// says the stream broke; a peer that reads its answer and closes is not logged.
TEST_F(CompanionPeerEndsTest, AStreamBrokenBetweenFramesIsLogged)
{
    LoggedLines logged;
    const bool sent = whileServing<bool>([&] {
        auto reading = client(socketPath);
        if (!reading->sendFrame(kHello) || messageOf(reading->readFrame()) != kNoSession)
            return false;
        auto leaving = client(socketPath);
        if (!leaving->sendFrame(kHello))
            return false;
        // The answer waits unread in its queue when it closes.
        pollfd answered { leaving->fd(), POLLIN, 0 };
        // clock: poll waits for the answer to arrive, a state, up to its bound
        return ::poll(&answered, 1, 30000) == 1;
    });
    ASSERT_TRUE(sent);
    const QString broke = kClosed + QStringLiteral("its peer's stream ended between frames (its side broke: ");
    EXPECT_TRUE(tandrel::test::waitUntil([&] { return logged.lines().filter(broke).size() == 1; }, 10000))
        << logged.lines().join('\n').toStdString();
    EXPECT_EQ(logged.lines().filter(kClosed).size(), 1) << logged.lines().join('\n').toStdString();
}
