#include "Terminal/TerminalLauncher.h"
#include "Terminal/EmbeddedScriptCommand.h"
#include "Terminal/TerminalRunState.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <pwd.h>
#include <unistd.h>

namespace {

QProcessEnvironment environmentWith(std::initializer_list<std::pair<const char *, const char *>> values)
{
    QProcessEnvironment environment;
    for (const auto &[name, value] : values)
        environment.insert(QString::fromLatin1(name), QString::fromLatin1(value));
    return environment;
}

void writeExecutable(const QString &path, const QByteArray &text)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
    file.close();
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

} // namespace

TEST(EmbeddedScriptCommand, LoginShellRunsBashOnTheQuotedScript)
{
    const auto command = EmbeddedScriptCommand::forScript(
        "/home/o'brien/s.command",
        // clock: an environment only read for the command's words; nothing is started with it
        environmentWith({ { "SHELL", "/usr/bin/fish" }, { "TERM", "dumb" }, { "TANDREL_EMBEDDED", "0" },
                          { "LANG", "de_DE.UTF-8" } }));
    EXPECT_EQ(command.program, "/usr/bin/fish");
    EXPECT_EQ(command.arguments, (QStringList { "-l", "-c", R"(exec /bin/bash "$TANDREL_EMBEDDED_SCRIPT")" }));
    EXPECT_TRUE(command.environment.contains("TANDREL_EMBEDDED_SCRIPT=/home/o'brien/s.command"));
    EXPECT_TRUE(command.environment.contains("TERM=xterm-256color"));
    EXPECT_TRUE(command.environment.contains("COLORTERM=truecolor"));
    EXPECT_TRUE(command.environment.contains("TANDREL_EMBEDDED=1"));
    EXPECT_TRUE(command.environment.contains("LANG=de_DE.UTF-8"));
    EXPECT_FALSE(command.environment.contains("TERM=dumb"));
    const auto withoutLang = EmbeddedScriptCommand::forScript("/s", environmentWith({ { "SHELL", "/bin/sh" } }));
    EXPECT_TRUE(withoutLang.environment.contains("LANG=en_US.UTF-8"));
}

TEST(EmbeddedScriptCommand, WithoutShellTheAccountsShellIsUsed)
{
    const passwd *entry = ::getpwuid(::getuid());
    ASSERT_NE(entry, nullptr);
    const QString accountShell = QString::fromLocal8Bit(entry->pw_shell);
    EXPECT_EQ(EmbeddedScriptCommand::loginShell(environmentWith({})), accountShell);
    // clock: an environment only read for the shell's name; nothing is started with it
    EXPECT_EQ(EmbeddedScriptCommand::loginShell(environmentWith({ { "SHELL", "" } })), accountShell);
}

TEST(TerminalRunState, BadgeTexts)
{
    EXPECT_EQ(TerminalRunState::idle().badge().text, "Running");
    EXPECT_EQ(TerminalRunState::running().badge().text, "Running");
    EXPECT_EQ(TerminalRunState::exited(0).badge().text, QString::fromUtf8("Finished \u2014 switch back to Tandrel"));
    EXPECT_EQ(TerminalRunState::exited(2).badge().text, "Ended (exit 2)");
    EXPECT_EQ(TerminalRunState::exited(std::nullopt).badge().text, "Ended (exit ?)");
    EXPECT_EQ(TerminalRunState::exited(2).badge().tone, TerminalRunState::BadgeTone::failed);
}

TEST(TerminalLauncher, WithTheEmbeddedTerminalOffTheUsersTerminalRunsTheScript)
{
    QTemporaryDir dir;
    const QByteArray previousPath = qgetenv("PATH");
    const QByteArray previousConfig = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", dir.filePath("config").toUtf8());
    QCoreApplication::setOrganizationName("Tandrel");
    QCoreApplication::setApplicationName("Tandrel");
    QDir().mkpath(dir.filePath("bin"));
    writeExecutable(dir.filePath("bin/x-terminal-emulator"),
                    // Written aside and moved, so the test never reads half a file.
                    "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"" + dir.filePath("args.tmp").toUtf8() + "\"\nmv \""
                        + dir.filePath("args.tmp").toUtf8() + "\" \"" + dir.filePath("args.txt").toUtf8() + "\"\n");
    qputenv("PATH", dir.filePath("bin").toUtf8() + ":" + previousPath);

    EXPECT_TRUE(TerminalLauncher::useEmbedded());
    QSettings().setValue(TerminalLauncher::useEmbeddedTerminalKey, false);
    EXPECT_FALSE(TerminalLauncher::useEmbedded());
    TerminalLauncher::launch(dir.filePath("start-interview.command"), "Claude Interview", std::nullopt);
    QElapsedTimer timer;
    timer.start();
    while (!QFile::exists(dir.filePath("args.txt")) && timer.elapsed() < 30000)
        QThread::msleep(20); // clock: between looks for the file, under the deadline
    QFile args(dir.filePath("args.txt"));
    ASSERT_TRUE(args.open(QIODevice::ReadOnly));
    EXPECT_EQ(args.readAll(), "-e\n/bin/bash\n" + dir.filePath("start-interview.command").toUtf8() + "\n");

    QSettings().remove(TerminalLauncher::useEmbeddedTerminalKey);
    qputenv("PATH", previousPath);
    qputenv("XDG_CONFIG_HOME", previousConfig);
}
