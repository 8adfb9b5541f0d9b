#include "Browser/BrowserCompanionService.h"
#include "Core/TandrelJson.h"
#include "Support/HelperProcess.h"
#include "Support/ProcessEnd.h"
#include "Support/ProcessorTime.h"
#include "Support/StoppedProcess.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <future>
#include <grp.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace {

const QString kHost = QStringLiteral(TANDREL_BINARY_DIR "/bin/tandrel-native-host");

QByteArray frame(const QByteArray &body)
{
    const auto length = static_cast<std::uint32_t>(body.size());
    return QByteArray(reinterpret_cast<const char *>(&length), 4) + body;
}

struct HostRun
{
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

// Runs the host with the given HOME, feeds it input, closes its stdin, and
// serves the companion's main-thread hops meanwhile.
HostRun runHost(const QString &home, const QByteArray &input)
{
    auto future = std::async(std::launch::async, [&] {
        QProcess host;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("HOME", home);
        host.setProcessEnvironment(environment);
        // clock: runs a tool named by the caller; its end is the state waited for
        host.start(kHost, { "chrome-extension://abcdefghijklmnopabcdefghijklmnop/" });
        if (!host.waitForStarted(10000))
            return HostRun { -1, {}, "the host never started" };
        host.write(input);
        // A host that stops reading early is what some cases check: its end decides.
        if (!host.waitForBytesWritten(10000))
            host.closeWriteChannel();
        host.closeWriteChannel();
        if (!tandrel::test::endsWithin(host, 20000)) {
            tandrel::test::endProcess(host);
            return HostRun { -1, {}, "the host never ended" };
        }
        return HostRun { host.exitCode(), host.readAllStandardOutput(), host.readAllStandardError() };
    });
    // clock: looks again for the thread's end; its own waits for the host bound it
    while (future.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return future.get();
}

class NativeHostProcessTest : public ::testing::Test
{
protected:
    QTemporaryDir home { QStringLiteral("/tmp/tdh-XXXXXX") };
    std::unique_ptr<BrowserCompanionService> service;

    void startApplication()
    {
        service = std::make_unique<BrowserCompanionService>(
            home.filePath(QStringLiteral(".local/share/Tandrel/run/browser-companion.sock")));
        service->start();
        ASSERT_EQ(service->state().kind, BrowserCompanionConnectionState::Kind::listening);
    }
};

} // namespace

TEST_F(NativeHostProcessTest, WithoutTheApplicationItAnswersOnceAndExitsWithOne)
{
    const HostRun run = runHost(home.path(), frame(R"({"schema":1})"));
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.out,
        frame(
            R"({"accepted":false,"message":"Tandrel is not running or no browser capture session is active"})"));
    EXPECT_EQ(run.err,
        "tandrel-native-host: could not connect to Tandrel socket at " + home.path().toUtf8()
            + "/.local/share/Tandrel/run/browser-companion.sock\n");
}

TEST_F(NativeHostProcessTest, RelaysFramesBothWays)
{
    startApplication();
    const QByteArray hello = R"({"schema":1,"kind":"hello","timestamp":1,"payload":null})";
    const HostRun run = runHost(home.path(), frame(hello) + frame(hello));
    EXPECT_EQ(run.exitCode, 0);
    ASSERT_GE(run.out.size(), 8);
    const auto length = *reinterpret_cast<const std::uint32_t *>(run.out.constData());
    const auto first = TandrelJson::decodeObject(run.out.mid(4, length));
    ASSERT_TRUE(first);
    EXPECT_EQ(first->value("message").toString(), "no active browser capture session");
    EXPECT_EQ(run.out.size(), 2 * (4 + static_cast<qsizetype>(length)));
    EXPECT_TRUE(run.err.isEmpty());
}

