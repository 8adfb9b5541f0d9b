#include "Bridge/ClaudeCLIBridge.h"
#include "Bridge/CodexCLIBridge.h"
#include "Bridge/GeminiCLIBridge.h"
#include "Capture/BuiltInSessionDocumentBuilders.h"
#include "Core/RecordFile.h"
#include "Core/TandrelJson.h"
#include "Documents/CutShortNotice.h"
#include "Documents/FeedbackDocBuilder.h"
#include "Documents/ProjectDocBuilder.h"
#include "Documents/SOPDocBuilder.h"
#include "Library/ProjectStore.h"
#include "Library/SessionMeta.h"
#include "Storage/RecordingArchiveService.h"
#include "Support/ProcessEnd.h"
#include "Terminal/TerminalLauncher.h"

#include "DocumentTestSupport.h"
#include "Support/FinishedRecordings.h"
#include "Support/ReferenceMarkdown.h"
#include "Support/TempLibrary.h"

#include <QDirIterator>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QUrl>
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <optional>
#include <random>

// A capture the disk cut short leaves documents that look whole; an agent is
// handed them without any screen. Every document built from such a session
// says so: each builder is driven on cut-short sessions, then every Markdown
// and JSON file they left is read, wherever it landed. A source walk finds
// the document names the application writes, so a new writer cannot slip past.
namespace {

using namespace tandrel::test;

constexpr double T0 = 1740837900.0;

// Shows nothing: the bridges' launches are only written.
class QuietPresenter : public TerminalPresenter
{
public:
    void present(const QString &, const QString &, const std::optional<QString> &) override { }
};

struct Builder
{
    const char *name;
    std::function<void(const Session &)> drive;
};

// Every builder of a document from a session, as the capture's end, the
// screens and the bridges call them.
const std::vector<Builder> &builders()
{
    static const std::vector<Builder> table {
        { "narration segments",
            [](const Session &session) {
                BuiltInSessionDocumentBuilders().writeNarrationSegments(session,
                    { { 0.5, 1.0, QStringLiteral("open the orders") },
                        { 2.5, 1.0, QStringLiteral("refund it") } },
                    T0, QStringLiteral("open the orders refund it"));
            } },
        { "process draft at the capture's end",
            [](const Session &session) {
                RecordFile::writeText(session.filePath(QStringLiteral("process.md")),
                    BuiltInSessionDocumentBuilders().renderProcessDocument(session));
            } },
        { "SOP draft at the capture's end",
            [](const Session &session) { BuiltInSessionDocumentBuilders().makeSOPDraft(session); } },
        { "SOP saved from the editor",
            [](const Session &session) {
                SOPDocBuilder::save(
                    sopWithSteps(QStringLiteral("Refund"), { QStringLiteral("Open the order") }), session);
            } },
        { "SOP Markdown regenerated",
            [](const Session &session) {
                SOPDocBuilder::regenerateMarkdown(
                    sopWithSteps(QStringLiteral("Refund"), { QStringLiteral("Open the order") }), session);
            } },
        { "review brief built",
            [](const Session &session) { FeedbackDocBuilder::build(session, std::nullopt); } },
        { "review brief from the AI pass",
            [](const Session &session) {
                FeedbackBrief brief = FeedbackDocBuilder::buildSkeletonBrief(session, {}, {}, {}, {}, {});
                brief.source = FeedbackBrief::Source::llm;
                FeedbackDocBuilder::build(session, brief);
            } },
        { "request.md saved by hand without the notice",
            [](const Session &session) {
                FeedbackDocBuilder::saveRequest(
                    session, QByteArrayLiteral("# Review Brief\n\nMake it blue.\n"), std::nullopt, true);
            } },
        { "exclusions saved",
            [](const Session &session) { FeedbackDocBuilder::saveExclusions({}, session); } },
        { "Claude interview", [](const Session &session) { ClaudeCLIBridge::openInterview(session); } },
        { "Claude review request",
            [](const Session &session) { ClaudeCLIBridge::openFeedbackRequest(session); } },
        { "Codex review request",
            [](const Session &session) { CodexCLIBridge::openFeedbackRequest(session); } },
        { "Gemini interview", [](const Session &session) { GeminiCLIBridge::openInterview(session); } },
        { "Gemini review request",
            [](const Session &session) { GeminiCLIBridge::openFeedbackRequest(session); } },
        // Last: what every build before it wrote, saved back from the screen.
        { "request.md saved by hand as it was loaded",
            [](const Session &session) {
                const auto loaded = RecordFile::read(session.filePath(QStringLiteral("request.md")));
                FeedbackDocBuilder::saveRequest(session, loaded.value_or(QByteArray()), std::nullopt, true);
            } },
    };
    return table;
}

// Files in a session folder that are recorded evidence or working state, not
// documents built for a reader; each with why.
const QMap<QString, QString> &notDocuments()
{
    static const QMap<QString, QString> names {
        { QStringLiteral("segments.json"),
            QStringLiteral(
                "an array the review and SOP builders decode strictly; the documents built from it say it") },
        { QStringLiteral("events.jsonl"), QStringLiteral("the recorded events themselves") },
    };
    return names;
}

// Names the application's sources give to Markdown and JSON files that are not
// built from a session, each with why; any other name must be met on disk.
const QMap<QString, QString> &namesNotFromASession()
{
    static const QMap<QString, QString> names {
        { QStringLiteral("SKILL.md"),
            QStringLiteral("written by the agent, or the person, from documents that say it") },
        { QStringLiteral("skill.json"), QStringLiteral("the skill library's record") },
        { QStringLiteral("library.json"), QStringLiteral("the skill and prompt libraries' indexes") },
        { QStringLiteral("PROMPT.md"), QStringLiteral("a saved prompt") },
        { QStringLiteral("prompt.json"), QStringLiteral("a saved prompt's record") },
        { QStringLiteral("project.json"), QStringLiteral("a project's record") },
        { QStringLiteral("project-interview-prompt.md"),
            QStringLiteral("built from a project; the project.md it hands over says it") },
        { QStringLiteral("project-interview-gemini-prompt.md"),
            QStringLiteral("built from a project; the project.md it hands over says it") },
        { QStringLiteral("transcript.md"), QStringLiteral("only listed for exports; nothing writes it") },
        { QStringLiteral(".sop-recovery.json"), QStringLiteral("unsaved edits kept for the editor") },
        { QStringLiteral(".skill-recovery.json"), QStringLiteral("unsaved edits kept for the editor") },
        { QStringLiteral(".prompt-recovery.json"), QStringLiteral("unsaved edits kept for the editor") },
        { QStringLiteral(".brief-recovery.json"), QStringLiteral("unsaved edits kept for the editor") },
        { QStringLiteral("pin-%1.json"), QStringLiteral("browser evidence as the companion sent it") },
        { QStringLiteral("manifest.json"), QStringLiteral("the browser extension's manifest") },
        { QStringLiteral("package.json"), QStringLiteral("a name the skill scanner looks for") },
        { QStringLiteral("package-lock.json"), QStringLiteral("a name the skill scanner looks for") },
        { QStringLiteral("composer.json"), QStringLiteral("a name the skill scanner looks for") },
        { QStringLiteral("README.md"), QStringLiteral("a name the skill scanner looks for") },
        { QStringLiteral("notes.md"), QStringLiteral("a name the skill scanner looks for") },
        { QStringLiteral("x.md"), QStringLiteral("an example in the skill scanner") },
        { QStringLiteral("reviews.json"), QStringLiteral("the skill review store") },
        { QStringLiteral(".tandrel-archive.json"),
            QStringLiteral("an offload's manifest, moved with the recording") },
    };
    return names;
}

// The Markdown and JSON file names the application's sources spell out.
QSet<QString> documentNamesInSources()
{
    static const QRegularExpression literal(
        QStringLiteral("\"(?:[^\"\\s]*/)?([A-Za-z0-9_.%-]+\\.(?:md|json))\""));
    QSet<QString> names;
    QDirIterator walk(QStringLiteral(TANDREL_TEST_FIXTURES) + QStringLiteral("/../../app"),
        { QStringLiteral("*.cpp"), QStringLiteral("*.h") }, QDir::Files, QDirIterator::Subdirectories);
    while (walk.hasNext()) {
        const auto text = RecordFile::readUtf8(walk.next());
        if (!text)
            continue;
        for (const QRegularExpressionMatch &match : literal.globalMatch(*text)) {
            if (!match.captured(1).startsWith(QLatin1Char('.')) || match.captured(1).size() > 5)
                names.insert(match.captured(1));
        }
    }
    return names;
}

QStringList filesUnder(const QString &folder)
{
    QStringList files;
    QDirIterator walk(folder, { QStringLiteral("*.md"), QStringLiteral("*.json") },
        QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (walk.hasNext())
        files << walk.next();
    files.sort();
    return files;
}

// The notice as a reader shows it: a block of its own before the first
// section, outside any code block, in GitHub's reader.
bool saysItNearTheTop(const QString &html)
{
    const qsizetype said = html.indexOf(QStringLiteral("cut short"));
    if (said < 0 || !html.mid(said, 400).contains(QStringLiteral("the disk was full")))
        return false;
    const qsizetype section = html.indexOf(QStringLiteral("<h2"));
    if (section >= 0 && section < said)
        return false;
    const QString before = html.left(said);
    return before.count(QStringLiteral("<pre")) == before.count(QStringLiteral("</pre>"))
        && before.count(QStringLiteral("<code")) == before.count(QStringLiteral("</code>"));
}

class FullDiskNoticeEverywhereDocuments : public ::testing::Test
{
protected:
    TempLibrary library;
    QTemporaryDir exports;
    QTemporaryDir cache;
    QuietPresenter presenter;
    QByteArray previousCache = qgetenv("XDG_CACHE_HOME");
    int count = 0;

    void SetUp() override
    {
        useUtcAndCLocale();
        TerminalLauncher::setEmbeddedPresenter(&presenter);
        qputenv("XDG_CACHE_HOME", cache.path().toUtf8());
    }
    void TearDown() override
    {
        TerminalLauncher::setEmbeddedPresenter(nullptr);
        qputenv("XDG_CACHE_HOME", previousCache);
    }

    // A finished recording with clicks, narration and a click picture.
    Session recording(SessionKind kind, bool cutShort)
    {
        ++count;
        const QString id = QStringLiteral("20250301-1405%1-c0ffee%1").arg(count, 2, 10, QLatin1Char('0'));
        const Session session
            = writeFinishedRecording(id, kind, QDateTime::fromSecsSinceEpoch(qint64(T0)), 30);
        Session::writeMeta(session, true, QDateTime::fromSecsSinceEpoch(qint64(T0) + 30),
            cutShort ? std::optional(SessionMeta::cutShortByFullDisk) : std::nullopt);
        QByteArray events;
        for (const Event &event :
            { click(T0 + 1, QStringLiteral("Orders")), click(T0 + 3, QStringLiteral("Refund")) })
            events += event.encodeLine() + '\n';
        RecordFile::writeAtomically(session.eventsPath(), events);
        RecordFile::makeFolder(session.filePath(QStringLiteral("narration")));
        RecordFile::writeText(session.filePath(QStringLiteral("narration/narration.txt")),
            QStringLiteral("open the orders refund it"));
        return session;
    }

    // Every builder on the session, then (when asked: each export syncs to disk) its
    // exports; the folders they wrote in.
    QStringList buildEverything(const Session &session, bool exported)
    {
        for (const Builder &builder : builders()) {
            SCOPED_TRACE(builder.name);
            builder.drive(session);
        }
        if (!exported)
            return { session.folder };
        const RecordingArchiveService service;
        const auto ignore = [](const QString &) {};
        const QString destination = exports.filePath(session.id);
        QDir().mkpath(destination);
        service.exportRecording(session, destination, true, ignore);
        service.exportRecording(session, destination, false, ignore);
        return { session.folder, destination };
    }

    QString buildProject(const QList<Session> &sessions)
    {
        Project project;
        project.id = QStringLiteral("20250301-140500-refunds-%1").arg(++count);
        project.name = QStringLiteral("Refunds");
        project.createdAt = project.updatedAt = QDateTime::fromSecsSinceEpoch(qint64(T0));
        for (const Session &session : sessions) {
            ProjectStep step;
            step.id = session.id;
            step.name = QStringLiteral("Step ") + session.id.right(2);
            step.sessionId = session.id;
            project.steps << step;
        }
        ProjectStore::save(project);
        return ProjectDocBuilder::build(project, sessions);
    }
};

constexpr SessionKind kEveryKind[]
    = { SessionKind::workflow, SessionKind::sop, SessionKind::feedback, SessionKind::webFeedback };

// Every Markdown and JSON file built from a cut-short session, in the session
// folder, in exports and in a project that links it, says so near its top;
// those of a whole session never do.
TEST_F(FullDiskNoticeEverywhereDocuments, EveryDocumentOfACutShortSessionSaysSo)
{
    QStringList markdown;
    QStringList markdownNames;
    QList<bool> markdownCut;
    QSet<QString> seen;
    QList<Session> cut;
    QList<Session> whole;
    const auto read = [&](const QString &file, bool cutShort) {
        const QString name = QFileInfo(file).fileName();
        seen.insert(name);
        if (notDocuments().contains(name))
            return;
        const auto bytes = RecordFile::read(file);
        ASSERT_TRUE(bytes) << file.toStdString();
        if (file.endsWith(QStringLiteral(".md"))) {
            markdown << QString::fromUtf8(*bytes);
            markdownNames << file;
            markdownCut << cutShort;
            return;
        }
        const auto object = TandrelJson::decodeObject(*bytes);
        ASSERT_TRUE(object) << file.toStdString() << " is not a JSON object";
        EXPECT_EQ(object->value(QString::fromLatin1(CutShortNotice::jsonKey)).toString(),
            cutShort ? SessionMeta::cutShortByFullDisk : QString())
            << file.toStdString();
    };

    // Every kind cut short; whole, a review brief (the kind with the most documents) and a workflow.
    QList<QPair<SessionKind, bool>> recordings;
    for (const SessionKind kind : kEveryKind)
        recordings.append({ kind, true });
    // Exported (each export syncs to disk): the review briefs, cut short and whole.
    recordings.append({ SessionKind::webFeedback, false });
    recordings.append({ SessionKind::workflow, false });
    for (const auto &[kind, cutShort] : recordings) {
        SCOPED_TRACE(rawValue(kind).toStdString() + (cutShort ? " cut short" : " whole"));
        const Session session = recording(kind, cutShort);
        (cutShort ? cut : whole) << session;
        const bool exported = session.kind == SessionKind::webFeedback;
        for (const QString &folder : buildEverything(session, exported))
            for (const QString &file : filesUnder(folder))
                read(file, cutShort);
    }
    read(buildProject(cut + whole), true);
    read(buildProject(whole), false);

    std::printf("%lld Markdown documents read, %lld file names met\n", (long long)markdown.size(),
        (long long)seen.size());
    const QStringList html = ReferenceMarkdown::toHtml(markdown, ReferenceMarkdown::Reader::cmarkGfm);
    ASSERT_EQ(html.size(), markdown.size());
    for (qsizetype i = 0; i < html.size(); ++i) {
        EXPECT_EQ(saysItNearTheTop(html.at(i)), markdownCut.at(i))
            << markdownNames.at(i).toStdString() << "\n"
            << markdown.at(i).left(600).toStdString();
        // Once above the first section (a project quotes its steps' drafts below it).
        const QString top = markdown.at(i).left(markdown.at(i).indexOf(QStringLiteral("\n## ")));
        EXPECT_LE(top.count(CutShortNotice::sentence()), 1) << markdownNames.at(i).toStdString();
    }

    // Every document name the sources spell was met, or is known not to be built from a session.
    for (const QString &name : documentNamesInSources())
        EXPECT_TRUE(seen.contains(name) || namesNotFromASession().contains(name))
            << name.toStdString() << " is written somewhere but no builder here made it";
}

// Where the notice goes in a Markdown text, and that it goes once.
TEST_F(FullDiskNoticeEverywhereDocuments, TheSentenceGoesBelowTheTitleOnce)
{
    const Session session = recording(SessionKind::workflow, true);
    const QString notice = CutShortNotice::sentence();
    const struct
    {
        QString text;
        QString expected;
    } cases[] {
        { QStringLiteral("# Title\n\nBody\n"),
            QStringLiteral("# Title\n\n") + notice + QStringLiteral("\n\nBody\n") },
        { QStringLiteral("# Title\nBody\n"),
            QStringLiteral("# Title\n\n") + notice + QStringLiteral("\n\nBody\n") },
        { QStringLiteral("# Title"), QStringLiteral("# Title\n\n") + notice + QStringLiteral("\n\n") },
        { QStringLiteral("Body\n"), notice + QStringLiteral("\n\nBody\n") },
        { QString(), notice + QStringLiteral("\n\n") },
        { QStringLiteral("---\nname: x\n---\n# Skill\n"),
            QStringLiteral("---\nname: x\n---\n\n") + notice + QStringLiteral("\n\n# Skill\n") },
        { QStringLiteral("#hashtag\n"), notice + QStringLiteral("\n\n#hashtag\n") },
        // A title underlined is a title.
        { QStringLiteral("Review Brief\n============\n\nBody\n"),
            QStringLiteral("Review Brief\n============\n\n") + notice + QStringLiteral("\n\nBody\n") },
        { QStringLiteral("Steps\n-----\nBody\n"),
            QStringLiteral("Steps\n-----\n\n") + notice + QStringLiteral("\n\nBody\n") },
        // Windows line ends: front matter and a title stay first all the same.
        { QStringLiteral("---\r\nname: x\r\n---\r\n# Skill\r\n"),
            QStringLiteral("---\r\nname: x\r\n---\n\n") + notice + QStringLiteral("\n\n# Skill\r\n") },
        { QStringLiteral("# T\r\n\r\nBody\r\n"),
            QStringLiteral("# T\n\n") + notice + QStringLiteral("\n\nBody\r\n") },
        { QStringLiteral("# T\n\n") + notice + QStringLiteral("\n\nBody"),
            QStringLiteral("# T\n\n") + notice + QStringLiteral("\n\nBody") },
        // A title holding HTML could hide what follows it: the notice goes above.
        { QStringLiteral("# T <span hidden>\n\nBody\n"),
            notice + QStringLiteral("\n\n# T <span hidden>\n\nBody\n") },
        { QStringLiteral("---\nname: x\n---\n# T <b>x</b>\n"),
            QStringLiteral("---\nname: x\n---\n\n") + notice + QStringLiteral("\n\n# T <b>x</b>\n") },
    };
    for (const auto &each : cases)
        EXPECT_EQ(CutShortNotice::markdown(session, each.text), each.expected) << each.text.toStdString();
    // Bytes that are not UTF-8 stay as they are when nothing is added.
    const Session whole = recording(SessionKind::workflow, false);
    const QByteArray notUtf8("# T\n\xff\xfe body\n");
    EXPECT_EQ(CutShortNotice::markdown(whole, notUtf8), notUtf8);
    // Added to such bytes, the notice leaves every other byte as it was.
    EXPECT_EQ(CutShortNotice::markdown(session, notUtf8),
        QByteArray("# T\n\n") + notice.toUtf8() + QByteArray("\n\n\xff\xfe body\n"));
    EXPECT_EQ(CutShortNotice::markdown(whole, QStringLiteral("# T\n")), QStringLiteral("# T\n"));
}

} // namespace

namespace {

// How many times a reader is told the capture was cut short, as GitHub's
// reader shows the document: the words in its prose, code left out.
int statementsOfTheCut(const QString &html)
{
    QString text = html;
    text.remove(QRegularExpression(QStringLiteral("<pre[\\s\\S]*?</pre>")));
    text.remove(QRegularExpression(QStringLiteral("<code[\\s\\S]*?</code>")));
    text.replace(QRegularExpression(QStringLiteral("<[^>]*>")), QStringLiteral(" "));
    for (const auto &[entity, letter] : { std::pair { "&quot;", "\"" }, { "&#39;", "'" }, { "&lt;", "<" },
             { "&gt;", ">" }, { "&nbsp;", " " }, { "&amp;", "&" } })
        text.replace(QLatin1String(entity), QLatin1String(letter));
    QString words;
    for (const QChar c : text) {
        if (!c.isSpace())
            words += c;
        else if (!words.endsWith(QLatin1Char(' ')))
            words += QLatin1Char(' ');
    }
    return int(words.toCaseFolded().count(QStringLiteral("this capture was cut short")));
}

// The notice as a person may leave it after editing it around, drawn from
// `seed`: unquoted, unbolded, cased, rewrapped, said with words before or
// after, spaces made no-break, made a list item or an HTML block, moved to
// the end; or no longer a statement at all (fenced as code, reworded, gone).
struct EditedNotice
{
    QString text;
    QString description;
    bool atTheEnd = false;
    // Said in plain Markdown prose: the rule must take it as the notice. In
    // HTML or struck out it may not, and the notice is added once more.
    bool plainProse = true;
};

EditedNotice editedNotice(std::uint32_t seed)
{
    std::mt19937 random(seed);
    const auto chance = [&](int percent) { return int(random() % 100) < percent; };
    EditedNotice edited;
    QString text = CutShortNotice::sentence();
    QStringList said;
    if (chance(10)) {
        edited.description = QStringLiteral("fenced as code");
        edited.text = QStringLiteral("```\n") + text + QStringLiteral("\n```");
        return edited;
    }
    if (chance(8)) {
        edited.description = QStringLiteral("reworded");
        text.replace(QStringLiteral("This capture"), QStringLiteral("This recording"));
        edited.text = text;
        return edited;
    }
    if (chance(5)) {
        edited.description = QStringLiteral("deleted");
        return edited;
    }
    bool quoted = true;
    if (chance(60)) {
        text.remove(0, 2);
        quoted = false;
        said << QStringLiteral("unquoted");
    }
    if (chance(50)) {
        text.remove(QStringLiteral("**"));
        said << QStringLiteral("unbolded");
    }
    if (chance(30)) {
        text.replace(
            QStringLiteral("This capture was cut short"), QStringLiteral("This *capture* was cut SHORT"));
        said << QStringLiteral("emphasis inside");
    }
    if (chance(25)) {
        text = chance(50) ? text.toUpper() : text.toLower();
        said << QStringLiteral("cased");
    }
    if (chance(30)) {
        const qsizetype at = text.indexOf(QStringLiteral("cut"));
        text.replace(at - 1, 1, QChar(0x00a0));
        said << QStringLiteral("no-break space");
    }
    if (chance(40)) {
        const qsizetype at = text.indexOf(QLatin1Char(' '), 4 + qsizetype(random() % 20));
        text.replace(at, 1, quoted && chance(50) ? QStringLiteral("\n> ") : QStringLiteral("\n"));
        said << QStringLiteral("rewrapped");
    }
    if (chance(35)) {
        text.insert(quoted ? 2 : 0, QStringLiteral("Note: "));
        said << QStringLiteral("words before");
    }
    if (chance(35)) {
        text += QStringLiteral(" I checked the rest by hand.");
        said << QStringLiteral("words after");
    }
    if (chance(20)) {
        text.prepend(QStringLiteral("- "));
        said << QStringLiteral("list item");
    } else if (chance(15)) {
        text = QStringLiteral("<div class=\"note\">\n<p>") + text + QStringLiteral("</p>\n</div>");
        said << QStringLiteral("HTML block");
        edited.plainProse = false;
    } else if (chance(10)) {
        const qsizetype at = text.indexOf(QStringLiteral("This"), 0, Qt::CaseInsensitive);
        text.insert(at, QStringLiteral("~~"));
        text += QStringLiteral("~~");
        said << QStringLiteral("struck out");
        edited.plainProse = false;
    }
    edited.atTheEnd = chance(30);
    if (edited.atTheEnd)
        said << QStringLiteral("moved to the end");
    edited.text = text;
    edited.description = said.isEmpty() ? QStringLiteral("as written") : said.join(QStringLiteral(", "));
    return edited;
}

// A writer that takes the text a person wrote into the document it builds,
// and where that document lands.
struct WriterFamily
{
    const char *name;
    std::function<void(const Session &, const EditedNotice &)> write;
    const char *document;
};

QString briefAround(const EditedNotice &edited)
{
    const QString body = QStringLiteral("Make the button blue.\n\n## Details\n\nIt is grey now.\n");
    return edited.atTheEnd
        ? QStringLiteral("# Review Brief\n\n") + body + QStringLiteral("\n") + edited.text
            + QStringLiteral("\n")
        : QStringLiteral("# Review Brief\n\n") + edited.text + QStringLiteral("\n\n") + body;
}

const std::vector<WriterFamily> &writerFamilies()
{
    static const std::vector<WriterFamily> table {
        { "review brief saved by hand",
            [](const Session &session, const EditedNotice &edited) {
                FeedbackDocBuilder::build(session, std::nullopt);
                ASSERT_FALSE(FeedbackDocBuilder::saveRequest(
                    session, briefAround(edited).toUtf8(), std::nullopt, true));
            },
            "request.md" },
        { "review brief saved by hand before any context.json",
            [](const Session &session, const EditedNotice &edited) {
                QFile::remove(session.filePath(QStringLiteral("context.json")));
                ASSERT_FALSE(FeedbackDocBuilder::saveRequest(
                    session, briefAround(edited).toUtf8(), std::nullopt, true));
            },
            "request.md" },
        { "SOP saved from the editor, the notice in its purpose",
            [](const Session &session, const EditedNotice &edited) {
                SOPDocument sop
                    = sopWithSteps(QStringLiteral("Refund"), { QStringLiteral("Open the order") });
                sop.purpose = edited.text;
                SOPDocBuilder::save(sop, session);
            },
            "sop.md" },
        { "SOP Markdown regenerated, the notice in its purpose",
            [](const Session &session, const EditedNotice &edited) {
                SOPDocument sop
                    = sopWithSteps(QStringLiteral("Refund"), { QStringLiteral("Open the order") });
                sop.purpose = edited.text;
                SOPDocBuilder::regenerateMarkdown(sop, session);
            },
            "sop.md" },
        { "process draft, the notice typed as an annotation",
            [](const Session &session, const EditedNotice &edited) {
                Event note = event(Event::Kind::annotation, T0 + 2);
                note.note = edited.text;
                RecordFile::writeAtomically(session.eventsPath(),
                    click(T0 + 1, QStringLiteral("Orders")).encodeLine() + '\n' + note.encodeLine() + '\n');
                RecordFile::writeText(session.filePath(QStringLiteral("process.md")),
                    BuiltInSessionDocumentBuilders().renderProcessDocument(session));
            },
            "process.md" },
        { "interview prompt written twice",
            [](const Session &session, const EditedNotice &) {
                ClaudeCLIBridge::openInterview(session);
                ClaudeCLIBridge::openInterview(session);
            },
            "interview-prompt.md" },
    };
    return table;
}

} // namespace

// A document states the cut once: the notice edited around (by hand in the
// review brief's editor, or typed into a field that a document quotes) is
// recognised wherever it stands and however it is marked up, and is not
// added again; one no longer stating the cut gets the notice. Every writer
// family is driven with edits drawn from a fixed seed, on a cut-short session
// and on a whole one, and GitHub's reader counts the statements in what each
// wrote: the cut-short one holds as many as the whole one (where the writer
// quotes the person's words, as often as it quotes them), or one when the
// person's words state nothing.
TEST_F(FullDiskNoticeEverywhereDocuments, ANoticeEditedAroundIsNotAddedAgain)
{
    constexpr std::uint32_t kEdits = 24;
    QStringList written;
    QStringList what;
    QList<bool> plainProse;
    for (const WriterFamily &family : writerFamilies()) {
        const Session cut = recording(SessionKind::webFeedback, true);
        const Session whole = recording(SessionKind::webFeedback, false);
        for (std::uint32_t seed = 7700; seed < 7700 + kEdits; ++seed) {
            const EditedNotice edited = editedNotice(seed);
            SCOPED_TRACE(std::string(family.name) + ", " + edited.description.toStdString());
            for (const Session &session : { cut, whole }) {
                family.write(session, edited);
                const auto bytes = RecordFile::read(session.filePath(QLatin1String(family.document)));
                ASSERT_TRUE(bytes);
                written << QString::fromUtf8(*bytes);
            }
            plainProse << edited.plainProse;
            what << QStringLiteral("%1, edit %2 (%3)")
                        .arg(QLatin1String(family.name))
                        .arg(seed)
                        .arg(edited.description);
        }
    }
    const QStringList html = ReferenceMarkdown::toHtml(written, ReferenceMarkdown::Reader::cmarkGfm);
    ASSERT_EQ(html.size(), written.size());
    for (qsizetype i = 0; i + 1 < html.size(); i += 2) {
        const int byThePerson = statementsOfTheCut(html.at(i + 1));
        const int stated = statementsOfTheCut(html.at(i));
        if (plainProse.at(i / 2)) {
            EXPECT_EQ(stated, byThePerson > 0 ? byThePerson : 1) << what.at(i / 2).toStdString() << "\n"
                                                                 << written.at(i).left(900).toStdString();
        } else {
            EXPECT_TRUE(stated >= 1 && stated <= byThePerson + 1)
                << stated << " statements; " << what.at(i / 2).toStdString() << "\n"
                << written.at(i).left(900).toStdString();
        }
    }
}

// What counts as the document stating the cut, and what does not: the words
// in prose, however marked up, wrapped or quoted; not in code, an image's
// text, struck-out text, front matter or HTML that may hide them.
TEST_F(FullDiskNoticeEverywhereDocuments, WhatCountsAsStatingTheCut)
{
    const struct
    {
        const char *markdown;
        bool states;
    } cases[] {
        { "> **This capture was cut short:** the disk was full.", true },
        { "This capture was cut short.", true },
        { "Note: this CAPTURE was *cut* short, see below.", true },
        { "> This capture\n> was cut\nshort.", true },
        { "- item\n- This capture was cut\xc2\xa0short", true },
        { "# Title\n\nText.\n\n## This capture was cut short", true },
        { "| a |\n|---|\n| This capture was cut short |", true },
        { "[This capture was cut short](https://example.com)", true },
        { "This capture was cut\xe2\x80\x8b short.", true },
        { "Reworded: this recording was cut short.", false },
        { "`This capture was cut short`", false },
        { "```\nThis capture was cut short\n```", false },
        { "    This capture was cut short", false },
        { "![This capture was cut short](x.png)", false },
        { "~~This capture was cut short~~", false },
        { "<!-- a > b This capture was cut short -->", false },
        // The notice commented out, or put where a browser shows nothing.
        { "# Brief\n\n<!--\n> **This capture was cut short:** the disk was full.\n-->\n\nSteps.", false },
        { "<script>\n// This capture was cut short\n</script>", false },
        { "<style>\n/* This capture was cut short */\n</style>", false },
        { "<template>This capture was cut short</template>", false },
        { "<details>\n<summary>More</summary>\nThis capture was cut short\n</details>", false },
        { "<div title=\"a>b This capture was cut short\">x</div>", false },
        { "<div hidden>\nThis capture was cut short\n</div>", false },
        { "Text <span hidden>This capture was cut short</span>.", false },
        // A container opened in one HTML block and closed in another, blank lines between.
        { "# B\n\n<div hidden>\n\n> **This capture was cut short:** x\n\n</div>\n\nSteps.", false },
        { "<details>\n\nThis capture was cut short.\n\n</details>", false },
        { "<template>\n\n## This capture was cut short\n\n</template>", false },
        { "<table hidden><tr><td>\n\n| a |\n|---|\n| This capture was cut short |\n\n</td></tr></table>",
            false },
        { "Intro <span hidden>\n\nThis capture was cut short.\n\n</span>", false },
        // Before any HTML it is stated.
        { "# B\n\nThis capture was cut short.\n\n<div>x</div>", true },
        { "---\nnote: This capture was cut short\n---\n# Title\n", false },
        { "This capture was\n\ncut short.", false },
    };
    for (const auto &each : cases)
        EXPECT_EQ(CutShortNotice::states(QString::fromUtf8(each.markdown)), each.states) << each.markdown;
}

namespace {

// GitHub's HTML for each document, raw HTML kept as a browser would get it.
QStringList unsafeHtml(const QStringList &documents)
{
    QStringList html;
    for (const QString &document : documents) {
        QProcess reader;
        reader.start(QStringLiteral("cmark-gfm"),
            { QStringLiteral("--unsafe"), QStringLiteral("-e"), QStringLiteral("table"), QStringLiteral("-e"),
                QStringLiteral("strikethrough") });
        if (!reader.waitForStarted(30000)) {
            ADD_FAILURE() << "cmark-gfm did not start";
            return {};
        }
        reader.write(document.toUtf8());
        reader.closeWriteChannel();
        if (reader.state() != QProcess::NotRunning && !reader.waitForFinished(60000)) {
            ADD_FAILURE() << "cmark-gfm did not finish";
            return {};
        }
        html << QString::fromUtf8(reader.readAllStandardOutput());
    }
    return html;
}

// The text a browser shows of each page (its innerText), from one headless
// Chromium: each page in a frame of its own, so that no page's open tags reach
// the next. Nothing when Chromium is not installed.
std::optional<QStringList> shownByChromium(const QStringList &pages)
{
    const QString chromium = QStringLiteral("/usr/lib/chromium/chromium");
    if (!QFileInfo(chromium).isExecutable())
        return std::nullopt;
    QTemporaryDir home;
    QString frames;
    for (const QString &page : pages)
        frames
            += QStringLiteral("<iframe srcdoc=\"%1\"></iframe>\n")
                   .arg(QStringLiteral("<!doctype html><meta charset=utf-8><body>") + page.toHtmlEscaped());
    const QString html = QStringLiteral(
        "<!doctype html><meta charset=utf-8><body>%1<script>addEventListener('load', () => {"
        "const shown = [...document.querySelectorAll('iframe')].map(f => f.contentDocument.body.innerText);"
        "document.body.setAttribute('data-shown', encodeURIComponent(JSON.stringify(shown)));});</script>")
                             .arg(frames);
    const QString file = home.filePath(QStringLiteral("pages.html"));
    RecordFile::writeText(file, html);
    QProcess browser;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), home.path());
    browser.setProcessEnvironment(environment);
    browser.start(chromium,
        { QStringLiteral("--headless=new"), QStringLiteral("--no-sandbox"), QStringLiteral("--disable-gpu"),
            QStringLiteral("--no-first-run"), QStringLiteral("--disable-background-networking"),
            QStringLiteral("--disable-component-update"), QStringLiteral("--disable-sync"),
            QStringLiteral("--user-data-dir=") + home.filePath(QStringLiteral("profile")),
            QStringLiteral("--dump-dom"), QUrl::fromLocalFile(file).toString() });
    if (!browser.waitForStarted(30000)) {
        ADD_FAILURE() << "Chromium did not start";
        return QStringList();
    }
    if (browser.state() != QProcess::NotRunning && !browser.waitForFinished(120000)) {
        endProcess(browser);
        ADD_FAILURE() << "Chromium did not finish";
        return QStringList();
    }
    const QString dom = QString::fromUtf8(browser.readAllStandardOutput());
    const QRegularExpressionMatch shown
        = QRegularExpression(QStringLiteral("data-shown=\"([^\"]*)\"")).match(dom);
    if (!shown.hasMatch()) {
        ADD_FAILURE() << "Chromium showed nothing: " << dom.left(400).toStdString();
        return QStringList();
    }
    QStringList texts;
    for (const QJsonValue &text :
        QJsonDocument::fromJson(QUrl::fromPercentEncoding(shown.captured(1).toUtf8()).toUtf8()).array())
        texts << text.toString();
    return texts;
}

