#include "Documents/BriefSynthesizer.h"
#include "Documents/FeedbackDocBuilder.h"

#include "DocumentTestSupport.h"
#include "ReviewFixtureSupport.h"
#include "Support/Capture/WaitUntil.h"
#include "Support/ReferenceMarkdown.h"
#include "Support/RenderedHtml.h"
#include "Support/TempLibrary.h"

#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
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
// clock: "slow" and "hang" stand for a tool that is slow or never ends, the behaviour under test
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

// Running, not merely waiting to be reaped: a killed child handed to
// whichever process reaps orphans stays a zombie until that one gets to it.
bool processAlive(pid_t pid)
{
    if (::kill(pid, 0) != 0)
        return false;
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray fields = stat.readAll();
    // The state follows the command's closing bracket: "pid (comm) S ...".
    const qsizetype close = fields.lastIndexOf(')');
    return close < 0 || close + 2 >= fields.size() || fields.at(close + 2) != 'Z';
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
    // The tool has started a child of its own before its time is up: on a busy
    // machine the login shell may take more than the second to get there, and
    // the time is doubled until the tool has said its child's pid.
    pid_t child = 0;
    for (double seconds = 1.0; child <= 0; seconds *= 2) {
        ASSERT_LE(seconds, 16.0) << "the tool never started its child";
        QFile::remove(log.filePath("child.pid"));
        QElapsedTimer elapsed;
        elapsed.start();
        EXPECT_FALSE(BriefSynthesizer::synthesize(session, config(seconds)));
        EXPECT_LT(elapsed.elapsed(), qint64(seconds * 1000) + 60000);
        child = logged("child.pid").toInt();
    }
    // A gtest assertion: a failing Qt test macro only returns from the test, which passes.
    EXPECT_TRUE(tandrel::test::waitUntil([&] { return !processAlive(child); }, 10000))
        << "the tool's child " << child << " outlived it";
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
    // clock: the shell is the recording script above, which hands its words to bash at once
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
    // Shared with the pass, which may answer after a failed wait has ended the test.
    const auto result = std::make_shared<std::atomic<int>>(-1);
    setEnv("FAKE_CLAUDE_MODE", "failure");
    const QByteArray before = fileBytes(session.filePath("request.md"));
    FeedbackDocBuilder::enrichBriefAsync(
        session, config(), [result](const BriefPassOutcome &outcome) { *result = outcome.rebuilt ? 1 : 0; });
    ASSERT_TRUE(tandrel::test::waitUntil([&] { return *result != -1; }, 60000));
    EXPECT_EQ(*result, 0);
    EXPECT_EQ(fileBytes(session.filePath("request.md")), before);

    *result = -1;
    setEnv("FAKE_CLAUDE_MODE", "success");
    FeedbackDocBuilder::enrichBriefAsync(
        session, config(), [result](const BriefPassOutcome &outcome) { *result = outcome.rebuilt ? 1 : 0; });
    ASSERT_TRUE(tandrel::test::waitUntil([&] { return *result != -1; }, 60000));
    EXPECT_EQ(*result, 1);
    EXPECT_EQ(FeedbackDocBuilder::readContext(session)->brief->source, FeedbackBrief::Source::llm);
    const QString request = QString::fromUtf8(fileBytes(session.filePath("request.md")));
    EXPECT_TRUE(request.contains(
        QStringLiteral("CR-1. [CHANGE \u00B7 high] Make the total bold (00:12 \u00B7 pin 1)\n")));
    EXPECT_FALSE(request.contains(QStringLiteral("Deterministic skeleton")));

    // Later rebuilds keep the AI brief.
    FeedbackDocBuilder::build(session, std::nullopt);
    EXPECT_EQ(FeedbackDocBuilder::readContext(session)->brief->items.value(0).id, QStringLiteral("CR-1"));
}