// A header past the limits is answered, in the answers' own format, before the
// connection ends: an empty frame by Tandrel, one too large to pass on by the
// host itself.
TEST_F(NativeHostProcessTest, EmptyAndOversizeFramesFromTheBrowser)
{
    startApplication();
    HostRun run = runHost(home.path(), frame(QByteArray()));
    EXPECT_EQ(run.exitCode, 0);
    ASSERT_GE(run.out.size(), 4);
    auto answer = TandrelJson::decodeObject(run.out.mid(4)).value_or(QJsonObject());
    EXPECT_FALSE(answer.value("accepted").toBool(true));
    EXPECT_TRUE(
        answer.value("message").toString().startsWith("frame refused: its header gives a length of 0 bytes"))
        << run.out.toStdString();

    const std::uint32_t oversize = 16777217;
    run = runHost(
        home.path(), QByteArray(reinterpret_cast<const char *>(&oversize), 4) + QByteArray(4096, 'y'));
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.err, "tandrel-native-host: oversized frame from Chrome: 16777217 bytes\n");
    ASSERT_GE(run.out.size(), 4);
    answer = TandrelJson::decodeObject(run.out.mid(4)).value_or(QJsonObject());
    EXPECT_FALSE(answer.value("accepted").toBool(true));
    EXPECT_TRUE(answer.value("message").toString().startsWith(
        "frame refused: its header gives 16777217 bytes, more than the 16777216"))
        << run.out.toStdString();
}

// A browser that begins a frame and then sends nothing more, with its side
// left open, hears why from the host after Tandrel's answers to the frames
// before it; the host says on standard error why it ended, and exits. Each
// way of stopping runs in a host of its own, all at once.
TEST_F(NativeHostProcessTest, AFrameTheBrowserStopsSendingIsAnswered)
{
    startApplication();
    const QByteArray hello = frame(R"({"schema":1,"kind":"hello","timestamp":1,"payload":null})");
    const QString waited = QStringLiteral(", then nothing for 10 seconds; send each frame whole; the connection "
                                          "closes, as what follows cannot be read as frames");
    struct Case
    {
        QByteArray sent;
        int answersBefore;
        QString refusal;
        QByteArray log;
    };
    const std::uint32_t length = 5000;
    const QByteArray header(reinterpret_cast<const char *>(&length), 4);
    const Case cases[] = {
        { header.left(2), 0, QStringLiteral("frame refused: it stalled: 2 of its header's 4 bytes came") + waited,
            "tandrel-native-host: stalled frame from Chrome: 2 header and 0 body bytes, then nothing for 10 "
            "seconds\n" },
        { hello + header, 1,
            QStringLiteral("frame refused: it stalled: its header gives 5000 bytes, of which 0 came") + waited,
            "tandrel-native-host: stalled frame from Chrome: 4 header and 0 body bytes, then nothing for 10 "
            "seconds\n" },
        { hello + hello + header + QByteArray(4999, '{'), 2,
            QStringLiteral("frame refused: it stalled: its header gives 5000 bytes, of which 4999 came") + waited,
            "tandrel-native-host: stalled frame from Chrome: 4 header and 4999 body bytes, then nothing for 10 "
            "seconds\n" },
    };
    std::vector<std::future<HostRun>> runs;
    for (const Case &one : cases) {
        runs.push_back(std::async(std::launch::async, [this, sent = one.sent] {
            QProcess host;
            QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
            environment.insert("HOME", home.path());
            host.setProcessEnvironment(environment);
            // clock: runs a tool named by the caller; its end is the state waited for
            host.start(kHost, { "chrome-extension://abcdefghijklmnopabcdefghijklmnop/" });
            if (!host.waitForStarted(10000))
                return HostRun { -1, {}, "the host never started" };
            host.write(sent);
            if (!host.waitForBytesWritten(10000))
                return HostRun { -1, {}, "the host took nothing of the frame" };
            // The browser's side stays open: only the host's own rule ends it.
            const bool ended = tandrel::test::endsWithin(host, 40000);
            if (!ended)
                tandrel::test::endProcess(host);
            return HostRun { ended ? host.exitCode() : -1, host.readAllStandardOutput(),
                host.readAllStandardError() };
        }));
    }
    for (std::size_t i = 0; i < runs.size(); ++i) {
        // clock: looks again for the thread's end; its own waits for the host bound it
        while (runs[i].wait_for(std::chrono::milliseconds(1)) != std::future_status::ready)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        const HostRun run = runs[i].get();
        const Case &one = cases[i];
        SCOPED_TRACE(one.refusal.toStdString());
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_EQ(run.err, one.log);
        QList<QJsonObject> answers;
        for (qsizetype at = 0; at + 4 <= run.out.size();) {
            const auto size = *reinterpret_cast<const std::uint32_t *>(run.out.constData() + at);
            answers << TandrelJson::decodeObject(run.out.mid(at + 4, size)).value_or(QJsonObject());
            at += 4 + size;
        }
        ASSERT_EQ(answers.size(), one.answersBefore + 1) << run.out.toStdString();
        for (int a = 0; a < one.answersBefore; ++a)
            EXPECT_EQ(answers[a].value("message").toString(), "no active browser capture session");
        EXPECT_FALSE(answers.last().value("accepted").toBool(true));
        EXPECT_EQ(answers.last().value("message").toString(), one.refusal);
    }
}

