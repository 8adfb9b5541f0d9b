#include "Support/Capture/WaitUntil.h"
#include "Support/HelperProcess.h"
#include "Support/LeftRunning.h"
#include "Support/ProcessGuard.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRandomGenerator>
#include <QDate>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <pthread.h>
#include <sched.h>
#include <thread>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/socket.h>
#include <sys/sysmacros.h>
#include <string>
#include <ctime>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

using namespace tandrel::test;

namespace {

// Its main thread exits while another runs on: the leader is a zombie, with
// no command line or environment left, until the last thread ends.
int threadOutlivesMain(int, char **)
{
    std::thread([] {
        // clock: lives on past the test's look, the state the reaper must end
        std::this_thread::sleep_for(std::chrono::seconds(14));
    }).detach();
    ::pthread_exit(nullptr);
}
// clock: its thread lives on past the test, the state the reaper must end
TANDREL_TEST_HELPER("thread-outlives-main", threadOutlivesMain);

// Takes this program's marks out of its environment, as a process that left
// the test's tree with them dropped would have.
void dropMarks()
{
    std::vector<std::string> marks;
    for (char **entry = environ; *entry; ++entry) {
        if (std::strncmp(*entry, "TANDREL_TEST_PROGRAM_", 21) == 0)
            marks.emplace_back(*entry, std::strchr(*entry, '=') - *entry);
    }
    for (const std::string &mark : marks)
        ::unsetenv(mark.c_str());
}

// Each link forks the next and exits at once, for a minute: at any look its
// parent may be a zombie and its child not yet handed on.
int forkChain(int, char **)
{
    dropMarks();
    const auto start = std::chrono::steady_clock::now();
    // clock: the chain's own bounded life, the state the reaper must end
    while (std::chrono::steady_clock::now() - start < std::chrono::seconds(60)) {
        const pid_t next = ::fork();
        if (next > 0)
            ::_exit(0);
        // A link lives a moment: a few turns of the scheduler.
        for (int turn = 0; turn < 3; ++turn)
            ::sched_yield();
    }
    return 0;
}
// clock: the chain lives on past the test's look, the state the reaper must end
TANDREL_TEST_HELPER("fork-chain", forkChain);

// Run only by the test below, which kills this program while it runs.
TEST(NothingLeftRunningTest, DISABLED_LeavesADaemonRunning)
{
    // clock: ends when the killing test kills this program
    leaveADaemonRunningAndWait();
}

// Run only by the test below, as a test program that leaves what it is told.
TEST(NothingLeftRunningTest, DISABLED_LeavesWhatItIsTold)
{
    // clock: the script's own run; what it leaves is the state the test below looks for
    QProcess::execute(QStringLiteral("bash"), { qEnvironmentVariable("TANDREL_TEST_LEAVE") });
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

// How a test program is ended while the process it left runs.
enum class Ending {
    killed, // SIGKILL to the program alone: nothing of it runs after
    interruptedGroup, // SIGINT to its process group, as Ctrl-C in a terminal
    terminatedGroup, // SIGTERM to its process group
    ctestTimeout, // ctest's TIMEOUT, which kills the program's whole tree
};

struct Way
{
    const char *name;
    const char *label;
    // The test program, or a script run by tandrel_test_guarded as the fuzz and package tests are.
    QString program;
    QStringList arguments;
    Ending ending;
};

QStringList probe(const char *suite)
{
    return { QStringLiteral("--gtest_filter=%1.DISABLED_LeavesADaemonRunning").arg(QLatin1String(suite)),
        QStringLiteral("--gtest_also_run_disabled_tests") };
}

// The process left running by this way's program: it carries the way's FIFO and the helper's mark.
pid_t leftBy(const std::string &fifoEntry)
{
    const auto helpers = processesCarrying("TANDREL_TEST_HELPER=left-running");
    for (pid_t pid : processesCarrying(fifoEntry)) {
        if (std::find(helpers.begin(), helpers.end(), pid) != helpers.end() && running(pid))
            return pid;
    }
    return -1;
}

QString quoted(const QString &text)
{
    QString out = text;
    out.replace(QLatin1Char('\\'), QLatin1String("\\\\")).replace(QLatin1Char('"'), QLatin1String("\\\""));
    return QLatin1Char('"') + out + QLatin1Char('"');
}

// Each test program, and a script under the guard the fuzz and package tests
// run under, ended every way a run can end it while a process it started has
// left its session (as Chromium's crash handler does) leaves nothing running:
// its guard, in a session of its own and no descendant of it, ends all it
// started. Every process a way starts carries the way's own FIFO in its
// environment, which is how its leftovers are found.
TEST(NothingLeftRunningTest, AKilledTestProgramEndsAllItStarted)
{
    const QString tests = QStringLiteral(TANDREL_BINARY_DIR "/tests/");
    const QString unit = QCoreApplication::applicationFilePath();
    const QString guarded = tests + QStringLiteral("tandrel_test_guarded");
    // A script that leaves the helper running in a session of its own, then waits on its input.
    const QStringList script = { QStringLiteral("bash"), QStringLiteral("-c"),
        QStringLiteral("TANDREL_TEST_HELPER=left-running setsid -f \"$0\" </dev/null >/dev/null 2>&1 && read -r _"),
        unit };
    const Way ways[] = {
        { "unit, killed", "unit", unit, probe("NothingLeftRunningTest"), Ending::killed },
        { "gui, killed", "gui", tests + QStringLiteral("tandrel_gui_tests"), probe("NothingLeftRunningGuiTest"),
            Ending::killed },
        { "x11, killed", "x11", tests + QStringLiteral("tandrel_x11_tests"), probe("NothingLeftRunningX11Test"),
            Ending::killed },
        { "unit, Ctrl-C to its group", "unit", unit, probe("NothingLeftRunningTest"), Ending::interruptedGroup },
        { "x11, SIGTERM to its group", "x11", tests + QStringLiteral("tandrel_x11_tests"),
            probe("NothingLeftRunningX11Test"), Ending::terminatedGroup },
        { "unit, ctest's time-out", "unit", unit, probe("NothingLeftRunningTest"), Ending::ctestTimeout },
        { "guarded script, ctest's time-out", "unit", guarded, script, Ending::ctestTimeout },
        { "guarded script, Ctrl-C to its group", "unit", guarded, script, Ending::interruptedGroup },
    };
    const QString ctest = QStandardPaths::findExecutable(QStringLiteral("ctest"));
    ASSERT_FALSE(ctest.isEmpty()) << "ctest is not installed (scripts/install-deps.sh installs cmake)";
    ASSERT_FALSE(QStandardPaths::findExecutable(QStringLiteral("setsid")).isEmpty()) << "setsid is not installed";
    QTemporaryDir scratch;
    ASSERT_TRUE(scratch.isValid());
    int row = 0;
    for (const Way &way : ways) {
        SCOPED_TRACE(way.name);
        ASSERT_TRUE(QFile::exists(way.program)) << way.program.toStdString();
        const QString fifoPath = scratch.filePath(QStringLiteral("left-%1").arg(++row));
        const QByteArray fifo = QFile::encodeName(fifoPath);
        ASSERT_EQ(::mkfifo(fifo.constData(), 0600), 0);
        const std::string fifoEntry = "TANDREL_TEST_LEFT_FIFO=" + fifo.toStdString();
        // Held open until the end, so that a process left behind lives on as a real one would.
        const int held = ::open(fifo.constData(), O_RDWR | O_CLOEXEC);
        ASSERT_GE(held, 0);

        QProcess killed;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("TANDREL_TEST_LABEL"), QString::fromLatin1(way.label));
        environment.insert(QStringLiteral("TANDREL_TEST_LEFT_FIFO"), fifoPath);
        // Its own process group, so that a signal to the group is not also
        // this test's; signals at their defaults, as a terminal leaves them.
        killed.setChildProcessModifier([] {
            ::setpgid(0, 0);
            ::signal(SIGINT, SIG_DFL);
            ::signal(SIGTERM, SIG_DFL);
        });
        // Under ctest the time-out doubles while the program's process was not
        // up before it came: only a time-out after that is this way's test.
        int timeoutSeconds = way.ending == Ending::ctestTimeout ? 4 : 0;
        pid_t left = -1;
        for (;;) {
            if (way.ending == Ending::ctestTimeout) {
                QFile testfile(scratch.filePath(QStringLiteral("CTestTestfile.cmake")));
                ASSERT_TRUE(testfile.open(QIODevice::WriteOnly | QIODevice::Truncate));
                QStringList command { quoted(way.program) };
                for (const QString &argument : way.arguments)
                    command << quoted(argument);
                QStringList set;
                for (const char *name : { "TANDREL_TEST_LABEL", "TANDREL_TEST_LEFT_FIFO" }) {
                    if (environment.contains(QLatin1String(name)))
                        set << QStringLiteral("%1=%2").arg(QLatin1String(name), environment.value(QLatin1String(name)));
                }
                testfile.write(QStringLiteral("add_test(probe %1)\nset_tests_properties(probe PROPERTIES TIMEOUT %2 "
                                              "ENVIRONMENT %3)\n")
                                   .arg(command.join(QLatin1Char(' ')))
                                   .arg(timeoutSeconds)
                                   .arg(quoted(set.join(QLatin1Char(';'))))
                                   .toUtf8());
                testfile.close();
                QProcessEnvironment own = QProcessEnvironment::systemEnvironment();
                killed.setProcessEnvironment(own);
                killed.setWorkingDirectory(scratch.path());
                // clock: ctest's TIMEOUT is what this way tests; the process left running is the state waited for
                killed.start(ctest, { QStringLiteral("--output-on-failure") });
            } else {
                killed.setProcessEnvironment(environment);
                // clock: the process left running is the state waited for below
                killed.start(way.program, way.arguments);
            }
            ASSERT_TRUE(killed.waitForStarted(10000));
            ASSERT_TRUE(waitUntil(
                [&] {
                    left = leftBy(fifoEntry);
                    return left > 0 || killed.state() == QProcess::NotRunning;
                },
                120000));
            if (left > 0 || way.ending != Ending::ctestTimeout || timeoutSeconds >= 64)
                break;
            timeoutSeconds *= 2;
        }
        ASSERT_GT(left, 0) << "the program never had its process up:\n"
                           << killed.readAllStandardOutput().toStdString()
                           << killed.readAllStandardError().toStdString();
        const pid_t pid = pid_t(killed.processId());
        switch (way.ending) {
        case Ending::killed:
            ::kill(pid, SIGKILL);
            break;
        case Ending::interruptedGroup:
            ::kill(-pid, SIGINT);
            break;
        case Ending::terminatedGroup:
            ::kill(-pid, SIGTERM);
            break;
        case Ending::ctestTimeout:
            break;
        }
        ASSERT_TRUE(waitUntil([&] { return killed.state() == QProcess::NotRunning; }, 120000));
        if (way.ending == Ending::ctestTimeout) {
            const QByteArray said = killed.readAllStandardOutput();
            ASSERT_TRUE(said.contains("Timeout")) << "ctest did not time the program out:\n" << said.toStdString();
        } else {
            ASSERT_EQ(killed.exitStatus(), QProcess::CrashExit) << "the signal did not end the program";
        }

        const bool ended = waitUntil([&] { return !running(left) && processesCarrying(fifoEntry).empty(); }, 60000);
        std::string named;
        // Only when they did not end: a process that comes later is none of this test's leftovers.
        std::vector<pid_t> leftovers = ended ? std::vector<pid_t>() : processesCarrying(fifoEntry);
        if (!ended && running(left) && std::find(leftovers.begin(), leftovers.end(), left) == leftovers.end())
            leftovers.push_back(left);
        for (pid_t leftover : leftovers) {
            named += std::to_string(leftover) + " " + commandLine(leftover) + "\n";
            ::kill(leftover, SIGKILL); // this test's own leftovers, ended by pid
        }
        EXPECT_TRUE(ended) << "still running after the program was ended (" << way.name << "):\n" << named;
        ::close(held);
    }
}

// Ways a process leaves its test's tree and drops the suite's marks: each
// leaves `sleep N` running with its environment cleared.
const char *const escapes[] = {
    "env -i %1 &",
    "env -i setsid -f %1",
    "(env -i nohup %1 </dev/null >/dev/null 2>&1 &)",
    "env -i bash -c '%1 & disown'",
    "env -i python3 -c 'import os,sys\nif os.fork() == 0:\n    os.setsid()\n    if os.fork() == 0: os.execvp(sys.argv[1], sys.argv[1:])\n'"
    " %1",
};
// What may stand around one: it changes nothing of the escape.
const char *const wrappings[] = { "%1", "setsid bash -c \"%1\"", "( %1 )", "bash -c \"%1\"" };

QString escapeOf(const char *escape, const char *wrapping, const QString &command, bool dropsMarks)
{
    QString inner = QString::fromLatin1(escape).arg(command);
    if (!dropsMarks)
        inner.replace(QStringLiteral("env -i "), QString());
    if (QString::fromLatin1(wrapping).contains(QLatin1Char('"')))
        inner.replace(QLatin1Char('"'), QStringLiteral("\\\""));
    // clock: polls, bounded, until what is left has dropped the marks (exec'd), so the guard cannot end it first
    const QString leftIsUp = QStringLiteral("\nfor i in $(seq 400); do pgrep -fx '%1' >/dev/null && break; sleep 0.05; done\n");
    return QString::fromLatin1(wrapping).arg(inner) + leftIsUp.arg(command);
}

std::vector<pid_t> runningCommand(const QString &command)
{
    std::vector<pid_t> found;
    for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool number = false;
        const pid_t pid = pid_t(entry.toInt(&number));
        if (number && running(pid) && QString::fromStdString(commandLine(pid)).trimmed() == command)
            found.push_back(pid);
    }
    return found;
}

