#include "Bridge/BridgeLaunch.h"
#include "Bridge/ClaudeCLIBridge.h"
#include "Bridge/GeminiCLIBridge.h"
#include "Session/Project.h"
#include "Session/ProjectStore.h"
#include "Session/RecordFile.h"
#include "Session/Session.h"
#include "Support/TempLibrary.h"
#include "Terminal/TerminalLauncher.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

// Records what the launcher was asked to show instead of opening a window.
class RecordingPresenter : public TerminalPresenter
{
public:
    void present(const QString &scriptPath, const QString &title, const std::optional<QString> &subtitle) override
    {
        launches.push_back({ scriptPath, title, subtitle.value_or(QString()) });
    }
    struct Launch
    {
        QString script, title, subtitle;
    };
    std::vector<Launch> launches;
};

void writeFile(const QString &path, const QByteArray &text, bool executable = false)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
    file.close();
    if (executable)
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

struct ScriptRun
{
    int exitCode;
    QByteArray output;
};

class CLIBridgeTest : public ::testing::Test
{
protected:
    tandrel::test::TempLibrary library;
    QTemporaryDir tools;
    RecordingPresenter presenter;
    QByteArray previousPath = qgetenv("PATH");
    QByteArray previousCache = qgetenv("XDG_CACHE_HOME");

    void SetUp() override
    {
        TerminalLauncher::setEmbeddedPresenter(&presenter);
        qputenv("XDG_CACHE_HOME", tools.filePath("cache").toUtf8());
        // Fake tools write their argument vector, one argument a file, to the folder they ran in.
        const QByteArray recorder = "#!/bin/bash\ni=0\nfor a in \"$@\"; do printf '%s' \"$a\" > \"ran-$(basename "
                                    "\"$0\")-$i.txt\"; i=$((i+1)); done\n";
        writeFile(tools.filePath("bin/claude"), recorder, true);
        writeFile(tools.filePath("bin/python3"), recorder, true);
    }
    void TearDown() override
    {
        TerminalLauncher::setEmbeddedPresenter(nullptr);
        qputenv("PATH", previousPath);
        qputenv("XDG_CACHE_HOME", previousCache);
    }

    ScriptRun runScript(const QString &script, bool withTools = true)
    {
        QProcess bash;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("TANDREL_EMBEDDED", "1");
        environment.insert("TERM", "xterm-256color");
        environment.insert("PATH", (withTools ? tools.filePath("bin") + ":" : QString()) + "/usr/bin:/bin");
        bash.setProcessEnvironment(environment);
        bash.setProcessChannelMode(QProcess::MergedChannels);
        bash.start("/bin/bash", { script });
        bash.closeWriteChannel();
        bash.waitForFinished(20000);
        return { bash.exitCode(), bash.readAll() };
    }

    Session hostileSession()
    {
        Session session = Session::makeNew(SessionKind::workflow);
        // A folder and a name that would run commands or cut the banner if pasted into the script raw.
        const QString folder = library.tempPath() + "/it's $(touch pwned) \"x\"";
        QDir().mkpath(folder);
        session.folder = folder;
        session.name = "Demo $(touch pwned)\nBANNER\n`id`";
        writeFile(folder + "/process.md", "# Process\n1. Open the app\n");
        return session;
    }
};

} // namespace

TEST_F(CLIBridgeTest, SessionInterviewHandsTheFirstTurnToClaude)
{
    Session session = hostileSession();
    ClaudeCLIBridge::openInterview(session);
    QTRY_COMPARE_WITH_TIMEOUT(presenter.launches.size(), size_t(1), 5000);
    const auto launch = presenter.launches[0];
    EXPECT_EQ(launch.title, "Claude Interview");
    EXPECT_EQ(launch.subtitle, *session.name);
    EXPECT_EQ(launch.script, session.folder + "/start-interview.command");
    struct stat info {};
    ASSERT_EQ(::stat(launch.script.toUtf8().constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0755u);

    const ScriptRun run = runScript(launch.script);
    EXPECT_EQ(run.exitCode, 0) << run.output.constData();
    const QByteArray firstTurn = readAll(session.folder + "/ran-claude-0.txt");
    EXPECT_TRUE(firstTurn.startsWith("# Tandrel interview\n")) << firstTurn.left(200).constData();
    EXPECT_TRUE(firstTurn.endsWith("install it.\"\n--- begin process.md ---\n# Process\n1. Open the app\n"
                                   "--- end process.md ---"));
    EXPECT_FALSE(QFile::exists(session.folder + "/pwned"));
    EXPECT_FALSE(QFile::exists("pwned"));
    EXPECT_TRUE(run.output.contains("Interview window closed."));
}

TEST_F(CLIBridgeTest, MissingToolStopsWithItsMessage)
{
    Session session = hostileSession();
    ClaudeCLIBridge::openInterview(session);
    QTRY_COMPARE_WITH_TIMEOUT(presenter.launches.size(), size_t(1), 5000);
    const ScriptRun run = runScript(presenter.launches[0].script, false);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.output.contains("claude CLI not found on PATH. Install it from"));
    EXPECT_FALSE(QFile::exists(session.folder + "/ran-claude-0.txt"));
}

