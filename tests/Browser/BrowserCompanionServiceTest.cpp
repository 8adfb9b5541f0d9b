#include "Browser/BrowserCompanionService.h"
#include "Browser/BrowserEventStore.h"
#include "Browser/CompanionFrameClient.h"
#include "Browser/MonotonicClock.h"
#include "Core/TandrelJson.h"
#include "Support/Capture/WaitUntil.h"
#include "Support/CompanionSession.h"
#include "Support/ProcessEnd.h"
#include "Support/WhileServing.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <future>
#include <iostream>
#include <sys/socket.h>
#include <sys/stat.h>

namespace {

using tandrel::test::whileServing;

QJsonObject answerObject(const std::optional<QByteArray> &frame)
{
    return frame ? TandrelJson::decodeObject(*frame).value_or(QJsonObject()) : QJsonObject();
}

// Sends the frames in one write and reads one answer for each.
std::vector<QJsonObject> answersToBurst(
    CompanionFrameClient &client, std::initializer_list<QByteArray> bodies)
{
    QByteArray burst;
    for (const QByteArray &body : bodies)
        burst += CompanionFrameClient::header(static_cast<std::uint32_t>(body.size())) + body;
    client.sendRaw(burst);
    std::vector<QJsonObject> answers;
    for (std::size_t i = 0; i < bodies.size(); ++i)
        answers.push_back(answerObject(client.readFrame()));
    return answers;
}

int mode(const QString &path)
{
    struct stat info
    {
    };
    ::stat(path.toUtf8().constData(), &info);
    return info.st_mode & 0777;
}

class BrowserCompanionServiceTest : public ::testing::Test
{
protected:
    QTemporaryDir dir { QStringLiteral("/tmp/tdl-XXXXXX") };
    QString socketPath = dir.filePath(QStringLiteral("run/browser-companion.sock"));
    BrowserCompanionService service { socketPath };

    void SetUp() override
    {
        service.start();
        ASSERT_EQ(service.state().kind, BrowserCompanionConnectionState::Kind::listening)
            << service.state().failureText.toStdString();
    }
};

const QByteArray kHello
    = R"({"schema":1,"kind":"hello","timestamp":1,"payload":null,"tab":{"title":"Shop"}})";

} // namespace

TEST_F(BrowserCompanionServiceTest, SocketIsPrivateToTheUser)
{
    EXPECT_EQ(mode(socketPath), 0600);
    EXPECT_EQ(mode(QFileInfo(socketPath).absolutePath()), 0700);
    service.start(); // already listening: nothing happens
    EXPECT_EQ(service.state().kind, BrowserCompanionConnectionState::Kind::listening);
}

// Every length a header can give is answered: a frame within the limits is
// read and decoded; a header past them is refused in an answer the peer can
// read, whatever it sends after, and only then is the connection closed. The
// next connection is served as before.
TEST_F(BrowserCompanionServiceTest, FrameLengthLimits)
{
    const struct
    {
        std::uint32_t length;
        qsizetype bytesAfterTheHeader;
        const char *answer;
    } cases[] = {
        { 1, 1, "decode error: " },
        { 16777216, 16777216, "decode error: " },
        { 0, 0, "frame refused: its header gives a length of 0 bytes" },
        { 0, 4096, "frame refused: its header gives a length of 0 bytes" },
        { 16777217, 0, "frame refused: its header gives 16777217 bytes, more than the 16777216" },
        { 16777217, 1 << 20, "frame refused: its header gives 16777217 bytes, more than the 16777216" },
        { 0xffffffffu, 64, "frame refused: its header gives 4294967295 bytes" },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.length << " bytes, " << c.bytesAfterTheHeader << " sent");
        const auto outcome = whileServing<std::pair<QString, bool>>([&] {
            CompanionFrameClient client(socketPath);
            if (!client.connected())
                return std::pair<QString, bool>(QStringLiteral("not connected"), false);
            // Sent from a thread of its own: a refused peer may still be sending.
            auto sending = std::async(std::launch::async, [&] {
                client.sendRaw(
                    CompanionFrameClient::header(c.length) + QByteArray(c.bytesAfterTheHeader, 'x'));
            });
            const auto answer = client.readFrame();
            const bool closedAfter = c.length > 0 && c.length <= 16777216 ? true : !client.readFrame();
            client.shutdownWrite();
            // A send the server never takes is ended, so that the test ends.
            // clock: the sending thread's end is the state; the bound only ends a stuck send
            const bool sent = sending.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
            if (!sent)
                ::shutdown(client.fd(), SHUT_RDWR);
            return std::pair(answerObject(answer).value("message").toString(), closedAfter && sent);
        });
        EXPECT_TRUE(outcome.first.startsWith(QString::fromUtf8(c.answer))) << outcome.first.toStdString();
        EXPECT_TRUE(outcome.second) << "the connection stayed open after the refusal";
        const auto next = whileServing<std::vector<QJsonObject>>([&] {
            CompanionFrameClient client(socketPath);
            return answersToBurst(client, { kHello });
        });
        EXPECT_EQ(next[0].value("message").toString(), "no active browser capture session");
    }
}

