#include "Browser/BrowserCompanionService.h"
#include "Core/TandrelJson.h"
#include "Support/ProcessorTime.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <QDir>

#include <cstring>
#include <future>
#include <sys/socket.h>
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
        host.start(kHost, { "chrome-extension://abcdefghijklmnopabcdefghijklmnop/" });
        host.waitForStarted();
        host.write(input);
        host.waitForBytesWritten(10000);
        host.closeWriteChannel();
        host.waitForFinished(20000);
        return HostRun { host.exitCode(), host.readAllStandardOutput(), host.readAllStandardError() };
    });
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
    EXPECT_EQ(run.out, frame(R"({"accepted":false,"message":"Tandrel is not running or no browser capture session is active"})"));
    EXPECT_EQ(run.err, "tandrel-native-host: could not connect to Tandrel socket at " + home.path().toUtf8()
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

TEST_F(NativeHostProcessTest, EmptyAndOversizeFramesFromTheBrowser)
{
    startApplication();
    // A 0-length frame passes through; the application then ends the connection unanswered.
    HostRun run = runHost(home.path(), frame(QByteArray()));
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_TRUE(run.out.isEmpty());

    const std::uint32_t oversize = 16777217;
    run = runHost(home.path(), QByteArray(reinterpret_cast<const char *>(&oversize), 4));
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.err, "tandrel-native-host: oversized frame from Chrome: 16777217 bytes\n");
}

TEST_F(NativeHostProcessTest, HalfAHeaderEndsOnlyTheBrowserDirection)
{
    startApplication();
    const HostRun run = runHost(home.path(), QByteArray("\x05\x00", 2));
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_TRUE(run.out.isEmpty());
    EXPECT_TRUE(run.err.isEmpty());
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
    };
    const Case cases[] = {
        { "mixed sizes, unfinished tail", mixed + unfinished, mixed + unfinished, mixed, mixed, "" },
        { "oversized from the browser", small + small + oversized, small, small + small, small,
            "tandrel-native-host: oversized frame from Chrome: 16777217 bytes\n" },
        { "oversized from the application", small, small + oversized + small, small, small,
            "tandrel-native-host: oversized frame from Tandrel: 16777217 bytes\n" },
    };
    for (const Case &one : cases) {
        SCOPED_TRACE(one.name);
        QTemporaryDir caseHome(QStringLiteral("/tmp/tdh-XXXXXX"));
        RecordingSocketServer server(caseHome.path(), one.fromApplication);
        const HostRun run = runHost(caseHome.path(), one.fromBrowser);
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_TRUE(server.received() == one.expectedAtApplication);
        EXPECT_TRUE(run.out == one.expectedAtBrowser) << run.out.size() << " bytes";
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
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const auto before = ProcessorTime::of(stat);
    std::this_thread::sleep_for(std::chrono::seconds(1));
    const auto spent = ProcessorTime::of(stat) - before;
    EXPECT_LE(spent.count(), 50) << "the idle host used " << spent.count() << " ms in a second";
    host.closeWriteChannel();
    EXPECT_TRUE(host.waitForFinished(10000));
    EXPECT_EQ(host.exitCode(), 0);
}