// A process that leaves by any way out of the test's tree with every mark
// dropped is still found by ancestry: the program (or the guarded script)
// fails naming it, and it is ended. Its twin, which keeps the marks, is ended
// by the guard, and fails its run by name all the same. The listed escapes,
// and a day's draw of escapes in wrappings, run at once.
TEST(NothingLeftRunningTest, WhatLeavesTheTreeIsNamedAndEnded)
{
    const QString guarded = QStringLiteral(TANDREL_BINARY_DIR "/tests/tandrel_test_guarded");
    const QString unit = QCoreApplication::applicationFilePath();
    ASSERT_FALSE(QStandardPaths::findExecutable(QStringLiteral("setsid")).isEmpty()) << "setsid is not installed";
    ASSERT_FALSE(QStandardPaths::findExecutable(QStringLiteral("python3")).isEmpty()) << "python3 is not installed";
    const quint32 seed = quint32(QDate::currentDate().toJulianDay());
    SCOPED_TRACE("seed " + std::to_string(seed));
    QRandomGenerator draw(seed);
    struct Case
    {
        QString script;
        bool dropsMarks;
        bool asTestProgram;
        QString leaves;
        std::unique_ptr<QProcess> run;
    };
    std::vector<Case> cases;
    QTemporaryDir scripts;
    ASSERT_TRUE(scripts.isValid());
    const quint32 base = 4000000 + QRandomGenerator::global()->bounded(1000000u);
    auto add = [&](const char *escape, const char *wrapping, bool dropsMarks, bool asTestProgram) {
        // clock: the process left behind, the state the reaper must find
        const QString leaves = QStringLiteral("sleep %1").arg(base + quint32(cases.size()));
        cases.push_back({ escapeOf(escape, wrapping, leaves, dropsMarks), dropsMarks, asTestProgram, leaves, {} });
    };
    for (const char *escape : escapes) {
        add(escape, "%1", true, false);
        add(escape, "%1", false, false);
    }
    add(escapes[0], "%1", true, true);
    add(escapes[0], "%1", false, true);
    for (int drawn = 0; drawn < 4; ++drawn) {
        const char *escape = escapes[draw.bounded(int(std::size(escapes)))];
        const char *wrapping = wrappings[draw.bounded(int(std::size(wrappings)))];
        add(escape, wrapping, drawn % 2 == 0, draw.bounded(2) == 1);
    }
    for (Case &each : cases) {
        const QString path = scripts.filePath(QStringLiteral("leave-%1.sh").arg(&each - cases.data()));
        QFile script(path);
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        script.write(each.script.toUtf8());
        script.close();
        each.run = std::make_unique<QProcess>();
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("TANDREL_TEST_LEAVE"), path);
        each.run->setProcessEnvironment(environment);
        // clock: each run ends on its own; its end is the state waited for below
        if (each.asTestProgram)
            each.run->start(unit, { QStringLiteral("--gtest_filter=NothingLeftRunningTest.DISABLED_LeavesWhatItIsTold"),
                                      QStringLiteral("--gtest_also_run_disabled_tests") });
        else
            each.run->start(guarded, { QStringLiteral("bash"), path });
    }
    for (Case &each : cases) {
        SCOPED_TRACE(each.script.toStdString() + (each.asTestProgram ? " (in a test program)" : " (guarded)"));
        ASSERT_TRUE(waitUntil([&] { return each.run->state() == QProcess::NotRunning; }, 120000));
        const QString said = QString::fromUtf8(each.run->readAllStandardError());
        const bool named = said.contains(QStringLiteral("left running")) && said.contains(each.leaves);
        EXPECT_TRUE(named) << (each.dropsMarks ? "marks dropped: " : "marks kept: ") << said.toStdString();
        EXPECT_NE(each.run->exitCode(), 0) << said.toStdString();
        const auto left = runningCommand(each.leaves);
        for (pid_t pid : left)
            ::kill(pid, SIGKILL); // this test's own leftovers, ended by pid
        EXPECT_TRUE(left.empty()) << each.leaves.toStdString() << " still runs";
    }
}

} // namespace

