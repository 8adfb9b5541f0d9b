#include "Skills/ShellCommand.h"
#include "Core/CancelToken.h"
#include "Core/TandrelError.h"
#include "Core/WorkCancelled.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>
#include <future>

namespace {

struct Failure
{
    int code = 0;
    QString description;
};

std::optional<Failure> failureOf(
    const QStringList &arguments, std::chrono::milliseconds timeout = ShellCommand::defaultTimeout)
{
    try {
        ShellCommand::run(arguments, std::nullopt, false, timeout);
    } catch (const DomainError &error) {
        EXPECT_EQ(error.domain(), "TandrelShellCommand");
        return Failure { error.code(), error.description() };
    }
    return std::nullopt;
}

} // namespace

TEST(ShellCommand, ResultsTable)
{
    const struct
    {
        QStringList arguments;
        bool allowNonZero;
        ShellCommandResult expected;
    } cases[] = {
        { { "true" }, false, { 0, "", "" } },
        { { "sh", "-c", "echo out; echo err >&2; exit 1" }, true, { 1, "out\n", "err\n" } },
        { { "printf", "%s\\n", "a b", "\"q\" 'x'", "$HOME", ";|&", "*" }, false,
            { 0, "a b\n\"q\" 'x'\n$HOME\n;|&\n*\n", "" } },
        // Not UTF-8: that stream reads empty.
        { { "printf", "\\377ok" }, false, { 0, "", "" } },
        // Nothing to read on stdin, and no prompts from git or gh.
        { { "sh", "-c", "read x; echo \"got:$x:$GIT_TERMINAL_PROMPT:$GH_PROMPT_DISABLED\"" }, false,
            { 0, "got::0:1\n", "" } },
    };
    // Run from a worker thread, as the store's callers do.
    for (const auto &c : cases)
        EXPECT_EQ(std::async(std::launch::async,
                      [&] { return ShellCommand::run(c.arguments, std::nullopt, c.allowNonZero); })
                      .get(),
            c.expected)
            << c.arguments.join(' ').toStdString();
    // A session leader without a controlling terminal (field 7, tty_nr, is 0).
    EXPECT_EQ(
        ShellCommand::run({ "awk", "{print ($1 == $6) \" \" $7}", "/proc/self/stat" }, std::nullopt, false)
            .standardOutput,
        "1 0\n");

    QTemporaryDir dir;
    EXPECT_EQ(ShellCommand::run({ "pwd" }, dir.path(), false).standardOutput, dir.path() + "\n");
}

TEST(ShellCommand, FailuresCarryWhatTheProgramPrinted)
{
    const struct
    {
        QStringList arguments;
        int code;
        QString description;
    } cases[] = {
        { { "sh", "-c", "echo 'fatal: repository not found' >&2; echo noise; exit 128" }, 128,
            "fatal: repository not found\n" },
        { { "sh", "-c", "echo only-out; exit 3" }, 3, "only-out\n" },
        { { "sh", "-c", "printf '\\377' >&2; echo fallback; exit 2" }, 2, "fallback\n" },
        { { "sh", "-c", "exit 5" }, 5, "" },
    };
    for (const auto &c : cases) {
        const auto failure = failureOf(c.arguments);
        ASSERT_TRUE(failure) << c.arguments.join(' ').toStdString();
        EXPECT_EQ(failure->code, c.code);
        EXPECT_EQ(failure->description, c.description);
    }
    const auto missing = failureOf({ "tandrel-no-such-program-here" });
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->code, 127);
    EXPECT_TRUE(missing->description.contains("tandrel-no-such-program-here"))
        << missing->description.toStdString();
}

TEST(ShellCommand, BothStreamsAreDrainedAndCapped)
{
    const auto result = ShellCommand::run({ "sh", "-c",
                                              "head -c 3000000 /dev/zero | tr '\\0' a; "
                                              "head -c 3000000 /dev/zero | tr '\\0' b >&2; echo done >&2" },
        std::nullopt, false);
    EXPECT_EQ(result.standardOutput, QString(ShellCommand::streamLimitBytes, 'a'));
    EXPECT_EQ(result.standardError, QString(ShellCommand::streamLimitBytes, 'b'));
}

