#include "Support/Capture/WaitUntil.h"
#include "Support/LeftRunning.h"
#include "Support/ProcessGuard.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <string>
#include <unistd.h>

using namespace tandrel::test;

namespace {

// Run only by the test below, which kills this program while it runs.
TEST(NothingLeftRunningTest, DISABLED_LeavesADaemonRunning)
{
    // clock: ends when the killing test kills this program
    leaveADaemonRunningAndWait();
}

// Running, not a zombie waiting for init to reap it.
bool running(pid_t pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray raw = stat.readAll();
    const qsizetype close = raw.lastIndexOf(')');
    return close >= 0 && raw.size() > close + 2 && raw.at(close + 2) != 'Z' && raw.at(close + 2) != 'X';
}

std::string commandLine(pid_t pid)
{
    QFile command(QStringLiteral("/proc/%1/cmdline").arg(pid));
    return command.open(QIODevice::ReadOnly) ? command.readAll().replace('\0', ' ').toStdString() : std::string();
}

struct Program
{
    const char *label;
    QString path;
    const char *suite;
};

// Each test program, killed outright (SIGKILL: nothing of it runs after)
// while a process it started has left its session as Chromium's crash handler
// does, leaves nothing running: its guard ends all it started.
TEST(NothingLeftRunningTest, AKilledTestProgramEndsAllItStarted)
{
    const QString tests = QStringLiteral(TANDREL_BINARY_DIR "/tests/");
    const Program programs[] = {
        { "unit", QCoreApplication::applicationFilePath(), "NothingLeftRunningTest" },
        { "gui", tests + QStringLiteral("tandrel_gui_tests"), "NothingLeftRunningGuiTest" },
        { "x11", tests + QStringLiteral("tandrel_x11_tests"), "NothingLeftRunningX11Test" },
    };
    QTemporaryDir scratch;
    ASSERT_TRUE(scratch.isValid());
    const QByteArray fifo = QFile::encodeName(scratch.filePath(QStringLiteral("left")));
    ASSERT_EQ(::mkfifo(fifo.constData(), 0600), 0);
    for (const Program &program : programs) {
        SCOPED_TRACE(program.label);
        ASSERT_TRUE(QFile::exists(program.path)) << program.path.toStdString();
        QProcess killed;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("TANDREL_TEST_LABEL"), QString::fromLatin1(program.label));
        environment.insert(QStringLiteral("TANDREL_TEST_LEFT_FIFO"), QFile::decodeName(fifo));
        killed.setProcessEnvironment(environment);
        // Held open until the end, so that a process left behind lives on as a real one would.
        const int held = ::open(fifo.constData(), O_RDWR | O_CLOEXEC);
        ASSERT_GE(held, 0);
        // clock: the program's line "LEFT <pid>" is the state waited for below
        killed.start(program.path,
            { QStringLiteral("--gtest_filter=%1.DISABLED_LeavesADaemonRunning").arg(QLatin1String(program.suite)),
                QStringLiteral("--gtest_also_run_disabled_tests") });
        ASSERT_TRUE(killed.waitForStarted(10000));
        const pid_t pid = pid_t(killed.processId());
        QByteArray out;
        pid_t left = -1;
        const bool up = waitUntil(
            [&] {
                out += killed.readAllStandardOutput();
                const qsizetype at = out.indexOf("LEFT ");
                const qsizetype end = at < 0 ? -1 : out.indexOf('\n', at);
                if (end > at)
                    left = pid_t(out.mid(at + 5, end - at - 5).toInt());
                return left > 0 || killed.state() == QProcess::NotRunning;
            },
            120000);
        ASSERT_TRUE(up && left > 0) << "the program never had its process up:\n"
                                    << out.toStdString() << killed.readAllStandardError().toStdString();
        // Up as a program of its own, not just forked.
        ASSERT_TRUE(waitUntil(
            [&] {
                const auto helpers = processesCarrying("TANDREL_TEST_HELPER=left-running");
                return std::find(helpers.begin(), helpers.end(), left) != helpers.end();
            },
            30000))
            << "the process left behind never started";
        ::kill(pid, SIGKILL);
        ASSERT_TRUE(waitUntil([&] { return killed.state() == QProcess::NotRunning; }, 30000));

        const std::string entry = "TANDREL_TEST_PROGRAM_" + std::to_string(pid) + "=1";
        const bool ended
            = waitUntil([&] { return !running(left) && processesCarrying(entry).empty(); }, 60000);
        std::string named;
        // Only when they did not end: a process that comes later is none of this test's leftovers.
        std::vector<pid_t> leftovers = ended ? std::vector<pid_t>() : processesCarrying(entry);
        if (!ended && running(left))
            leftovers.push_back(left);
        for (pid_t leftover : leftovers) {
            named += std::to_string(leftover) + " " + commandLine(leftover) + "\n";
            ::kill(leftover, SIGKILL); // this test's own leftovers, ended by pid
        }
        EXPECT_TRUE(ended) << "still running after the " << program.label << " test program was killed:\n" << named;
        ::close(held);
    }
}

} // namespace
