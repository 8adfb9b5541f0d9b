#include "Documents/BriefSynthesizer.h"
#include "Documents/FeedbackDocBuilder.h"

#include "DocumentTestSupport.h"
#include "ReviewFixtureSupport.h"
#include "Support/TempLibrary.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <atomic>
#include <csignal>

using namespace tandrel::test;

namespace {

const char *answerJSON
    = R"({"source":"llm","sessionType":"revision-feedback","items":[{"id":"CR-1","tag":"change",)"
      R"("confidence":"high","text":"Make the total bold","stepIndex":2,"timecode":"00:12",)"
      R"("binding":{"pinIndex":1,"selector":"#order-total","relevantStyles":["font-weight: 400"]}}]})";

// A `claude` that records what it got and answers as FAKE_CLAUDE_MODE says.
const QByteArray fakeClaude = R"(#!/bin/bash
log="$FAKE_CLAUDE_LOG"
printf '%s\n' "$@" > "$log/args.txt"
readlink /proc/$$/fd/0 > "$log/stdin-path.txt"
stat -L -c %a /proc/$$/fd/0 > "$log/stdin-mode.txt"
cat > "$log/stdin.txt"
case "$FAKE_CLAUDE_MODE" in
  success) printf '%s' "$FAKE_CLAUDE_ANSWER" ;;
  prose) printf 'Here is the brief you asked for.\n%s\nLet me know if anything is unclear.\n' "$FAKE_CLAUDE_ANSWER" ;;
  noisy) head -c 2000000 /dev/zero | tr '\0' 'x' >&2; printf '%s' "$FAKE_CLAUDE_ANSWER" ;;
  slow) sleep 2; printf '%s' "$FAKE_CLAUDE_ANSWER" ;;
  empty) printf '{"source":"llm","sessionType":"revision-feedback","items":[]}' ;;
  failure) echo "model unavailable" >&2; exit 3 ;;
  hang)
    sleep 1000 &
    echo $! > "$log/child.pid"
    trap '' TERM
    while true; do sleep 0.2; done ;;
esac
)";

bool processAlive(pid_t pid)
{
    return ::kill(pid, 0) == 0;
}

class BriefSynthesizerTest : public ::testing::Test
{
protected:
    TempLibrary library;
    QTemporaryDir tools;
    QTemporaryDir home;
    QTemporaryDir log;
    Session session;
    QMap<QByteArray, std::optional<QByteArray>> saved;

    void setEnv(const char *name, const QByteArray &value)
    {
        if (!saved.contains(name))
            saved.insert(name, qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt);
        qputenv(name, value);
    }
    void unsetEnv(const char *name)
    {
        if (!saved.contains(name))
            saved.insert(name, qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt);
        qunsetenv(name);
    }

    void SetUp() override
    {
        useUtcAndCLocale();
        QDir().mkpath(tools.filePath("bin"));
        writeExecutable(tools.filePath("bin/claude"), fakeClaude);
        // The login shell resets PATH from /etc/profile; the user's profile puts claude back.
        QFile profile(home.filePath(".profile"));
        ASSERT_TRUE(profile.open(QIODevice::WriteOnly));
        profile.write("PATH=\"" + tools.filePath("bin").toUtf8() + ":$PATH\"\nexport PATH\n");
        profile.close();
        setEnv("HOME", home.path().toUtf8());
        setEnv("SHELL", "/bin/bash");
        setEnv("FAKE_CLAUDE_LOG", log.path().toUtf8());
        setEnv("FAKE_CLAUDE_ANSWER", answerJSON);
        setEnv("FAKE_CLAUDE_MODE", "success");
        session = copyReviewFixture(
            QStringLiteral("ReviewWebSession"), QStringLiteral("20250301-140500-7c3e9d21"));
        FeedbackDocBuilder::build(session, std::nullopt);
    }
    void TearDown() override
    {
        for (auto it = saved.begin(); it != saved.end(); ++it) {
            if (it.value())
                qputenv(it.key().constData(), *it.value());
            else
                qunsetenv(it.key().constData());
        }
    }