namespace {

QString cutShortWords(qsizetype headerBytes, std::uint32_t length, qsizetype bodyBytes)
{
    const QString closing = QStringLiteral(", then its stream ended; send each frame whole; the connection closes");
    if (headerBytes < 4)
        return QStringLiteral("frame refused: it was cut short: %1 of its header's 4 bytes came").arg(headerBytes)
            + closing;
    return QStringLiteral("frame refused: it was cut short: its header gives %1 bytes, of which %2 came")
               .arg(length)
               .arg(bodyBytes)
        + closing;
}

QByteArray refusalFrame(const QString &message)
{
    return frame(R"({"accepted":false,"message":")" + message.toUtf8() + R"("})");
}

} // namespace

// The browser's stream ends inside a frame, at every byte of a short frame
// after a whole one: the host answers the whole frame (Tandrel's answer), then
// says why the rest was refused, in Tandrel's words, logs it, and ends.
TEST_F(NativeHostProcessTest, AFrameTheBrowserCutsShortIsAnswered)
{
    startApplication();
    const QByteArray hello = frame(R"({"schema":1,"kind":"hello","timestamp":1,"payload":null})");
    const std::uint32_t length = static_cast<std::uint32_t>(hello.size() - 4);
    for (qsizetype cut = 1; cut < hello.size(); ++cut) {
        SCOPED_TRACE("cut after " + std::to_string(cut) + " bytes");
        const HostRun run = runHost(home.path(), hello + hello.left(cut));
        EXPECT_EQ(run.exitCode, 0);
        const qsizetype headerBytes = std::min<qsizetype>(cut, 4);
        const qsizetype bodyBytes = std::max<qsizetype>(cut - 4, 0);
        EXPECT_EQ(run.err.toStdString(),
            QStringLiteral("tandrel-native-host: frame from Chrome cut short: %1 header and %2 body bytes, then "
                           "its stream ended\n")
                .arg(headerBytes)
                .arg(bodyBytes)
                .toStdString());
        ASSERT_GE(run.out.size(), 4);
        const auto first = *reinterpret_cast<const std::uint32_t *>(run.out.constData());
        EXPECT_EQ(TandrelJson::decodeObject(run.out.mid(4, first)).value_or(QJsonObject()).value("message"),
            QStringLiteral("no active browser capture session"));
        EXPECT_EQ(run.out.mid(4 + first).toStdString(),
            refusalFrame(cutShortWords(headerBytes, length, bodyBytes)).toStdString());
    }
}

