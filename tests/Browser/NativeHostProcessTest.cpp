#include "Browser/BrowserCompanionService.h"
#include "Session/TandrelJson.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <future>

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
