#include "Bridge/BridgeLaunch.h"
#include "Bridge/ClaudeCLIBridge.h"
#include "Bridge/CodexCLIBridge.h"
#include "Bridge/GeminiCLIBridge.h"
#include "Core/RecordFile.h"
#include "Library/Project.h"
#include "Library/ProjectStore.h"
#include "Library/Session.h"
#include "Support/Capture/WaitUntil.h"
#include "Support/ProcessEnd.h"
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

#include <functional>

#include <sys/stat.h>

namespace {

// Records what the launcher was asked to show instead of opening a window.
class RecordingPresenter : public TerminalPresenter
{
public:
    void present(
        const QString &scriptPath, const QString &title, const std::optional<QString> &subtitle) override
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
        const QByteArray recorder
            = "#!/bin/bash\ni=0\nfor a in \"$@\"; do printf '%s' \"$a\" > \"ran-$(basename "
              "\"$0\")-$i.txt\"; i=$((i+1)); done\n";
        writeFile(tools.filePath("bin/claude"), recorder, true);
        writeFile(tools.filePath("bin/python3"), recorder, true);
        writeFile(tools.filePath("bin/codex"), recorder, true);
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
        if (!tandrel::test::endsWithin(bash, 20000))
            tandrel::test::endProcess(bash);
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

    // A review session with one narrated click, in a folder and under a name
    // that would run commands if pasted into a script raw.
    Session hostileReviewSession()
    {
        Session session = hostileSession();
        session.kind = SessionKind::feedback;
        writeFile(session.folder + "/events.jsonl",
            "{\"kind\":\"start\",\"ts\":100}\n"
            "{\"app\":\"Notes\",\"kind\":\"click\",\"ts\":104,\"x\":10,\"y\":20}\n");
        writeFile(session.folder + "/narration/segments.json",
            "[{\"clickTimestamp\":104,\"index\":1,\"relativeTime\":4,\"text\":\"Make it $(touch pwned) "
            "blue\"}]");
        return session;
    }
};

} // namespace