    static void writeExecutable(const QString &path, const QByteArray &text)
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
        file.close();
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    QString logged(const char *name) const
    {
        return QString::fromUtf8(fileBytes(log.filePath(name))).trimmed();
    }

    static BriefSynthesizer::Config config(double timeout = 60)
    {
        return { QStringLiteral("sonnet"), timeout };
    }
};

} // namespace

TEST_F(BriefSynthesizerTest, AnswersDecodeIntoABrief)
{
    struct Case
    {
        const char *mode;
        bool brief;
    };
    for (const Case &c : { Case { "success", true }, Case { "prose", true }, Case { "noisy", true },
             Case { "slow", true }, Case { "empty", false }, Case { "failure", false } }) {
        setEnv("FAKE_CLAUDE_MODE", c.mode);
        QFile::remove(log.filePath("stdin-path.txt"));
        const auto brief = BriefSynthesizer::synthesize(session, config());
        EXPECT_EQ(brief.has_value(), c.brief) << c.mode;
        if (brief) {
            EXPECT_EQ(brief->source, FeedbackBrief::Source::llm);
            EXPECT_EQ(brief->items.value(0).binding.value().selector, QStringLiteral("#order-total"));
        }
        // The prompt: the fixed instruction, then context.json as it stands, through a 0600 file
        // that is gone once the pass returns.
        const QString promptPath = logged("stdin-path.txt");
        ASSERT_FALSE(promptPath.isEmpty()) << c.mode;
        EXPECT_TRUE(QFileInfo(promptPath).fileName().startsWith("tandrel-brief-20250301-140500-7c3e9d21-"));
        EXPECT_FALSE(QFileInfo::exists(promptPath)) << c.mode;
        EXPECT_EQ(logged("stdin-mode.txt"), QStringLiteral("600"));
        const QByteArray prompt = fileBytes(log.filePath("stdin.txt"));
        EXPECT_TRUE(prompt.startsWith("You are synthesizing a design-review BRIEF"));
        EXPECT_TRUE(prompt.endsWith("\ncontext.json:\n" + fileBytes(session.filePath("context.json"))));
    }
    QStringList arguments = QString::fromUtf8(fileBytes(log.filePath("args.txt"))).split('\n');
    arguments.removeLast();
    EXPECT_EQ(arguments,
        (QStringList { "-p", "--model", "sonnet", "--strict-mcp-config", "--mcp-config",
            "{\"mcpServers\":{}}", "--setting-sources", "", "--allowedTools", "" }));
}

TEST_F(BriefSynthesizerTest, DecodingTakesTheOuterBraces)
{
    EXPECT_TRUE(BriefSynthesizer::decodeBrief(QStringLiteral("Sure:\n```json\n") + answerJSON + "\n```"));
    EXPECT_FALSE(BriefSynthesizer::decodeBrief(QStringLiteral("{ before ") + answerJSON));
    EXPECT_FALSE(BriefSynthesizer::decodeBrief(QStringLiteral("no json here")));
    EXPECT_FALSE(BriefSynthesizer::decodeBrief(QString::fromLatin1(answerJSON) + " and {a set}"));
}

// A tool that ignores SIGTERM and leaves a child behind is ended with its
// whole process group; the pass returns no brief and leaves no prompt file.
TEST_F(BriefSynthesizerTest, NeverEndingToolIsKilledWithItsGroup)
{
    setEnv("FAKE_CLAUDE_MODE", "hang");
    QElapsedTimer elapsed;
    elapsed.start();
    EXPECT_FALSE(BriefSynthesizer::synthesize(session, config(1.0)));
    EXPECT_LT(elapsed.elapsed(), 60000);
    const pid_t child = logged("child.pid").toInt();
    ASSERT_GT(child, 0);
    QTRY_VERIFY_WITH_TIMEOUT(!processAlive(child), 10000);
    EXPECT_FALSE(QFileInfo::exists(logged("stdin-path.txt")));
}