TEST_F(CLIBridgeTest, ProjectInterviewWritesProjectDocumentAndOutFolder)
{
    Project project = ProjectStore::createProject(QStringLiteral("Quarterly close"));
    project.name = QString(); // an empty name shows the id
    ProjectStore::save(project);
    ClaudeCLIBridge::openProjectInterview(project, {});
    QTRY_COMPARE_WITH_TIMEOUT(presenter.launches.size(), size_t(1), 5000);
    const QString folder = ProjectStore::folderFor(project.id);
    EXPECT_EQ(presenter.launches[0].subtitle, project.id);
    EXPECT_TRUE(QFileInfo(folder + "/out").isDir());
    EXPECT_TRUE(QFile::exists(folder + "/project.md"));
    const QByteArray script = readAll(folder + "/start-project-interview.command");
    EXPECT_TRUE(script.contains(("\u2502  Project: " + project.id).toUtf8()));
    const ScriptRun run = runScript(folder + "/start-project-interview.command");
    EXPECT_EQ(run.exitCode, 0) << run.output.constData();
    EXPECT_TRUE(readAll(folder + "/ran-claude-0.txt").contains("--- begin project.md ---"));
}

TEST_F(CLIBridgeTest, GeminiRunsOnlyTheShippedBridgeScript)
{
    Session session = hostileSession();
    // A bridge script planted where the old fallback looked must never run.
    writeFile(session.folder + "/scripts/gemini_bridge.py", "print('planted')\n");
    GeminiCLIBridge::openInterview(session);
    QTRY_COMPARE_WITH_TIMEOUT(presenter.launches.size(), size_t(1), 5000);
    EXPECT_EQ(presenter.launches[0].title, "Gemini Interview");
    const ScriptRun run = runScript(presenter.launches[0].script);
    EXPECT_EQ(run.exitCode, 0) << run.output.constData();
    const QString shipped = tools.filePath("cache/Tandrel/bridge/gemini_bridge.py");
    EXPECT_EQ(readAll(session.folder + "/ran-python3-0.txt"), shipped.toUtf8());
    EXPECT_TRUE(readAll(shipped).contains("Tandrel's Gemini bridge"));
    EXPECT_TRUE(readAll(session.folder + "/ran-python3-1.txt").startsWith("# Tandrel Gemini Interview"));

    QFile::remove(shipped);
    const ScriptRun missing = runScript(presenter.launches[0].script);
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_TRUE(missing.output.contains("Tandrel's Gemini bridge script is missing"));
}

TEST(BridgeLaunchText, HereDocumentDelimiterNeverOccursInItsText)
{
    EXPECT_EQ(BridgeLaunch::hereDocument("a\nb", "BANNER"), "cat <<'BANNER'\na\nb\nBANNER");
    EXPECT_EQ(BridgeLaunch::hereDocument("x\nBANNER\nBANNER_1", "BANNER"), "cat <<'BANNER_2'\nx\nBANNER\nBANNER_1\nBANNER_2");
    EXPECT_EQ(BridgeLaunch::label(std::optional<QString>(""), "id-1"), "id-1");
    EXPECT_EQ(BridgeLaunch::label(std::optional<QString>(), "id-1"), "id-1");
    EXPECT_EQ(BridgeLaunch::label(std::optional<QString>("Name"), "id-1"), "Name");
}