namespace {

QByteArray header(std::uint32_t length)
{
    return QByteArray(reinterpret_cast<const char *>(&length), 4);
}

// Stands in for the application at the socket path: takes one connection, keeps
// everything the host sends until it ends its side, then answers `reply` and closes.
class RecordingSocketServer
{
public:
    RecordingSocketServer(const QString &home, QByteArray reply)
    {
        const QString folder = home + "/.local/share/Tandrel/run";
        QDir().mkpath(folder);
        const QByteArray path = (folder + "/browser-companion.sock").toUtf8();
        m_listen = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path, path.constData(), static_cast<std::size_t>(path.size()) + 1);
        ::bind(m_listen, reinterpret_cast<const sockaddr *>(&address), sizeof address);
        ::listen(m_listen, 1);
        m_thread = std::thread([this, reply = std::move(reply)] {
            const int fd = ::accept(m_listen, nullptr, nullptr);
            char buffer[65536];
            ssize_t n;
            while ((n = ::read(fd, buffer, sizeof buffer)) > 0)
                m_received.append(buffer, n);
            for (qsizetype sent = 0; sent < reply.size();) {
                const ssize_t written
                    = ::send(fd, reply.constData() + sent, reply.size() - sent, MSG_NOSIGNAL);
                if (written <= 0)
                    break;
                sent += written;
            }
            ::close(fd);
        });
    }
    ~RecordingSocketServer()
    {
        if (m_thread.joinable())
            m_thread.join();
        ::close(m_listen);
    }
    QByteArray received()
    {
        m_thread.join();
        return m_received;
    }

private:
    int m_listen = -1;
    std::thread m_thread;
    QByteArray m_received;
};

} // namespace

// Frames written together, of every size up to the largest, leave whole, in order
// and byte for byte in both directions; an unfinished frame is never passed on,
// and the frames before an oversized one are.
TEST_F(NativeHostProcessTest, FramesWrittenTogetherLeaveWholeAndInOrder)
{
    QByteArray mixed;
    for (const int size : { 0, 5, 1024, 70000, 1048576, 16777216 })
        mixed += header(static_cast<std::uint32_t>(size))
            + QByteArray(size, static_cast<char>('a' + size % 26));
    const QByteArray small = frame(R"({"accepted":true})");
    const QByteArray unfinished = header(100) + QByteArray(10, 'x');
    const QByteArray oversized = header(16777217) + QByteArray(64, 'y');
    struct Case
    {
        const char *name;
        QByteArray fromBrowser;
        QByteArray fromApplication;
        QByteArray expectedAtApplication;
        QByteArray expectedAtBrowser;
        QByteArray expectedLog;
        int exitCode;
    };
    const Case cases[] = {
        // Both sides end inside a frame: Tandrel's side broke, and the
        // browser's cut frame is refused after that.
        { "mixed sizes, unfinished tails", mixed + unfinished, mixed + unfinished, mixed,
            mixed
                + refusalFrame(QStringLiteral("Tandrel's side of the connection ended inside an answer, with 0 "
                                              "frames unanswered; the connection closes"))
                + refusalFrame(cutShortWords(4, 100, 10)),
            "tandrel-native-host: frame from Chrome cut short: 4 header and 10 body bytes, then its stream "
            "ended\ntandrel-native-host: Tandrel's side ended inside an answer: 4 header and 10 body bytes "
            "came\n",
            1 },
        { "oversized from the browser", small + small + oversized, small + small, small + small,
            small + small
                + frame("{\"accepted\":false,\"message\":\"frame refused: its header gives 16777217 bytes, "
                        "more than the 16777216 a frame may hold; send less in one frame (split the pin or "
                        "leave fields out); the connection closes, as what follows cannot be read as "
                        "frames\"}"),
            "tandrel-native-host: oversized frame from Chrome: 16777217 bytes\n", 0 },
        { "oversized from the application", small, small + oversized + small, small,
            small
                + refusalFrame(QStringLiteral("Tandrel sent an answer of 16777217 bytes, too large to pass on; "
                                              "the connection closes")),
            "tandrel-native-host: oversized frame from Tandrel: 16777217 bytes\n", 1 },
        { "the application answers too few", small + small + small, small, small + small + small,
            small
                + refusalFrame(QStringLiteral("Tandrel's side of the connection ended with 2 frames "
                                              "unanswered; the connection closes")),
            "tandrel-native-host: Tandrel's side ended with 2 frames unanswered\n", 1 },
    };
    for (const Case &one : cases) {
        SCOPED_TRACE(one.name);
        QTemporaryDir caseHome(QStringLiteral("/tmp/tdh-XXXXXX"));
        RecordingSocketServer server(caseHome.path(), one.fromApplication);
        const HostRun run = runHost(caseHome.path(), one.fromBrowser);
        EXPECT_EQ(run.exitCode, one.exitCode);
        EXPECT_TRUE(server.received() == one.expectedAtApplication);
        EXPECT_TRUE(run.out == one.expectedAtBrowser)
            << run.out.size() << " bytes, ending " << run.out.right(300).toStdString();
        EXPECT_EQ(run.err, one.expectedLog);
    }
}