TEST_F(BrowserCompanionServiceTest, AnswersEachRequestOnceAndInOrder)
{
    const auto answers = whileServing<std::vector<QJsonObject>>([&] {
        CompanionFrameClient client(socketPath);
        client.sendRaw(
            CompanionFrameClient::header(kHello.size()) + kHello + CompanionFrameClient::header(3) + "bad");
        std::vector<QJsonObject> result { answerObject(client.readFrame()),
            answerObject(client.readFrame()) };
        client.shutdownWrite();
        if (client.readFrame()) // a third answer would be one too many
            result.push_back({});
        return result;
    });
    ASSERT_EQ(answers.size(), 2u);
    EXPECT_EQ(answers[0].value("message").toString(), "no active browser capture session");
    EXPECT_TRUE(answers[0].value("accepted").toBool());
    EXPECT_EQ(answers[0].value("recordingActive"), QJsonValue(false));
    EXPECT_TRUE(answers[1].value("message").toString().startsWith("decode error: "));
    ASSERT_TRUE(tandrel::test::waitUntil([&] { return (service.totalMessagesHandled()) == (1); }, 5000));
    ASSERT_TRUE(tandrel::test::waitUntil([&] { return service.state() == BrowserCompanionConnectionState::listening(); }, 5000));
}

TEST_F(BrowserCompanionServiceTest, PinDuringACaptureLandsInTheSession)
{
    QTemporaryDir session;
    tandrel::test::recordInto(service, QStringLiteral("S9"), session.path());
    const QByteArray pin
        = R"({"schema":1,"kind":"pin","sessionID":"S9","timestamp":2,"tab":{"url":"https://a.example/x"},"payload":{"index":2,"selector":"#buy"}})";
    const auto answer = whileServing<QJsonObject>([&] {
        CompanionFrameClient client(socketPath);
        client.sendFrame(pin);
        return answerObject(client.readFrame());
    });
    EXPECT_EQ(answer.value("message").toString(), "stored");
    EXPECT_EQ(answer.value("sessionID").toString(), "S9");
    EXPECT_EQ(answer.value("recordingActive"), QJsonValue(true));
    const auto pins = BrowserEventStore(session.path()).listPins();
    ASSERT_EQ(pins.size(), 1u);
    EXPECT_EQ(pins[0].selector, "#buy");
    EXPECT_EQ(pins[0].url, "https://a.example/x");
    EXPECT_EQ(service.evidenceAdmission().outstandingWorkCount("S9"), 0);
}