namespace {

bool gone(pid_t pid)
{
    return ::kill(pid, 0) != 0 && errno == ESRCH;
}

// When the process now under pid started (empty once none is): with the pid, one process for good.
QByteArray startTime(pid_t pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return {};
    const QByteArray raw = stat.readAll();
    return raw.mid(raw.lastIndexOf(')') + 2).split(' ').value(19);
}

// A leftover that writes its own pid into every descriptor of the reaper it can
// open, as a guard's registration would read, then lives on.
constexpr char forgesARegistration[] = R"py(import os, struct, sys, time
reaper = sys.argv[1]
for fd in os.listdir(f"/proc/{reaper}/fd"):
    try:
        if int(fd) > 2:
            with open(f"/proc/{reaper}/fd/{fd}", "wb") as held:
                held.write(struct.pack("i", os.getpid()))
    except OSError:
        pass
open("registered", "w").close()
time.sleep(float(sys.argv[2]))  # clock: how long the leftover lives, its token
)py";

// A leftover that waits for the run's guard to end, then has the kernel hand
// its pid to a new process (ns_last_pid, as root), which lives on.
constexpr char takesTheGuardsPid[] = R"py(import os, sys, time
reaper = sys.argv[1]
def parent_and_name(pid):
    try:
        text = open(f"/proc/{pid}/stat").read()
    except OSError:
        return None, None
    return text.rsplit(")", 1)[1].split()[1], text[text.index("(") + 1:text.rindex(")")]
guards = [int(p) for p in os.listdir("/proc") if p.isdigit() and parent_and_name(p) == (reaper, "tandrel-guard")]
open("watching", "w").close()
while guards and os.path.exists(f"/proc/{guards[0]}"):
    time.sleep(0.001)  # clock: between looks for the end of the guard
for attempt in range(500 if guards else 0):
    try:
        with open("/proc/sys/kernel/ns_last_pid", "w") as last:
            last.write(str(guards[0] - 1))
    except OSError:
        break
    child = os.fork()
    if child == 0:
        if os.getpid() == guards[0]:
            os.execvp("sleep", ["sleep", sys.argv[2]])
        os._exit(0)
    if child == guards[0]:
        open("took", "w").close()
        break
    os.waitpid(child, 0)
if not os.path.exists("took"):
    os.execvp("sleep", ["sleep", sys.argv[2]]))py";