// After relaying the host polls for a moment before it sleeps; an idle host
// costs no processor time.
TEST_F(NativeHostProcessTest, AnIdleHostCostsNoProcessorTime)
{
    startApplication();
    QProcess host;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("HOME", home.path());
    host.setProcessEnvironment(environment);
    // clock: runs a tool named by the caller; its end is the state waited for
    host.start(kHost, { "chrome-extension://abcdefghijklmnopabcdefghijklmnop/" });
    ASSERT_TRUE(host.waitForStarted());
    const QByteArray hello = R"({"schema":1,"kind":"hello","timestamp":1,"payload":null})";
    QByteArray answers;
    for (int i = 0; i < 200; ++i) {
        host.write(frame(hello));
        // A hello outside a capture is answered on the I/O thread: no event loop is needed.
        while (answers.size() < 4
            || answers.size() < 4 + *reinterpret_cast<const std::uint32_t *>(answers.constData())) {
            ASSERT_TRUE(host.waitForReadyRead(10000)) << "answer " << i;
            answers += host.readAllStandardOutput();
        }
        answers.clear();
    }
    const QString stat = QStringLiteral("/proc/%1/stat").arg(host.processId());
    std::this_thread::sleep_for(std::chrono::milliseconds(100)); // clock: past the last answer's work
    const auto before = ProcessorTime::of(stat);
    std::this_thread::sleep_for(std::chrono::seconds(1)); // clock: a second idle is what is measured
    const auto spent = ProcessorTime::of(stat) - before;
    EXPECT_LE(spent.count(), 50) << "the idle host used " << spent.count() << " ms in a second";
    host.closeWriteChannel();
    EXPECT_TRUE(tandrel::test::endsWithin(host, 10000));
    EXPECT_EQ(host.exitCode(), 0);
}