TEST_F(BrowserCompanionServiceTest, ConnectionOfAnotherUserIsClosedUnheard)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to run a client as another user";
    // Open the folder and socket so that only the peer check stands in the way.
    ::chmod(QFileInfo(socketPath).absolutePath().toUtf8().constData(), 0755);
    ::chmod(dir.path().toUtf8().constData(), 0755);
    ::chmod(socketPath.toUtf8().constData(), 0666);
    // The server may close before the client has even sent its frame.
    // clock: the socket's time-out only bounds a read that the server answers or closes
    const QString script
        = QStringLiteral("import socket,struct,sys\n"
                         "s=socket.socket(socket.AF_UNIX)\n"
                         "s.connect(sys.argv[1])\n"
                         "b=b'{\"schema\":1,\"kind\":\"hello\",\"timestamp\":1,\"payload\":null}'\n"
                         "s.settimeout(10)\n"
                         "try:\n"
                         "    s.sendall(struct.pack('=I',len(b))+b)\n"
                         "    print('answered' if s.recv(4) else 'closed')\n"
                         "except (BrokenPipeError, ConnectionResetError):\n"
                         "    print('closed')\n");
    const QString output = whileServing<QString>([&] {
        QProcess process;
        // clock: runs a short inline program; its end, under the deadline given, is the state waited for
        process.start("setpriv",
            { "--reuid=65534", "--regid=65534", "--clear-groups", "/usr/bin/python3", "-c", script,
                socketPath });
        if (!tandrel::test::endsWithin(process, 15000))
            return QStringLiteral("the probe never ended");
        return QString::fromUtf8(process.readAllStandardOutput() + process.readAllStandardError()).trimmed();
    });
    EXPECT_EQ(output.toStdString(), "closed");
    EXPECT_EQ(service.totalMessagesHandled(), 0);
}

TEST_F(BrowserCompanionServiceTest, SecondInstanceLeavesALiveSocketAlone)
{
    BrowserCompanionService second(socketPath);
    second.start();
    EXPECT_EQ(second.state().kind, BrowserCompanionConnectionState::Kind::failed);
    EXPECT_TRUE(second.state().failureText.startsWith("bind() failed: "));
    const auto answer = whileServing<QJsonObject>([&] {
        CompanionFrameClient client(socketPath);
        client.sendFrame(kHello);
        return answerObject(client.readFrame());
    });
    EXPECT_TRUE(answer.value("accepted").toBool());
}

TEST(BrowserCompanionServiceStart, StaleSocketIsReplacedAndLongPathsRefused)
{
    QTemporaryDir dir(QStringLiteral("/tmp/tdl-XXXXXX"));
    const QString path = dir.filePath("run/s.sock");
    {
        BrowserCompanionService first(path);
        first.start();
    } // the file stays behind, as after a crash
    ASSERT_TRUE(QFileInfo::exists(path));
    BrowserCompanionService again(path);
    again.start();
    EXPECT_EQ(again.state().kind, BrowserCompanionConnectionState::Kind::listening);

    const QString base = dir.filePath("run/");
    const QString fits = base + QString(107 - base.toUtf8().size(), 'a');
    const QString tooLong = fits + "b";
    BrowserCompanionService ok(fits);
    ok.start();
    EXPECT_EQ(ok.state().kind, BrowserCompanionConnectionState::Kind::listening);
    BrowserCompanionService refused(tooLong);
    refused.start();
    EXPECT_EQ(refused.state(),
        BrowserCompanionConnectionState::failed("Socket path is too long for AF_UNIX: " + tooLong));
}