// Leftovers the kernel still counts as the reaper's children however they look:
// a zombie leader whose thread runs, one named as the suite's guards are, a
// fork chain whose every link lives a moment. Each is named and ended; none
// outlives its run. Three chains, as one look may fall between two links.
TEST(NothingLeftRunningTest, WhatOnlyTheKernelStillCountsIsNamedAndEnded)
{
    const QString guarded = QStringLiteral(TANDREL_BINARY_DIR "/tests/tandrel_test_guarded");
    const QString unit = QCoreApplication::applicationFilePath();
    QTemporaryDir scratch;
    ASSERT_TRUE(scratch.isValid());
    ASSERT_TRUE(QFile::copy(QStandardPaths::findExecutable(QStringLiteral("sleep")),
        scratch.filePath(QStringLiteral("tandrel-guard"))));
    const QString lives = QStringLiteral("90.%1").arg(QRandomGenerator::global()->bounded(1000000u));
    // clock: each polls, bounded, until what it leaves is up, then ends
    // The first process's pid with its start time: chains run through the pids
    // fast, and one reused by the time of the check must not count.
    const QString wait = QStringLiteral("for i in $(seq 400); do %1 && break; sleep 0.05; done\n"
                                        "echo \"$! $(sed 's/.*) //' /proc/$!/stat | cut -d' ' -f20)\" > pid\n");
    // A chain is up once a process carries its token: env has run it, and the
    // marks env still carried, by which the guard would end it unnamed, are gone.
    const QString chainUp = QStringLiteral("grep -qs TANDREL_TEST_CHAIN=%1 /proc/[0-9]*/environ");
    // Each case's own token, in what it leaves: the cases run at once.
    auto token = [&](int i) { return lives + QString::number(i); };
    const QStringList scripts = {
        QStringLiteral("env -i TANDREL_TEST_HELPER=thread-outlives-main '%1' &\n").arg(unit)
            + wait.arg(QStringLiteral("grep -q '^State:.*Z' /proc/$!/status")),
        QStringLiteral("env -i ./tandrel-guard %1 &\n").arg(token(1))
            + wait.arg(QStringLiteral("pgrep -fx './tandrel-guard %1' >/dev/null").arg(token(1))),
        QStringLiteral("env -i TANDREL_TEST_HELPER=fork-chain TANDREL_TEST_CHAIN=%1 '%2' &\n").arg(token(2), unit)
            + wait.arg(chainUp.arg(token(2))),
        QStringLiteral("env -i TANDREL_TEST_HELPER=fork-chain TANDREL_TEST_CHAIN=%1 '%2' &\n").arg(token(3), unit)
            + wait.arg(chainUp.arg(token(3))),
        QStringLiteral("env -i TANDREL_TEST_HELPER=fork-chain TANDREL_TEST_CHAIN=%1 '%2' &\n").arg(token(4), unit)
            + wait.arg(chainUp.arg(token(4))),
        // Registers itself as a guard through whatever of the reaper's it can open.
        QStringLiteral("env -i TANDREL_TEST_CHAIN=%1 python3 -c '%2' $PPID %1 &\n").arg(token(5), QString::fromLatin1(forgesARegistration))
            + wait.arg(QStringLiteral("[ -e registered ]")),
        // Takes the pid of the run's guard once it is gone, where the kernel lets it.
        QStringLiteral("env -i TANDREL_TEST_CHAIN=%1 python3 -c '%2' $PPID %1 &\n").arg(token(6), QString::fromLatin1(takesTheGuardsPid))
            + wait.arg(QStringLiteral("[ -e watching ]")),
    };
    std::vector<std::unique_ptr<QProcess>> runs;
    for (const QString &script : scripts) {
        const QString folder = scratch.filePath(QString::number(runs.size()));
        ASSERT_TRUE(QDir().mkpath(folder));
        ASSERT_TRUE(QFile::copy(scratch.filePath(QStringLiteral("tandrel-guard")), folder + QStringLiteral("/tandrel-guard")));
        const QString path = folder + QStringLiteral("/leave.sh");
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(script.toUtf8());
        file.close();
        runs.push_back(std::make_unique<QProcess>());
        runs.back()->setWorkingDirectory(folder);
        // clock: each run ends on its own; its end is the state waited for below
        runs.back()->start(guarded, { QStringLiteral("bash"), path });
    }
    for (size_t i = 0; i < runs.size(); ++i) {
        SCOPED_TRACE(scripts[int(i)].toStdString());
        QProcess &run = *runs[i];
        ASSERT_TRUE(waitUntil([&] { return run.state() == QProcess::NotRunning; }, 120000));
        const std::string said = run.readAllStandardError().toStdString();
        EXPECT_NE(said.find("left running"), std::string::npos) << said;
        EXPECT_NE(run.exitCode(), 0) << said;
        QFile pidFile(scratch.filePath(QStringLiteral("%1/pid").arg(i)));
        ASSERT_TRUE(pidFile.open(QIODevice::ReadOnly));
        const QList<QByteArray> written = pidFile.readAll().trimmed().split(' ');
        const pid_t first = pid_t(written.value(0).toInt());
        const QByteArray started = written.value(1);
        std::vector<pid_t> left = processesCarrying("TANDREL_TEST_CHAIN=" + token(int(i)).toStdString());
        for (pid_t pid : runningCommand(QStringLiteral("./tandrel-guard ") + token(int(i))))
            left.push_back(pid);
        if (first > 0 && !started.isEmpty() && startTime(first) == started)
            left.push_back(first);
        for (pid_t pid : left)
            ::kill(pid, SIGKILL); // this test's own leftovers, ended by pid
        EXPECT_TRUE(left.empty()) << left.size() << " still run";
        if (scripts[int(i)].contains(QLatin1String("watching")) && QFileInfo(QStringLiteral("/proc/sys/kernel/ns_last_pid")).isWritable()) {
            EXPECT_TRUE(QFile::exists(scratch.filePath(QStringLiteral("%1/took").arg(i)))) << "no process took the guard's pid";
        }
    }
}

