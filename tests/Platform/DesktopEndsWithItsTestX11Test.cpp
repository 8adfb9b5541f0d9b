#include "Support/Capture/WaitUntil.h"
#include "Support/VirtualDesktop.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

using namespace tandrel::test;

namespace {

// Run only inside the test below, in a test process of its own: it says
// where its desktop lives, then dies as a crash would, with no clean-up.
TEST(DesktopEndsWithItsTestX11Test, DISABLED_DiesWithItsDesktopUp)
{
    const char *runtime = std::getenv("XDG_RUNTIME_DIR");
    ASSERT_TRUE(runtime);
    std::printf("RUNTIME %s\n", runtime);
    std::fflush(stdout);
    ::kill(::getpid(), SIGKILL);
}

// A test process that is killed outright leaves none of its desktop running
// (Xvfb, the buses, the accessibility registry, the window manager), and its
// runtime folder is gone.
TEST(DesktopEndsWithItsTestX11Test, AKilledTestLeavesNothingOfItsDesktop)
{
    QProcess crashing;
    crashing.setProcessEnvironment(QProcessEnvironment::systemEnvironment());
    crashing.start(QCoreApplication::applicationFilePath(),
        { QStringLiteral("--gtest_filter=DesktopEndsWithItsTestX11Test.DISABLED_DiesWithItsDesktopUp"),
            QStringLiteral("--gtest_also_run_disabled_tests") });
    ASSERT_TRUE(crashing.waitForStarted(10000));
    ASSERT_TRUE(waitUntil([&] { return crashing.state() == QProcess::NotRunning; }, 60000))
        << "the crashing test never ended";
    EXPECT_EQ(crashing.exitStatus(), QProcess::CrashExit);
    QString runtime;
    for (const QByteArray &line : crashing.readAllStandardOutput().split('\n')) {
        if (line.startsWith("RUNTIME "))
            runtime = QString::fromLocal8Bit(line.mid(8));
    }
    ASSERT_FALSE(runtime.isEmpty()) << "the crashing test never had its desktop up";
    const std::string entry = "XDG_RUNTIME_DIR=" + runtime.toStdString();
    const bool ended = waitUntil([&] { return processesCarrying(entry).empty(); }, 30000);
    std::string left;
    // Only when they did not end: a process that comes later is none of this test's leftovers.
    for (pid_t pid : ended ? std::vector<pid_t>() : processesCarrying(entry)) {
        QFile command(QStringLiteral("/proc/%1/cmdline").arg(pid));
        left += std::to_string(pid) + " "
            + (command.open(QIODevice::ReadOnly) ? command.readAll().replace('\0', ' ').toStdString() : "")
            + "\n";
        ::kill(pid, SIGKILL); // this test's own leftovers, ended by pid
    }
    EXPECT_TRUE(ended) << "still running after the test died:\n" << left;
    EXPECT_TRUE(waitUntil([&] { return !QDir(runtime).exists(); }, 10000)) << "the runtime folder stayed";
}

} // namespace