TEST_F(BrowserCompanionServiceTest, DrainOutcomes)
{
    const auto drain = [&](const QString &id) -> BrowserEvidenceDrainOutcome {
        auto future = service.drainPendingEvidence(id, { 0.6, 2.0 }, 0.025);
        QElapsedTimer waited;
        waited.start();
        // clock: looks again at the state between turns until it holds or the deadline passes
        while (!future.isFinished() && waited.elapsed() < 10000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        return future.isFinished() ? future.result() : BrowserEvidenceDrainOutcome::waiting();
    };
    EXPECT_EQ(drain("nobody"), BrowserEvidenceDrainOutcome::noActiveSession());
    service.evidenceAdmission().open({ "S1", dir.path() }, MonotonicClock::uptimeSeconds());
    QElapsedTimer timer;
    timer.start();
    EXPECT_EQ(drain("S1"), BrowserEvidenceDrainOutcome::noCompanion());
    EXPECT_GE(timer.elapsed(), 550);

    CompanionFrameClient client(socketPath);
    ASSERT_TRUE(tandrel::test::waitUntil([&] { return service.state().isConnected(); }, 5000));
    service.evidenceAdmission().open({ "S2", dir.path() }, MonotonicClock::uptimeSeconds());
    EXPECT_EQ(drain("S2"), BrowserEvidenceDrainOutcome::drained());

    // A frame that never finishes keeps the drain waiting until it is cancelled.
    service.evidenceAdmission().open({ "S3", dir.path() }, MonotonicClock::uptimeSeconds());
    client.sendRaw(CompanionFrameClient::header(100) + "partial");
    ASSERT_TRUE(tandrel::test::waitUntil([&] { return (service.evidenceAdmission().outstandingWorkCount("S3")) == (1); }, 5000));
    auto future = service.drainPendingEvidence("S3", { 0.6, 30.0 }, 0.025);
    QTest::qWait(200); // clock: a while in which the drain keeps waiting
    EXPECT_FALSE(future.isFinished()) << "the drain ended with a frame still unfinished";
    future.cancel();
    ASSERT_TRUE(tandrel::test::waitUntil([&] { return future.isFinished(); }, 5000));
    // The healthy connection is shut down: the client sees the end.
    ASSERT_TRUE(tandrel::test::waitUntil([&] { return service.state() == BrowserCompanionConnectionState::listening(); }, 5000));
    EXPECT_EQ(service.evidenceAdmission().outstandingWorkCount("S3"), 0);
}

TEST(BrowserCompanionServiceRunFolder, LinkOrForeignFolderIsRefused)
{
    struct Case
    {
        const char *name;
        bool link;
        bool foreign;
    };
    for (const Case c : { Case { "link", true, false }, Case { "foreign", false, true } }) {
        if (c.foreign && ::geteuid() != 0) {
            std::cout << "skipping the foreign-owner case: needs root\n";
            continue;
        }
        QTemporaryDir dir { QStringLiteral("/tmp/tdl-XXXXXX") };
        const QString target = dir.filePath(QStringLiteral("elsewhere"));
        const QString run = dir.filePath(QStringLiteral("run"));
        ASSERT_TRUE(QDir().mkpath(c.link ? target : run));
        ::chmod(QFile::encodeName(c.link ? target : run).constData(), 0755);
        if (c.link) {
            ASSERT_EQ(
                ::symlink(QFile::encodeName(target).constData(), QFile::encodeName(run).constData()), 0);
        }
        if (c.foreign) {
            ASSERT_EQ(::chown(QFile::encodeName(run).constData(), 65534, 65534), 0);
        }

        BrowserCompanionService service(run + QStringLiteral("/browser-companion.sock"));
        service.start();
        EXPECT_EQ(service.state().kind, BrowserCompanionConnectionState::Kind::failed) << c.name;
        EXPECT_TRUE(service.state().failureText.contains(c.link ? "symbolic link" : "another user"))
            << service.state().failureText.toStdString();
        EXPECT_EQ(mode(c.link ? target : run), 0755) << c.name;
        EXPECT_FALSE(QFileInfo::exists(run + QStringLiteral("/browser-companion.sock"))) << c.name;
    }
}

// Once the shell reports its values, frames are answered while the main thread
// runs no event at all; a provider set afterwards is read for each frame again.
TEST_F(BrowserCompanionServiceTest, ReportedProviderValuesNeedNoMainThread)
{
    QTemporaryDir session;
    bool masked = false;
    service.setSessionProvider([&] {
        return std::pair(std::optional(BrowserEvidenceSession { "S4", session.path() }), true);
    });
    service.setRecordingStateProvider([&] { return masked; });
    service.providerValuesChanged();
    service.evidenceAdmission().open({ "S4", session.path() }, MonotonicClock::uptimeSeconds());

    CompanionFrameClient client(socketPath);
    // A hop to the main thread would never be served here: the read times out instead of hanging.
    const timeval timeout { 10, 0 };
    // clock: a bound on the read of the service's answer, a state: the read ends when it comes
    ::setsockopt(client.fd(), SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    client.sendFrame(kHello);
    const QJsonObject before = answerObject(client.readFrame());
    EXPECT_EQ(before.value("message").toString(), "connected");
    EXPECT_EQ(before.value("recordingActive"), QJsonValue(false));

    masked = true;
    service.providerValuesChanged();
    client.sendFrame(
        R"({"schema":1,"kind":"pin","sessionID":"S4","timestamp":2,"payload":{"index":1,"selector":"#go"}})");
    const QJsonObject pinned = answerObject(client.readFrame());
    EXPECT_EQ(pinned.value("message").toString(), "stored");
    EXPECT_EQ(pinned.value("recordingActive"), QJsonValue(true));
    EXPECT_EQ(BrowserEventStore(session.path()).listPins().size(), 1u);

    service.setRecordingStateProvider([] { return false; });
    const QJsonObject after = whileServing<QJsonObject>([&] {
        client.sendFrame(kHello);
        return answerObject(client.readFrame());
    });
    EXPECT_EQ(after.value("recordingActive"), QJsonValue(false));
}

// A frame too large to answer at once goes to a worker; the small frames sent
// right behind it on the same connection are answered after it, in order.
TEST_F(BrowserCompanionServiceTest, SmallFramesBehindALargeOneKeepTheirOrder)
{
    QByteArray largePin = R"({"schema":1,"kind":"pin","timestamp":1,"payload":{"selector":")";
    largePin += QByteArray(200 * 1024, 'a') + R"("}})";
    const auto answers = whileServing<std::vector<QJsonObject>>([&] {
        CompanionFrameClient client(socketPath);
        return answersToBurst(client, { largePin, kHello, QByteArray("bad"), largePin, kHello });
    });
    // The large pin is refused, the hello accepted, the undecodable frame refused.
    struct Expected
    {
        QString messageStart;
        bool accepted;
    };
    const QString inactive = "no active browser capture session";
    const std::vector<Expected> expected { { inactive, false }, { inactive, true },
        { "decode error: ", false }, { inactive, false }, { inactive, true } };
    ASSERT_EQ(answers.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_TRUE(answers[i].value("message").toString().startsWith(expected[i].messageStart)) << i;
        EXPECT_EQ(answers[i].value("accepted").toBool(), expected[i].accepted) << i;
    }
}