// Once the program has ended, a signal to its reaper ends the reaper's look at
// once: what is left is named and ended, and the reaper dies of the signal.
TEST(NothingLeftRunningTest, ASignalAfterTheProgramEndsTheLookAtOnce)
{
    const QString guarded = QStringLiteral(TANDREL_BINARY_DIR "/tests/tandrel_test_guarded");
    // clock: the process left behind, the state the reaper must find
    const QString lives = QStringLiteral("sleep 91.%1").arg(QRandomGenerator::global()->bounded(1000000u));
    for (int signal : { SIGTERM, SIGINT }) {
        SCOPED_TRACE(::strsignal(signal));
        QProcess run;
        run.setChildProcessModifier([] { ::signal(SIGINT, SIG_DFL); });
        QTemporaryDir scratch;
        ASSERT_TRUE(scratch.isValid());
        QFile script(scratch.filePath(QStringLiteral("leave.sh")));
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        script.write(QStringLiteral("env -i %1 & for i in $(seq 400); do pgrep -fx '%1' >/dev/null && break; sleep 0.05; done\n")
                         .arg(lives).toUtf8());
        script.close();
        // clock: the run ends on its own; the state waited for is its leftover handed to the reaper
        run.start(guarded, { QStringLiteral("bash"), script.fileName() });
        ASSERT_TRUE(run.waitForStarted(10000));
        const pid_t reaper = pid_t(run.processId());
        // Handed over: the leftover's parent is the reaper, and the program is gone.
        pid_t left = -1;
        ASSERT_TRUE(waitUntil([&] {
            const auto found = runningCommand(lives);
            if (found.size() != 1)
                return false;
            QFile stat(QStringLiteral("/proc/%1/stat").arg(found[0]));
            if (!stat.open(QIODevice::ReadOnly))
                return false;
            const QList<QByteArray> fields = stat.readAll().split(')').last().split(' ');
            left = found[0];
            return fields.size() > 2 && fields[2].toInt() == reaper;
        }, 60000));
        ::kill(reaper, signal);
        ASSERT_TRUE(waitUntil([&] { return run.state() == QProcess::NotRunning; }, 120000));
        EXPECT_EQ(run.exitStatus(), QProcess::CrashExit);
        EXPECT_EQ(run.exitCode(), signal);
        EXPECT_NE(run.readAllStandardError().indexOf("left running"), -1);
        EXPECT_TRUE(gone(left) || !running(left));
        ::kill(left, SIGKILL); // this test's own leftover, ended by pid
    }
}

// A run that leaves /dev/null anything but the null device fails, saying what it
// now is; one that only writes into it passes. Each runs in a mount namespace of
// its own, with a /dev of its own: the machine's /dev/null is never touched.
TEST(NothingLeftRunningTest, ARunThatBreaksTheNullDeviceFails)
{
    ASSERT_EQ(::geteuid(), 0u) << "making a null device of its own needs root, as the test machines run";
    const QString guarded = QStringLiteral(TANDREL_BINARY_DIR "/tests/tandrel_test_guarded");
    struct stat host = {};
    ASSERT_EQ(::stat("/dev", &host), 0);
    // Goes on only once /dev is the namespace's own tmpfs, not the machine's.
    const QByteArray own = QByteArrayLiteral("set -e\nhost=$1\nshift\nmount -t tmpfs tandrel-null-test /dev\n"
                                             "[ \"$(stat -c %d /dev)\" != \"$host\" ] || exit 97\n"
                                             "mknod -m 666 /dev/null c 1 3\n"
                                             "exec \"$@\"\n");
    struct Row
    {
        const char *writes;
        const char *said; // empty: the run passes
    };
    const Row rows[] = {
        { "echo x > /dev/null; cat /dev/null; : >>/dev/null", "" },
        { "echo x > f; mv f /dev/null", "a regular file of 2 bytes" },
        { "rm /dev/null; echo xyz > /dev/null", "a regular file of 4 bytes" },
        { "rm /dev/null", "missing" },
        { "chmod 600 /dev/null", "mode 0600" },
        { "rm /dev/null; mknod /dev/null c 1 5", "the character device 1,5" },
        { "ln -sf /proc/self/fd/1 /dev/null", "no character device" },
        { "python3 -c 'import os; open(\"/dev/t\", \"w\").write(\"\"); os.replace(\"/dev/t\", \"/dev/null\")'", "a regular file of 0 bytes" },
        // git writes its settings to a lock file, then renames it onto the name.
        { "git config --file /dev/null a.b c", "a regular file of" },
        // The mode still reads 0666; what opening it does tells.
        { "mount -o remount,nodev /dev", "opening it read-write fails with EACCES" },
        { "mount --bind /dev/null /dev/null && mount -o remount,bind,nodev /dev/null", "opening it read-write fails with EACCES" },
        { "chmod 700 /dev", "for user nobody opening it read-write fails with EACCES" },
        // An access list denying user nobody.
        { "python3 -c 'import os, struct; e = lambda tag, perm, id=0xffffffff: struct.pack(\"<HHI\", tag, perm, id); "
          "os.setxattr(\"/dev/null\", \"system.posix_acl_access\", struct.pack(\"<I\", 2) + e(1, 6) + e(2, 0, 65534) + e(4, 6) + e(0x10, 6) + e(0x20, 6))'",
            "for user nobody opening it read-write fails with EACCES" },
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.writes);
        QTemporaryDir scratch;
        ASSERT_TRUE(scratch.isValid());
        QFile ownDev(scratch.filePath(QStringLiteral("own-dev.sh")));
        ASSERT_TRUE(ownDev.open(QIODevice::WriteOnly));
        ownDev.write(own);
        ownDev.close();
        QFile script(scratch.filePath(QStringLiteral("writes.sh")));
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        script.write(QByteArray(row.writes) + "\n");
        script.close();
        QProcess run;
        run.setWorkingDirectory(scratch.path());
        // clock: the run ends on its own; its end is the state waited for
        run.start(QStringLiteral("unshare"), { QStringLiteral("--mount"), QStringLiteral("--propagation"), QStringLiteral("private"),
                                              QStringLiteral("sh"), ownDev.fileName(), QString::number(host.st_dev),
                                              guarded, QStringLiteral("bash"), script.fileName() });
        ASSERT_TRUE(run.waitForFinished(60000));
        const QString said = QString::fromUtf8(run.readAllStandardError());
        ASSERT_NE(run.exitCode(), 97) << "no /dev of its own";
        if (*row.said) {
            EXPECT_TRUE(said.contains(QStringLiteral("/dev/null is no longer the null device")) && said.contains(QLatin1String(row.said)))
                << said.toStdString();
            EXPECT_NE(run.exitCode(), 0) << said.toStdString();
        } else {
            EXPECT_EQ(run.exitCode(), 0) << said.toStdString();
        }
    }
    struct stat null = {};
    ASSERT_EQ(::stat("/dev/null", &null), 0);
    EXPECT_TRUE(S_ISCHR(null.st_mode) && null.st_rdev == makedev(1, 3));
}