TEST_F(CLIBridgeTest, SessionInterviewHandsTheFirstTurnToClaude)
{
    Session session = hostileSession();
    ClaudeCLIBridge::openInterview(session);
    ASSERT_TRUE(tandrel::test::waitUntil([&] { return (presenter.launches.size()) == (size_t(1)); }, 5000));
    const auto launch = presenter.launches[0];
    EXPECT_EQ(launch.title, "Claude Interview");
    EXPECT_EQ(launch.subtitle, *session.name);
    EXPECT_EQ(launch.script, session.folder + "/start-interview.command");
    struct stat info
    {
    };
    ASSERT_EQ(::stat(launch.script.toUtf8().constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0700u); // runs, and only for its owner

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

// An interview for a session whose folder is a link out of the library: no
// prompt or launch script lands at the link's target, and nothing is run.
TEST_F(CLIBridgeTest, ALinkedSessionFolderGetsNoScriptAndNoLaunch)
{
    QTemporaryDir elsewhere;
    writeFile(elsewhere.filePath("process.md"), "# Process\n");
    Session session = Session::makeNew(SessionKind::workflow);
    ASSERT_TRUE(QDir(session.folder).removeRecursively());
    ASSERT_TRUE(QFile::link(elsewhere.path(), session.folder));

    ClaudeCLIBridge::openInterview(session);
    QTest::qWait(200); // clock: a quiet while shows that no launch comes later
    EXPECT_TRUE(presenter.launches.empty());
    EXPECT_EQ(QDir(elsewhere.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
        QStringList { "process.md" });
}

TEST_F(CLIBridgeTest, MissingToolStopsWithItsMessage)
{
    Session session = hostileSession();
    ClaudeCLIBridge::openInterview(session);
    ASSERT_TRUE(tandrel::test::waitUntil([&] { return (presenter.launches.size()) == (size_t(1)); }, 5000));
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
    ASSERT_TRUE(tandrel::test::waitUntil([&] { return (presenter.launches.size()) == (size_t(1)); }, 5000));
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
    ASSERT_TRUE(tandrel::test::waitUntil([&] { return (presenter.launches.size()) == (size_t(1)); }, 5000));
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

TEST_F(CLIBridgeTest, ReviewBriefSessionsHandRequestToEachTool)
{
    struct Case
    {
        std::function<void(const Session &)> open;
        const char *title;
        const char *script;
        const char *recorder;
        qsizetype firstTurnArgument;
        const char *promptStart;
    };
    const Case cases[] = {
        { ClaudeCLIBridge::openFeedbackRequest, "Claude Review Brief Session",
            "start-feedback-claude.command", "claude", 0, "# Tandrel feedback request\n" },
        { CodexCLIBridge::openFeedbackRequest, "Codex Review Brief Session", "start-feedback-codex.command",
            "codex", 0, "# Tandrel feedback request for Codex\n" },
        { GeminiCLIBridge::openFeedbackRequest, "Gemini Review Brief Session",
            "start-feedback-gemini.command", "python3", 1, "# Tandrel Gemini Feedback Request\n" },
    };
    for (const Case &c : cases) {
        Session session = hostileReviewSession();
        presenter.launches.clear();
        c.open(session);
        ASSERT_TRUE(tandrel::test::waitUntil([&] { return (presenter.launches.size()) == (size_t(1)); }, 5000));
        EXPECT_EQ(presenter.launches[0].title, c.title);
        EXPECT_EQ(presenter.launches[0].subtitle, *session.name);
        EXPECT_EQ(presenter.launches[0].script, session.folder + "/" + c.script);
        // The documents are rebuilt first.
        const QByteArray request = readAll(session.folder + "/request.md");
        ASSERT_TRUE(request.startsWith("# UI Change Request - Demo $(touch pwned)")) << c.title;
        EXPECT_TRUE(QFile::exists(session.folder + "/context.json"));

        const ScriptRun run = runScript(presenter.launches[0].script);
        EXPECT_EQ(run.exitCode, 0) << c.title << run.output.constData();
        const QByteArray firstTurn = readAll(
            session.folder + QStringLiteral("/ran-%1-%2.txt").arg(c.recorder).arg(c.firstTurnArgument));
        EXPECT_TRUE(firstTurn.startsWith(c.promptStart)) << c.title << firstTurn.left(100).constData();
        EXPECT_TRUE(firstTurn.endsWith(
            "\n--- begin request.md ---\n" + request.chopped(1) + "\n--- end request.md ---"))
            << c.title;
        EXPECT_FALSE(QFile::exists(session.folder + "/pwned")) << c.title;
        EXPECT_FALSE(QFile::exists("pwned"));
        if (QByteArray(c.recorder) == "python3")
            EXPECT_EQ(readAll(session.folder + "/ran-python3-0.txt"),
                tools.filePath("cache/Tandrel/bridge/gemini_bridge.py").toUtf8());
        else
            EXPECT_TRUE(run.output.contains("Feedback request window closed.")) << c.title;
    }
}

TEST_F(CLIBridgeTest, MissingCodexStopsWithItsMessage)
{
    Session session = hostileReviewSession();
    CodexCLIBridge::openFeedbackRequest(session);
    ASSERT_TRUE(tandrel::test::waitUntil([&] { return (presenter.launches.size()) == (size_t(1)); }, 5000));
    QFile::remove(tools.filePath("bin/codex"));
    const ScriptRun run = runScript(presenter.launches[0].script);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(
        run.output.contains("codex CLI not found on PATH. Install or configure Codex CLI, then retry."));
}

TEST(BridgeLaunchText, HereDocumentDelimiterNeverOccursInItsText)
{
    EXPECT_EQ(BridgeLaunch::hereDocument("a\nb", "BANNER"), "cat <<'BANNER'\na\nb\nBANNER");
    EXPECT_EQ(BridgeLaunch::hereDocument("x\nBANNER\nBANNER_1", "BANNER"),
        "cat <<'BANNER_2'\nx\nBANNER\nBANNER_1\nBANNER_2");
    EXPECT_EQ(BridgeLaunch::label(std::optional<QString>(""), "id-1"), "id-1");
    EXPECT_EQ(BridgeLaunch::label(std::optional<QString>(), "id-1"), "id-1");
    EXPECT_EQ(BridgeLaunch::label(std::optional<QString>("Name"), "id-1"), "Name");
}