// During a capture frames go to the workers; frames sent together with one are
// read ahead with it and answered after it, in order, without more bytes coming.
TEST_F(BrowserCompanionServiceTest, FramesSentTogetherDuringACaptureAreAllAnswered)
{
    QTemporaryDir session;
    service.setSessionProvider([&] {
        return std::pair(std::optional(BrowserEvidenceSession { "S5", session.path() }), true);
    });
    service.providerValuesChanged();
    service.evidenceAdmission().open({ "S5", session.path() }, MonotonicClock::uptimeSeconds());
    const auto pin = [](int index) {
        return QStringLiteral(R"({"schema":1,"kind":"pin","sessionID":"S5","timestamp":2,)"
                              R"("tab":{"title":"Tab %1"},"payload":{"index":%1,"selector":"#p%1"}})")
            .arg(index)
            .toUtf8();
    };
    const QByteArray console
        = R"({"schema":1,"kind":"console","sessionID":"S5","timestamp":3,"payload":{"type":"warn","text":"x"}})";
    const auto answers = whileServing<std::vector<QJsonObject>>([&] {
        CompanionFrameClient client(socketPath);
        // An answer that never comes fails the test instead of hanging it.
        const timeval timeout { 10, 0 };
        // clock: a bound on the read of the service's answer, a state: the read ends when it comes
        ::setsockopt(client.fd(), SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
        return answersToBurst(client, { pin(1), console, pin(2), QByteArray("bad") });
    });
    ASSERT_EQ(answers.size(), 4u);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(answers[i].value("message").toString(), "stored") << i;
    EXPECT_TRUE(answers[3].value("message").toString().startsWith("decode error: "));
    const auto pins = BrowserEventStore(session.path()).listPins();
    ASSERT_EQ(pins.size(), 2u);
    EXPECT_EQ(pins[1].selector, "#p2");
    // The main thread learns of the three accepted messages after their answers.
    ASSERT_TRUE(tandrel::test::waitUntil([&] { return (service.totalMessagesHandled()) == (3); }, 5000));
}