// The after-suite check reads a zombie leader whose thread runs on as running,
// with the environment its thread still has, so it is named with its test.
TEST(NothingLeftRunningTest, TheSuiteCheckCountsAZombieLeaderWhoseThreadRuns)
{
    const QString mark = QStringLiteral("/suite-%1").arg(QRandomGenerator::global()->bounded(1000000u));
    QProcess helper;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("TANDREL_TEST_HELPER"), QStringLiteral("thread-outlives-main"));
    environment.insert(QStringLiteral("TANDREL_TEST_SUITE"), mark);
    helper.setProcessEnvironment(environment);
    // clock: its thread lives on, the state the check must see
    helper.start(QCoreApplication::applicationFilePath(), {});
    ASSERT_TRUE(helper.waitForStarted(10000));
    const pid_t leader = pid_t(helper.processId());
    ASSERT_TRUE(waitUntil([&] {
        QFile status(QStringLiteral("/proc/%1/status").arg(leader));
        return status.open(QIODevice::ReadOnly) && status.readAll().contains("\nState:\tZ");
    }, 60000));
    QProcess check;
    check.setWorkingDirectory(QStringLiteral(TANDREL_TEST_FIXTURES "/../suite"));
    // clock: the check ends on its own; its end is the state waited for
    check.start(QStringLiteral("python3"), { QStringLiteral("-c"),
        QStringLiteral("import sys, nothing_left_running as n; p = int(sys.argv[1]); "
                       "print(n.status(p)[0], n.threads_running(p), (n.environment(p) or {}).get(n.MARK), "
                       "n.kind('Z', 1, None))"),
        QString::number(leader) });
    ASSERT_TRUE(check.waitForFinished(60000));
    const QString said = QString::fromUtf8(check.readAllStandardOutput()).trimmed();
    ::kill(leader, SIGKILL); // this test's own helper, ended by pid
    EXPECT_TRUE(helper.waitForFinished(60000));
    EXPECT_EQ(said, QStringLiteral("Z True %1 a zombie leader whose threads still run, handed to init (whatever reaped its test was gone)").arg(mark))
        << check.readAllStandardError().toStdString();
}

} // namespace