namespace {

constexpr uid_t kOtherUser = 65534;

// Listens on LISTENER_SOCKET as another user (nobody, 65534) and appends to
// LISTENER_RECORD a line for each connection and then every byte it brings.
// LISTENER_BINDS says who makes the socket file: "as-other", "as-self" (the
// socket file is ours, the listener not) or "as-self-given-away" (the file is
// then given to the other user).
int foreignListenerMain(int, char **)
{
    const QByteArray path = qgetenv("LISTENER_SOCKET");
    const QByteArray binds = qgetenv("LISTENER_BINDS");
    const int record
        = ::open(qgetenv("LISTENER_RECORD").constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (record < 0 || listener < 0)
        return 2;
    const auto becomeOtherUser = [] {
        return ::setgroups(0, nullptr) == 0 && ::setresgid(kOtherUser, kOtherUser, kOtherUser) == 0
            && ::setresuid(kOtherUser, kOtherUser, kOtherUser) == 0;
    };
    if (binds == "as-other" && !becomeOtherUser())
        return 3;
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.constData(), static_cast<std::size_t>(path.size()) + 1);
    if (::bind(listener, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0)
        return 4;
    if (binds == "as-self-given-away" && ::chown(path.constData(), kOtherUser, kOtherUser) != 0)
        return 5;
    // The peer's user is the one that listens.
    if (binds != "as-other" && !becomeOtherUser())
        return 3;
    if (::listen(listener, 4) != 0)
        return 6;
    std::fputs("listening\n", stdout);
    std::fflush(stdout);
    for (;;) {
        const int fd = ::accept(listener, nullptr, nullptr);
        if (fd < 0)
            continue;
        [[maybe_unused]] ssize_t ignored = ::write(record, "connection\n", 11);
        char buffer[65536];
        ssize_t n;
        while ((n = ::read(fd, buffer, sizeof buffer)) > 0)
            ignored = ::write(record, buffer, static_cast<std::size_t>(n));
        ::close(fd);
    }
}

TANDREL_TEST_HELPER("foreign-companion-listener", foreignListenerMain);

} // namespace

// The host carries everything the extension sends: it refuses a socket or run
// folder reached through a link or belonging to another user, and a listener
// of another user behind a socket file of its own. Nothing is relayed, the
// reason is on standard error and the exit status is 1.
TEST_F(NativeHostProcessTest, HostTalksOnlyToItsOwnUser)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "another user's listener needs root to set up";
    struct Case
    {
        const char *name;
        const char *binds;
        bool linkedSocket;
        bool linkedRunFolder;
        QByteArray reason;
    };
    const Case cases[] = {
        { "the socket is a link to another user's", "as-other", true, false, "it is a symbolic link" },
        { "the run folder is a link to another user's", "as-other", false, true, "it is a symbolic link" },
        { "the socket belongs to another user", "as-self-given-away", false, false,
            "it belongs to another user (uid 65534)" },
        { "the socket is ours but another user listens", "as-self", false, false,
            "the program listening on it belongs to another user (uid 65534)" },
    };
    const QByteArray hello = frame(R"({"schema":1,"kind":"hello","timestamp":1,"payload":null})");
    for (const Case &one : cases) {
        SCOPED_TRACE(one.name);
        QTemporaryDir caseHome(QStringLiteral("/tmp/tdh-XXXXXX"));
        QTemporaryDir elsewhere(QStringLiteral("/tmp/tdo-XXXXXX"));
        ASSERT_EQ(::chown(QFile::encodeName(elsewhere.path()).constData(), kOtherUser, kOtherUser), 0);
        const QString runFolder = caseHome.filePath(QStringLiteral(".local/share/Tandrel/run"));
        const QString socketPath = runFolder + QStringLiteral("/browser-companion.sock");
        QString listened = socketPath;
        if (one.linkedRunFolder) {
            QDir().mkpath(QFileInfo(runFolder).path());
            ASSERT_TRUE(QFile::link(elsewhere.path(), runFolder));
        } else {
            QDir().mkpath(runFolder);
        }
        if (one.linkedSocket || one.linkedRunFolder)
            listened = elsewhere.filePath(QStringLiteral("browser-companion.sock"));

        QProcess listener;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("TANDREL_TEST_HELPER", "foreign-companion-listener");
        environment.insert("LISTENER_SOCKET", listened);
        environment.insert("LISTENER_BINDS", one.binds);
        environment.insert("LISTENER_RECORD", caseHome.filePath("record"));
        listener.setProcessEnvironment(environment);
        listener.start(QCoreApplication::applicationFilePath(), {});
        QByteArray said;
        while (!said.contains("listening") && listener.waitForReadyRead(20000))
            said += listener.readAllStandardOutput();
        ASSERT_TRUE(said.contains("listening")) << listener.readAllStandardError().toStdString();
        if (one.linkedSocket) {
            ASSERT_TRUE(QFile::link(listened, socketPath));
        }

        const HostRun run = runHost(caseHome.path(), hello + hello);
        tandrel::test::endProcess(listener);

        QFile record(caseHome.filePath("record"));
        ASSERT_TRUE(record.open(QIODevice::ReadOnly));
        // Whether the listener took the connection before it ended, it got no byte.
        EXPECT_EQ(record.readAll().replace("connection\n", ""), QByteArray());
        EXPECT_EQ(run.exitCode, 1);
        const QByteArray refused = one.linkedRunFolder
            ? "refusing Tandrel socket folder " + QFile::encodeName(runFolder)
            : "refusing Tandrel socket " + QFile::encodeName(socketPath);
        EXPECT_EQ(run.err, "tandrel-native-host: " + refused + ": " + one.reason + "\n");
        // One answer for each frame that had come when it answered, the first even before it came.
        const QByteArray refusal
            = frame(R"({"accepted":false,"message":"The Tandrel socket was refused: it is not this user's own"})");
        EXPECT_TRUE(run.out == refusal || run.out == refusal + refusal) << run.out.toStdString();
    }
}

namespace {

// The companion service in a process of its own, on COMPANION_SOCKET, so that
// a test can stop it as a whole (SIGSTOP) as a hung Tandrel would be.
int companionServiceMain(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    BrowserCompanionService service(qEnvironmentVariable("COMPANION_SOCKET"));
    service.start();
    if (service.state().kind != BrowserCompanionConnectionState::Kind::listening)
        return 2;
    std::fputs("listening\n", stdout);
    std::fflush(stdout);
    // clock: the helper serves until the test ends it
    return application.exec();
}

TANDREL_TEST_HELPER("companion-service", companionServiceMain);

// The host run with the browser's side left open: only the host's own rules end it.
std::future<HostRun> hostWithBrowserOpen(const QString &home, QByteArray sent)
{
    return std::async(std::launch::async, [home, sent = std::move(sent)] {
        QProcess host;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("HOME", home);
        host.setProcessEnvironment(environment);
        // clock: runs a tool named by the caller; its end is the state waited for
        host.start(kHost, { "chrome-extension://abcdefghijklmnopabcdefghijklmnop/" });
        if (!host.waitForStarted(10000))
            return HostRun { -1, {}, "the host never started" };
        host.write(sent);
        if (!host.waitForBytesWritten(20000))
            return HostRun { -1, {}, "the host took nothing of the frame" };
        const bool ended = tandrel::test::endsWithin(host, 40000);
        if (!ended)
            tandrel::test::endProcess(host);
        return HostRun { ended ? host.exitCode() : -1, host.readAllStandardOutput(), host.readAllStandardError() };
    });
}

} // namespace

// A Tandrel that is stopped (SIGSTOP) is waited on no longer than the stall
// limit, whatever the host waits for: an answer to a frame it passed on, or
// room to pass on a frame larger than the socket holds. The browser is told,
// the log says why, and the host exits with 1.
TEST_F(NativeHostProcessTest, AStoppedTandrelIsNotWaitedOnPastTheStall)
{
    QProcess tandrel;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("TANDREL_TEST_HELPER", "companion-service");
    environment.insert(
        "COMPANION_SOCKET", home.filePath(QStringLiteral(".local/share/Tandrel/run/browser-companion.sock")));
    tandrel.setProcessEnvironment(environment);
    tandrel.start(QCoreApplication::applicationFilePath(), {});
    QByteArray said;
    while (!said.contains("listening") && tandrel.waitForReadyRead(20000))
        said += tandrel.readAllStandardOutput();
    ASSERT_TRUE(said.contains("listening")) << tandrel.readAllStandardError().toStdString();
    const QByteArray hello = frame(R"({"schema":1,"kind":"hello","timestamp":1,"payload":null})");
    // Served while it runs: the host's hello is answered.
    const HostRun served = runHost(home.path(), hello);
    EXPECT_EQ(served.exitCode, 0) << served.err.toStdString();

    ASSERT_TRUE(tandrel::test::stopProcess(static_cast<pid_t>(tandrel.processId())));
    struct Case
    {
        const char *name;
        QByteArray sent;
        QString told;
        QByteArray logged;
    };
    const Case cases[] = {
        { "an answer never comes", hello,
            QStringLiteral("Tandrel stopped answering: nothing came from it for 10 seconds with 1 frame "
                           "unanswered; the connection closes, send them again once Tandrel responds"),
            "tandrel-native-host: Tandrel stalled: 1 frame unanswered, then nothing for 10 seconds\n" },
        { "a frame is never taken", header(4 << 20) + QByteArray(4 << 20, ' '),
            QStringLiteral("Tandrel took no more of a frame (Resource temporarily unavailable); the connection "
                           "closes, send it again once Tandrel responds"),
            "tandrel-native-host: could not pass a frame to Tandrel: Resource temporarily unavailable\n" },
    };
    std::vector<std::future<HostRun>> runs;
    for (const Case &one : cases)
        runs.push_back(hostWithBrowserOpen(home.path(), one.sent));
    for (std::size_t i = 0; i < runs.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        const HostRun run = runs[i].get();
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.out.toStdString(), refusalFrame(cases[i].told).toStdString());
        EXPECT_EQ(run.err.toStdString(), cases[i].logged.toStdString());
    }
    ::kill(static_cast<pid_t>(tandrel.processId()), SIGCONT);
    tandrel::test::endProcess(tandrel);
}