TEST(ShellCommand, ATimeOutStopsTheWholeProcessGroup)
{
    QTemporaryDir dir;
    const QString pidFile = dir.filePath("pid");
    QElapsedTimer clock;
    clock.start();
    // clock: a command that outlives its time-out; the time-out is the behaviour under test
    const auto failure = failureOf(
        { "sh", "-c", "sleep 60 & echo $! > \"$0\"; wait", pidFile }, std::chrono::milliseconds(500));
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->code, 124);
    EXPECT_TRUE(failure->description.startsWith("sh did not finish in time (0.5 s)"))
        << failure->description.toStdString();
    EXPECT_LT(clock.elapsed(), 10'000);

    QFile file(pidFile);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const pid_t sleeper = file.readAll().trimmed().toInt();
    ASSERT_GT(sleeper, 0);
    // The orphaned sleep was killed with its group (a zombie until reaped counts as gone).
    bool gone = false;
    for (int i = 0; i < 100 && !gone; ++i) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(sleeper));
        gone = !stat.open(QIODevice::ReadOnly) || stat.readAll().contains(") Z ");
        if (!gone)
            QThread::msleep(20); // clock: between looks at /proc, bounded by the count
    }
    EXPECT_TRUE(gone);
}

TEST(ShellCommand, SilenceEndsARunThatPrintsNothingNew)
{
    const struct
    {
        const char *script;
        bool stalls;
    } cases[] = {
        // Says one thing, then nothing: stopped.
        // clock: silence for longer than the limit is the behaviour under test
        { "echo 'Cloning into x...' >&2; sleep 30", true },
        // clock: silence for longer than the limit is the behaviour under test
        { "sleep 30", true },
        // Keeps talking, on either stream, for longer than the limit: left alone.
        // clock: talk spread over more than the limit is the behaviour under test
        { "for i in 1 2 3 4 5 6 7 8; do printf 'Receiving objects: %s0%%\\r' $i >&2; sleep 0.2; done",
            false },
        // clock: talk spread over more than the limit is the behaviour under test
        { "for i in 1 2 3 4 5 6 7 8; do echo $i; sleep 0.2; done", false },
    };
    for (const auto &c : cases) {
        ShellCommand::Limits limits;
        limits.silenceLimit = std::chrono::milliseconds(700);
        QElapsedTimer clock;
        clock.start();
        std::optional<Failure> failure;
        try {
            // shell: the scripts of the table above, fixed text
            ShellCommand::run({ "sh", "-c", "eval \"$1\"", "sh", c.script }, std::nullopt, false, limits);
        } catch (const DomainError &error) {
            failure = Failure { error.code(), error.description() };
        }
        EXPECT_EQ(failure.has_value(), c.stalls) << c.script;
        if (failure) {
            EXPECT_EQ(failure->code, 124);
            EXPECT_EQ(failure->description, "The server stopped answering.");
            EXPECT_LT(clock.elapsed(), 10'000) << c.script;
        }
    }
}

TEST(ShellCommand, CancellingTheJobKillsTheProcessGroupAtOnce)
{
    QTemporaryDir dir;
    const QString pidFile = dir.filePath("pid");
    const CancelToken token;
    QElapsedTimer clock;
    auto run = std::async(std::launch::async, [&] {
        const CancelToken::Scope scope(token);
        try {
            // clock: a command that runs until it is cancelled, the behaviour under test
            ShellCommand::run(
                { "sh", "-c", "sleep 60 & echo $! > \"$0\"; wait", pidFile }, std::nullopt, false);
        } catch (const WorkCancelled &) {
            return true;
        }
        return false;
    });
    // Cancelled once the child is surely running.
    for (int i = 0; i < 250 && !QFile::exists(pidFile); ++i)
        QThread::msleep(20); // clock: between looks for the file, bounded by the count
    ASSERT_TRUE(QFile::exists(pidFile));
    clock.start();
    token.cancel();
    // clock: waits for the other side's signal, a state, up to any deadline given
    ASSERT_EQ(run.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    EXPECT_TRUE(run.get());
    EXPECT_LT(clock.elapsed(), 5'000);

    QFile file(pidFile);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const pid_t sleeper = file.readAll().trimmed().toInt();
    ASSERT_GT(sleeper, 0);
    bool gone = false;
    for (int i = 0; i < 100 && !gone; ++i) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(sleeper));
        gone = !stat.open(QIODevice::ReadOnly) || stat.readAll().contains(") Z ");
        if (!gone)
            QThread::msleep(20); // clock: between looks at /proc, bounded by the count
    }
    EXPECT_TRUE(gone);

    // A job cancelled before its command starts runs nothing.
    const QString marker = dir.filePath("ran");
    const CancelToken::Scope scope(token);
    EXPECT_THROW(ShellCommand::run({ "touch", marker }, std::nullopt, false), WorkCancelled);
    EXPECT_FALSE(QFile::exists(marker));
}