namespace {

// How the probe below leaves a process running.
enum class Route {
    fork, // a child never waited for
    doubleFork, // a grandchild whose parent is gone
    daemon, // daemon(3): a fork, setsid and a fork
    threadLeader, // a leader that exited while its thread runs on
    shellBackground, // sh -c '… &'
    shellSetsid, // sh -c 'setsid -f …'
    python, // python3 forking, leaving its session and forking again
    startDetached, // QProcess::startDetached
};
constexpr Route routes[] = { Route::fork, Route::doubleFork, Route::daemon, Route::threadLeader, Route::shellBackground,
    Route::shellSetsid, Route::python, Route::startDetached };
const char *const routeNames[] = { "fork", "double fork", "daemon", "thread leader", "sh -c &", "sh -c setsid -f",
    "python3 double fork", "QProcess::startDetached" };

// When in the probe's run it leaves it.
enum class When { beforeLastAssertion, afterLastAssertion, atExit };
const char *const whenNames[] = { "before the test's last assertion", "after it", "as the program exits" };

// The environment the left process gets: this one's, with every mark of the
// suite taken out when it is to leave unmarked.
std::vector<std::string> leftEnvironment(bool marked, const char *helper)
{
    std::vector<std::string> entries;
    for (char **entry = environ; *entry; ++entry) {
        if (!marked && std::strncmp(*entry, "TANDREL_TEST_", 13) == 0)
            continue;
        if (std::strncmp(*entry, "TANDREL_TEST_HELPER=", 20) == 0)
            continue;
        entries.emplace_back(*entry);
    }
    if (helper)
        entries.push_back(std::string("TANDREL_TEST_HELPER=") + helper);
    return entries;
}

// Starts what the probe leaves: made before any fork, so that between fork
// and exec only what is safe in a program with threads runs.
void leaveByRoute()
{
    const QByteArray route = qgetenv("TANDREL_TEST_LEAVE_ROUTE");
    const bool marked = qgetenv("TANDREL_TEST_LEAVE_MARKED") == "1";
    // clock: the process left behind, the state the reaper and the guard must name
    const std::string seconds = qgetenv("TANDREL_TEST_LEAVE_SECONDS").toStdString();
    const Route chosen = routes[route.toInt()];
    if (chosen == Route::startDetached) {
        QProcess detached;
        // clock: the process left behind, the state the reaper and the guard must name
        detached.setProgram(QStringLiteral("sleep"));
        // clock: its length, past the run's end
        detached.setArguments({ QString::fromStdString(seconds) });
        QProcessEnvironment environment;
        for (const std::string &entry : leftEnvironment(marked, nullptr)) {
            const auto equals = entry.find('=');
            // clock: this program's own environment handed on, the suite's marks taken out or not
            environment.insert(QString::fromStdString(entry.substr(0, equals)), QString::fromStdString(entry.substr(equals + 1)));
        }
        detached.setProcessEnvironment(environment);
        qint64 pid = 0;
        // clock: detached on purpose; the process left is the state looked for
        if (detached.startDetached(&pid))
            std::printf("LEFT %lld\n", static_cast<long long>(pid));
        std::fflush(stdout);
        return;
    }
    std::vector<std::string> entries = leftEnvironment(marked, chosen == Route::threadLeader ? "thread-outlives-main" : nullptr);
    std::vector<char *> envp;
    for (std::string &entry : entries)
        envp.push_back(entry.data());
    envp.push_back(nullptr);
    std::vector<std::string> words;
    switch (chosen) {
    case Route::threadLeader:
        words = { "/proc/self/exe" };
        break;
    case Route::shellBackground:
        // clock: the process left behind, the state the reaper and the guard must name
        words = { "/bin/sh", "-c", "sleep \"$1\" </dev/null >/dev/null 2>&1 &", "sh", seconds };
        break;
    case Route::shellSetsid:
        // clock: the process left behind, as above
        words = { "/bin/sh", "-c", "setsid -f sleep \"$1\" </dev/null >/dev/null 2>&1", "sh", seconds };
        break;
    case Route::python:
        // clock: the process left behind, as above
        words = { "python3", "-c",
            "import os, sys\nif os.fork() == 0:\n    os.setsid()\n    if os.fork() == 0:\n"
            "        os.execvp('sleep', ['sleep', sys.argv[1]])\n",
            seconds };
        break;
    default:
        // clock: the process left behind, as above
        words = { "sleep", seconds };
        break;
    }
    std::vector<char *> argv;
    for (std::string &word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    int told[2];
    if (::pipe2(told, O_CLOEXEC) != 0)
        return;
    const pid_t first = ::fork();
    if (first == 0) {
        ::close(told[0]);
        if (chosen == Route::doubleFork && ::fork() != 0)
            ::_exit(0);
        if (chosen == Route::daemon && ::daemon(0, 0) != 0)
            ::_exit(1);
        const pid_t self = ::getpid();
        (void)!::write(told[1], &self, sizeof self);
        // exec: a fixed program and words made above, no shell line from outside
        // clock: the process left behind, the state the reaper and the guard must name
        ::execvpe(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
    ::close(told[1]);
    pid_t left = 0;
    while (::read(told[0], &left, sizeof left) < 0 && errno == EINTR) { }
    ::close(told[0]);
    // The forks between end at once; the one left is no child to wait for.
    if (chosen == Route::doubleFork || chosen == Route::daemon)
        while (::waitpid(first, nullptr, 0) < 0 && errno == EINTR) { }
    // A shell or python exits once its own child is on its way.
    if (chosen == Route::shellBackground || chosen == Route::shellSetsid || chosen == Route::python)
        while (::waitpid(first, nullptr, 0) < 0 && errno == EINTR) { }
    else if (left > 0)
        std::printf("LEFT %d\n", int(left));
    std::fflush(stdout);
}

// Run only by the test below, as a test that leaves what it is told, when it is told.
TEST(NothingLeftRunningTest, DISABLED_LeavesByRoute)
{
    const When when = When(qEnvironmentVariableIntValue("TANDREL_TEST_LEAVE_WHEN"));
    if (when == When::atExit)
        std::atexit(leaveByRoute);
    if (when == When::beforeLastAssertion)
        leaveByRoute();
    EXPECT_TRUE(qEnvironmentVariableIsSet("TANDREL_TEST_LEAVE_ROUTE"));
    if (when == When::afterLastAssertion)
        leaveByRoute();
}

std::vector<pid_t> runningWith(const QString &word)
{
    std::vector<pid_t> found;
    for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool number = false;
        const pid_t pid = pid_t(entry.toInt(&number));
        if (number && running(pid) && QString::fromStdString(commandLine(pid)).split(QLatin1Char(' ')).contains(word))
            found.push_back(pid);
    }
    return found;
}

// Every process a test program leaves running when it ends fails it, named
// with its command line, whatever way it was left by, with the suite's marks
// or without, before the test's last assertion, after it, or as the program
// exits; and it is ended. Every route runs marked and unmarked, each at a
// time drawn from the day's seed, and a few more drawn whole, all at once.
TEST(NothingLeftRunningTest, EveryLeftoverFailsItsRunByName)
{
    ASSERT_FALSE(QStandardPaths::findExecutable(QStringLiteral("setsid")).isEmpty()) << "setsid is not installed";
    ASSERT_FALSE(QStandardPaths::findExecutable(QStringLiteral("python3")).isEmpty()) << "python3 is not installed";
    const quint32 seed = quint32(QDate::currentDate().toJulianDay());
    SCOPED_TRACE("seed " + std::to_string(seed));
    QRandomGenerator draw(seed);
    struct Case
    {
        int route;
        bool marked;
        When when;
        QString seconds;
        std::unique_ptr<QProcess> run;
    };
    std::vector<Case> cases;
    const quint32 base = 5000000 + QRandomGenerator::global()->bounded(1000000u);
    auto add = [&](int route, bool marked, When when) {
        cases.push_back({ route, marked, when, QString::number(base + quint32(cases.size())), {} });
    };
    for (int route = 0; route < int(std::size(routes)); ++route) {
        for (bool marked : { true, false })
            add(route, marked, When(draw.bounded(3)));
    }
    for (int drawn = 0; drawn < 4; ++drawn)
        add(draw.bounded(int(std::size(routes))), draw.bounded(2) == 1, When(draw.bounded(3)));
    for (Case &each : cases) {
        each.run = std::make_unique<QProcess>();
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("TANDREL_TEST_LEAVE_ROUTE"), QString::number(each.route));
        environment.insert(QStringLiteral("TANDREL_TEST_LEAVE_MARKED"), each.marked ? QStringLiteral("1") : QStringLiteral("0"));
        environment.insert(QStringLiteral("TANDREL_TEST_LEAVE_WHEN"), QString::number(int(each.when)));
        environment.insert(QStringLiteral("TANDREL_TEST_LEAVE_SECONDS"), each.seconds);
        each.run->setProcessEnvironment(environment);
        // clock: each run ends on its own; its end is the state waited for below
        each.run->start(QCoreApplication::applicationFilePath(),
            { QStringLiteral("--gtest_filter=NothingLeftRunningTest.DISABLED_LeavesByRoute"),
                QStringLiteral("--gtest_also_run_disabled_tests") });
    }
    for (Case &each : cases) {
        SCOPED_TRACE(std::string(routeNames[each.route]) + (each.marked ? ", marked, " : ", unmarked, ") + whenNames[int(each.when)]);
        ASSERT_TRUE(waitUntil([&] { return each.run->state() == QProcess::NotRunning; }, 120000));
        const QString said = QString::fromUtf8(each.run->readAllStandardError());
        const QString out = QString::fromUtf8(each.run->readAllStandardOutput());
        const qsizetype at = out.indexOf(QStringLiteral("LEFT "));
        const QString pid = at < 0 ? QString() : out.mid(at + 5).section(QLatin1Char('\n'), 0, 0).trimmed();
        const bool threadLeader = routes[each.route] == Route::threadLeader;
        ASSERT_TRUE(!threadLeader || !pid.isEmpty()) << out.toStdString();
        // A zombie leader has no command line left: its pid names it.
        // clock: the command line looked for in what the run said, no wait
        const QString names = threadLeader ? QStringLiteral("left running: pid %1:").arg(pid)
                                           : QStringLiteral("sleep %1").arg(each.seconds);
        EXPECT_TRUE(said.contains(QStringLiteral("left running")) && said.contains(names)) << said.toStdString();
        EXPECT_NE(each.run->exitCode(), 0) << said.toStdString();
        std::vector<pid_t> left = runningWith(each.seconds);
        if (threadLeader && running(pid_t(pid.toInt())))
            left.push_back(pid_t(pid.toInt()));
        for (pid_t pid : left)
            ::kill(pid, SIGKILL); // this test's own leftovers, ended by pid
        EXPECT_TRUE(left.empty()) << "still running after its run ended";
    }
}

} // namespace

// A fork of a test program that exits runs the statics' destructors, the
// program's guard's among them: only the process that started the guard stops
// it, so what the program itself still runs is neither named nor ended.
TEST(NothingLeftRunningTest, AForkThatExitsLeavesTheProgramsGuardAlone)
{
    QProcess marked;
    // clock: lives through the fork's exit, the state looked at after it
    marked.start(QStringLiteral("sleep"), { QStringLiteral("60") });
    ASSERT_TRUE(marked.waitForStarted(30000));
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child == 0)
        std::exit(0);
    ASSERT_GT(child, 0);
    int status = 0;
    // clock: the fork's exit, which runs every destructor before it ends
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // A guard the fork stopped has done its work before the fork's exit returned.
    EXPECT_TRUE(running(pid_t(marked.processId())));
    marked.kill();
    ASSERT_TRUE(marked.waitForFinished(30000));
}