namespace {

// An ask as a model may write it, with what a reader must show of it and the
// formatting elements it keeps.
struct ModelAsk
{
    QString id;
    QString text;
    QString timecode;
    QString shown;
    QStringList formatting;
};

const QList<ModelAsk> &modelAsks()
{
    static const QList<ModelAsk> asks {
        { "CR-1",
            "Rename the button [x](javascript:1) ![y](file:///etc/passwd) <b>b</b> and keep `code` and "
            "*emphasis*",
            "00:12",
            "Rename the button [x](javascript:1) ![y](file:///etc/passwd) <b>b</b> and keep code and "
            "emphasis",
            { "code", "/code", "em", "/em" } },
        // Block syntax in the text, an id that is a number, a timecode that is a link.
        { "1", "# Heading\n> quote\n```js\n<div>\n| a | b |\n|---|---|\n---", "[t](javascript:3)",
            "# Heading > quote ```js <div> | a | b | |---|---| ---", {} },
        { "CR-3", "* item with **strong**, _em_ and `<i>x</i>`", "00:30",
            "* item with strong, em and <i>x</i>", { "strong", "/strong", "em", "/em", "code", "/code" } },
        { "<b>id</b>", "See https://x.test/a_b, _bob@example.test_ and *www.example.com/x_y*.", "<img src=x>",
            "See https://x.test/a_b, bob@example.test and www.example.com/x_y.",
            { "em", "/em", "em", "/em" } },
        { "CR-5", "***", "00:50", "***", {} },
        // Emphasis one ask opens is not closed by the next.
        { "CR-6", "Make it 2*3", "01:00", "Make it 2*3", {} },
        { "CR-7", "and 4* wide, with <https://x.test/auto>", "01:10",
            "and 4* wide, with <https://x.test/auto>", {} },
    };
    return asks;
}

QByteArray answerWith(const QString &sessionType, const QList<ModelAsk> &asks)
{
    QJsonArray items;
    for (const ModelAsk &ask : asks)
        items.append(QJsonObject { { "id", ask.id }, { "tag", "change" }, { "confidence", "high" },
            { "text", ask.text }, { "timecode", ask.timecode } });
    return QJsonDocument(
        QJsonObject { { "source", "llm" }, { "sessionType", sessionType }, { "items", items } })
        .toJson(QJsonDocument::Compact);
}

// The asks' part of a page: from their heading to the next section.
QString asksSection(const QString &html)
{
    qsizetype start = html.indexOf(QStringLiteral("<h3>Asks"));
    if (start < 0)
        start = html.indexOf(QStringLiteral("<h3>Reference wants"));
    if (start < 0)
        return {};
    return html.mid(start, html.indexOf(QStringLiteral("<h2"), start) - start);
}

bool isFormatting(const QString &element)
{
    static const QStringList tags { "code", "/code", "em", "/em", "strong", "/strong" };
    return tags.contains(element);
}

} // namespace

// The real pass, with a model that quotes names word for word: its asks keep
// their code spans and emphasis, and readers show every link, image, HTML tag
// and block syntax in them (and in their ids and timecodes) as the model's
// text, in both kinds of brief.
TEST_F(BriefSynthesizerTest, ModelAsksKeepTheirFormattingAndNoOtherMarkup)
{
    for (const QString &sessionType :
        { QStringLiteral("revision-feedback"), QStringLiteral("inspiration-capture") }) {
        const bool inspiration = sessionType == QStringLiteral("inspiration-capture");
        QList<ModelAsk> plainAsks;
        for (qsizetype i = 0; i < modelAsks().size(); ++i)
            plainAsks.append({ QStringLiteral("CR-%1").arg(i + 1), "Plain", "00:00", "Plain", {} });
        QStringList requests;
        for (const QList<ModelAsk> &asks : { plainAsks, modelAsks() }) {
            setEnv("FAKE_CLAUDE_ANSWER", answerWith(sessionType, asks));
            // Shared with the pass, which may answer after a failed wait has ended the test.
            const auto result = std::make_shared<std::atomic<int>>(-1);
            FeedbackDocBuilder::enrichBriefAsync(session, config(),
                [result](const BriefPassOutcome &outcome) { *result = outcome.rebuilt ? 1 : 0; });
            ASSERT_TRUE(tandrel::test::waitUntil([&] { return *result != -1; }, 60000));
            ASSERT_EQ(*result, 1) << sessionType.toStdString();
            requests << QString::fromUtf8(fileBytes(session.filePath("request.md")));
        }

        QStringList lines { inspiration
                ? QStringLiteral("Reference wants (tentative \u2014 confirm before acting)")
                : QStringLiteral("Asks (tentative \u2014 confirm before acting)") };
        QStringList formatting;
        for (const ModelAsk &ask : modelAsks()) {
            const QString prefix
                = inspiration ? QString() : ask.id + QStringLiteral(". [CHANGE \u00B7 high] ");
            lines << prefix + ask.shown + QStringLiteral(" (") + ask.timecode + QStringLiteral(")");
            formatting << ask.formatting;
        }
        for (const auto reader : ReferenceMarkdown::readers()) {
            const QStringList html = ReferenceMarkdown::toHtml(requests, reader);
            ASSERT_EQ(html.size(), 2);
            const RenderedHtml baseline = RenderedHtml::read(asksSection(html[0]));
            const RenderedHtml page = RenderedHtml::read(asksSection(html[1]));
            const std::string context = sessionType.toStdString() + ", "
                + ReferenceMarkdown::readerName(reader).toStdString() + "\n" + requests[1].toStdString()
                + "\n" + html[1].toStdString();
            ASSERT_FALSE(baseline.elements.isEmpty()) << context;
            QStringList structure = page.elements;
            structure.removeIf(isFormatting);
            EXPECT_EQ(structure, baseline.elements) << context;
            QStringList kept = page.elements;
            kept.removeIf([](const QString &element) { return !isFormatting(element); });
            EXPECT_EQ(kept, formatting) << context;
            for (const RenderedHtml::Link &link : page.links)
                EXPECT_TRUE(RenderedHtml::linksToItself(link)) << link.href.toStdString() << "\n" << context;
            EXPECT_EQ(
                page.text.toStdString(), RenderedHtml::simplified(lines.join(QLatin1Char(' '))).toStdString())
                << context;
        }
    }
}