TEST_F(BriefSynthesizerTest, LoginShellAndQuotedPromptPath)
{
    // A temporary folder with a quote and a dollar in its name still reaches the tool.
    QTemporaryDir odd;
    const QString tmp = odd.filePath("it's $(tmp)");
    QDir().mkpath(tmp);
    setEnv("TMPDIR", tmp.toUtf8());
    const QByteArray recordingShell
        = "#!/bin/bash\nprintf '%s\\n' \"$@\" > \"$FAKE_CLAUDE_LOG/shell-args.txt\"\n"
          "exec /bin/bash \"$@\"\n";
    writeExecutable(tools.filePath("recording-shell"), recordingShell);
    setEnv("SHELL", tools.filePath("recording-shell").toUtf8());

    ASSERT_TRUE(BriefSynthesizer::synthesize(session, config()));
    const QStringList arguments = logged("shell-args.txt").split('\n');
    ASSERT_EQ(arguments.size(), 3);
    EXPECT_EQ(arguments[0], QStringLiteral("-l"));
    EXPECT_EQ(arguments[1], QStringLiteral("-c"));
    EXPECT_TRUE(arguments[2].startsWith(QStringLiteral("claude -p --model 'sonnet' --strict-mcp-config")));
    EXPECT_TRUE(arguments[2].contains(QStringLiteral("'\\''")));
    EXPECT_TRUE(logged("stdin-path.txt").startsWith(QFileInfo(tmp).canonicalFilePath() + "/tandrel-brief-"));

    // Without SHELL the passwd entry's shell runs the command.
    unsetEnv("SHELL");
    EXPECT_TRUE(BriefSynthesizer::synthesize(session, config()));
}

TEST_F(BriefSynthesizerTest, NoContextStartsNoProcess)
{
    QFile::remove(session.filePath("context.json"));
    EXPECT_FALSE(BriefSynthesizer::synthesize(session, config()));
    QFile empty(session.filePath("context.json"));
    ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
    empty.close();
    EXPECT_FALSE(BriefSynthesizer::synthesize(session, config()));
    EXPECT_FALSE(QFileInfo::exists(log.filePath("args.txt")));
}

TEST_F(BriefSynthesizerTest, EnrichmentRebuildsWithTheAIBriefOrLeavesTheFiles)
{
    std::atomic<int> result { -1 };
    setEnv("FAKE_CLAUDE_MODE", "failure");
    const QByteArray before = fileBytes(session.filePath("request.md"));
    FeedbackDocBuilder::enrichBriefAsync(session, config(), [&](bool rebuilt) { result = rebuilt ? 1 : 0; });
    QTRY_VERIFY_WITH_TIMEOUT(result != -1, 60000);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(fileBytes(session.filePath("request.md")), before);

    result = -1;
    setEnv("FAKE_CLAUDE_MODE", "success");
    FeedbackDocBuilder::enrichBriefAsync(session, config(), [&](bool rebuilt) { result = rebuilt ? 1 : 0; });
    QTRY_VERIFY_WITH_TIMEOUT(result != -1, 60000);
    EXPECT_EQ(result, 1);
    EXPECT_EQ(FeedbackDocBuilder::readContext(session)->brief->source, FeedbackBrief::Source::llm);
    const QString request = QString::fromUtf8(fileBytes(session.filePath("request.md")));
    EXPECT_TRUE(request.contains(
        QStringLiteral("CR-1. [CHANGE \u00B7 high] Make the total bold (00:12 \u00B7 pin 1)\n")));
    EXPECT_FALSE(request.contains(QStringLiteral("Deterministic skeleton")));

    // Later rebuilds keep the AI brief.
    FeedbackDocBuilder::build(session, std::nullopt);
    EXPECT_EQ(FeedbackDocBuilder::readContext(session)->brief->items.value(0).id, QStringLiteral("CR-1"));
}