namespace {

// A link of helpers that end once their program is gone, as the web engine's
// do once the browser's socket closes: each reads descriptor 3 (its maker's
// socket) to its end, then does what its word says: "work" (2.2 s of its
// own processor time, and then a file saying it ended on its own), "exit" (at
// once), or "rest" (sleeps on: left running). The words after its own are
// the links it starts, each on a socket of its own.
int windsDown(int argc, char **argv)
{
    if (argc < 3)
        return 2;
    const std::string word = argv[1];
    const std::string ended = argv[2];
    // The next link is the program's, not this helper's: this helper's own
    // guard would end it when this one ends, before the program's is asked.
    ::unsetenv(("TANDREL_TEST_PROGRAM_" + std::to_string(::getpid())).c_str());
    if (argc > 3) {
        int link[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, link) != 0)
            return 2;
        const pid_t next = ::fork();
        if (next == 0) {
            ::dup2(link[1], 3);
            std::vector<char *> words { argv[0] };
            for (int at = 3; at < argc; ++at)
                words.push_back(argv[at]);
            words.push_back(nullptr);
            // exec: this program again, with the words it was given
            // clock: the next link, ended by its own maker's end, the state the guard and the reaper wait for
            ::execv("/proc/self/exe", words.data());
            ::_exit(127);
        }
        ::close(link[1]);
    }
    char buffer[64];
    // clock: no time-out, the end of the maker's socket is the state waited for
    for (ssize_t got = 1; got != 0 && (got > 0 || errno == EINTR);)
        got = ::read(3, buffer, sizeof buffer);
    if (word == "rest") {
        // clock: sleeps on past its program's end, the leftover to be named
        std::this_thread::sleep_for(std::chrono::seconds(14));
        return 0;
    }
    if (word == "work") {
        timespec start {};
        ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &start);
        const auto spent = [&](const timespec &now) { return (now.tv_sec - start.tv_sec) * 1000 + (now.tv_nsec - start.tv_nsec) / 1000000; };
        // clock: its own processor time, longer than any fixed grace, however slowly a loaded machine hands it out
        for (timespec now = start; spent(now) < 2200; ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now)) { }
        QFile file(QString::fromStdString(ended));
        if (!file.open(QIODevice::WriteOnly))
            return 2;
    }
    return 0;
}
// clock: the links rest or spend their processor time past the program's end, the state the guard and the reaper judge
TANDREL_TEST_HELPER("winds-down", windsDown);

// Run only by the test below: starts the helpers its environment names, on a
// socket this program holds until it ends, marked or not.
TEST(NothingLeftRunningTest, DISABLED_LeavesHelpersThatEndOnTheirOwn)
{
    const QStringList words = qEnvironmentVariable("TANDREL_TEST_WIND").split(QLatin1Char(' '));
    const bool marked = qgetenv("TANDREL_TEST_WIND_MARKED") == "1";
    const std::string ended = qEnvironmentVariable("TANDREL_TEST_WIND_ENDED").toStdString();
    std::vector<std::string> arguments { "/proc/self/exe" };
    for (const QString &word : words) {
        arguments.push_back(word.toStdString());
        arguments.push_back(ended + "." + std::to_string(arguments.size() / 2));
    }
    std::vector<char *> argv;
    for (std::string &argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    std::vector<std::string> entries = leftEnvironment(marked, "winds-down");
    std::vector<char *> envp;
    for (std::string &entry : entries)
        envp.push_back(entry.data());
    envp.push_back(nullptr);
    int link[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, link), 0);
    const pid_t helper = ::fork();
    if (helper == 0) {
        ::dup2(link[1], 3);
        // exec: this program again, with fixed words made above
        // clock: the first link, ended by this program's end, the state the guard and the reaper wait for
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
    ASSERT_GT(helper, 0);
    ::close(link[1]);
    // link[0] stays open until this program ends: its end is what the helpers wait for.
}

} // namespace

// What a test program's helpers end on their own once it is gone (the web
// engine's zygotes end once the browser's socket closes) is no leftover, however
// long it takes to get the processor; what rests there instead is named, marked
// or not, and whether it was the first link or the last.
TEST(NothingLeftRunningTest, WhatEndsOnItsOwnAfterTheProgramIsNoLeftover)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    struct Row
    {
        const char *words;
        bool marked;
        bool leftover;
    };
    const Row rows[] = {
        { "work", true, false },
        { "work", false, false },
        { "exit work", true, false },
        { "exit work", false, false },
        { "rest", true, true },
        { "rest", false, true },
        { "exit rest", true, true },
        { "work rest", false, true },
    };
    std::vector<std::unique_ptr<QProcess>> runs;
    for (const Row &row : rows) {
        auto run = std::make_unique<QProcess>();
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("TANDREL_TEST_WIND"), QString::fromLatin1(row.words));
        environment.insert(QStringLiteral("TANDREL_TEST_WIND_MARKED"), row.marked ? QStringLiteral("1") : QStringLiteral("0"));
        environment.insert(QStringLiteral("TANDREL_TEST_WIND_ENDED"), folder.filePath(QString::number(runs.size())));
        run->setProcessEnvironment(environment);
        // clock: each run ends on its own; its end is the state waited for below
        run->start(QCoreApplication::applicationFilePath(),
            { QStringLiteral("--gtest_filter=NothingLeftRunningTest.DISABLED_LeavesHelpersThatEndOnTheirOwn"),
                QStringLiteral("--gtest_also_run_disabled_tests") });
        runs.push_back(std::move(run));
    }
    for (size_t at = 0; at < runs.size(); ++at) {
        const Row &row = rows[at];
        QProcess &run = *runs[at];
        SCOPED_TRACE(std::string(row.words) + (row.marked ? ", marked" : ", unmarked"));
        ASSERT_TRUE(waitUntil([&] { return run.state() == QProcess::NotRunning; }, 180000));
        const std::string said = run.readAllStandardError().toStdString();
        const QString ended = folder.filePath(QString::number(at));
        const QStringList words = QString::fromLatin1(row.words).split(QLatin1Char(' '));
        for (qsizetype link = 0; link < words.size(); ++link) {
            const QString mine = ended + QLatin1Char('.') + QString::number(link + 1);
            if (words[link] == QLatin1String("work")) {
                EXPECT_TRUE(QFile::exists(mine)) << "link " << link << " did not end on its own: " << said;
            }
            // Named by its own words: a link's command line holds the words of the links after it too.
            const std::string own = ": /proc/self/exe " + words[link].toStdString() + " " + mine.toStdString();
            const auto at = said.find(own);
            const bool named = at != std::string::npos && said.rfind("left running: pid ", at) != std::string::npos
                && (at + own.size() == said.size() || said[at + own.size()] == ' ' || said[at + own.size()] == '\n');
            EXPECT_EQ(named, words[link] == QLatin1String("rest")) << "link " << link << ": " << said;
        }
        EXPECT_EQ(run.exitCode() != 0, row.leftover) << said;
        EXPECT_EQ(said.find("left running") != std::string::npos, row.leftover) << said;
        std::vector<pid_t> left = runningWith(ended + QStringLiteral(".1"));
        for (pid_t pid : runningWith(ended + QStringLiteral(".2")))
            left.push_back(pid);
        for (pid_t pid : left)
            ::kill(pid, SIGKILL); // this test's own leftovers, ended by pid
        EXPECT_TRUE(left.empty()) << "still running after its run ended";
    }
}