struct HiddenContainer
{
    const char *open;
    const char *close;
};

// Containers a browser shows nothing of, or nothing until asked, and plain ones.
constexpr HiddenContainer kContainers[] {
    { "<div hidden>", "</div>" },
    { "<details>", "</details>" },
    { "<details><summary>Notes</summary>", "</details>" },
    { "<template>", "</template>" },
    { "<div style=\"display:none\">", "</div>" },
    { "<section hidden>", "</section>" },
    { "<div aria-hidden=\"true\" style=\"visibility:hidden\">", "</div>" },
    { "<table hidden><tr><td>", "</td></tr></table>" },
    { "<ul hidden><li>", "</li></ul>" },
    { "<p hidden>", "</p>" },
    { "<div hidden=\"\">", "</div>" },
    { "<noscript>", "</noscript>" },
    { "<div style=\"font-size:0\">", "</div>" },
    { "<span hidden>", "</span>" },
    { "<!--", "-->" },
    { "<div>", "</div>" },
};

constexpr const char *kNoticeForms[] {
    "> **This capture was cut short:** the disk was full.",
    "This capture was cut short.",
    "## This capture was cut short",
    "| a |\n|---|\n| This capture was cut short |",
    "- *This capture was cut short*",
};

} // namespace

// The notice put inside a container a browser hides (blank lines around it or
// not, the container opened above the title or below it, the title holding
// HTML) is not taken as stated: the notice is added where nothing can hide it,
// and a browser shows the cut at least once. Saved again, nothing is added.
// Documents are drawn from a fixed seed beside the hand-written ones and read
// by cmark-gfm then headless Chromium.
TEST_F(FullDiskNoticeEverywhereDocuments, ANoticeHiddenInHtmlIsAddedWhereItShows)
{
    QStringList documents {
        QStringLiteral("# Review brief\n\n<div hidden>\n\n> **This capture was cut short:** the disk was "
                       "full.\n\n</div>\n\nSteps the reviewer took.\n"),
        QStringLiteral(
            "# Review brief\n\n<details>\n\nThis capture was cut short.\n\n</details>\n\nSteps.\n"),
        QStringLiteral("# Review brief\n\n<template>\n\nThis capture was cut short.\n\n</template>\n"),
        QStringLiteral("<div hidden>\n\n# Review brief\n\nThis capture was cut short.\n\n</div>\n"),
        QStringLiteral("# Review <span hidden>brief\n\nThis capture was cut short.\n\n</span>\n"),
        QStringLiteral("---\nname: x\n---\n# Skill <b>x</b>\n\nSteps.\n"),
    };
    std::mt19937 random(7705);
    const auto pick = [&random](std::size_t count) { return std::size_t(random() % count); };
    for (int i = 0; i < 24; ++i) {
        const HiddenContainer &container = kContainers[pick(std::size(kContainers))];
        const QString gap = QString::fromLatin1(pick(3) == 0 ? "\n" : pick(2) ? "\n\n" : "\n\n\n");
        const QString notice = QString::fromUtf8(kNoticeForms[pick(std::size(kNoticeForms))]);
        const QString hidden = QString::fromLatin1(container.open) + gap + notice + gap
            + QString::fromLatin1(container.close) + QStringLiteral("\n\n");
        const QString title = pick(4) == 0 ? QStringLiteral("# Review <em>brief</em>\n\n")
                                           : QStringLiteral("# Review brief\n\n");
        documents << (pick(3) == 0 ? hidden + title : title + hidden)
                + QStringLiteral("Steps the reviewer took.\n");
    }
    const Session session = recording(SessionKind::webFeedback, true);
    QStringList saved;
    for (const QString &document : documents) {
        const QString once = CutShortNotice::markdown(session, document);
        EXPECT_EQ(CutShortNotice::markdown(session, once), once) << "saved twice gained a notice:\n"
                                                                 << once.toStdString();
        saved << once;
    }
    const QStringList html = unsafeHtml(saved);
    ASSERT_EQ(html.size(), saved.size());
    const QString sentenceHtml
        = QStringLiteral("<strong>This capture was cut short:</strong> the disk was full");
    for (qsizetype i = 0; i < html.size(); ++i) {
        // Tandrel's notice stands in GitHub's HTML before any raw tag of the document.
        const qsizetype notice = html.at(i).indexOf(sentenceHtml);
        const QRegularExpressionMatch raw = QRegularExpression(
            QStringLiteral(
                "<(?:div|details|template|section|table hidden|ul hidden|p hidden|noscript|span|!--|b>|em>)"))
                                                .match(html.at(i));
        EXPECT_TRUE(notice >= 0 && (!raw.hasMatch() || notice < raw.capturedStart()))
            << saved.at(i).toStdString() << "\n"
            << html.at(i).toStdString();
    }
    const std::optional<QStringList> shown = shownByChromium(html);
    if (!shown)
        return;
    ASSERT_EQ(shown->size(), saved.size());
    for (qsizetype i = 0; i < shown->size(); ++i)
        EXPECT_TRUE(shown->at(i).contains(QStringLiteral("This capture was cut short")))
            << saved.at(i).toStdString() << "\nshown: " << shown->at(i).toStdString();
}
