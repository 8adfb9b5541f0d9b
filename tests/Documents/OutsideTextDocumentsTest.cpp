#include "Documents/DocumentText.h"
#include "Documents/FeedbackDocBuilder.h"
#include "Documents/ProcessDocBuilder.h"
#include "Documents/ProjectDocBuilder.h"
#include "Documents/SOPDocBuilder.h"
#include "Documents/SOPDraftAssembly.h"
#include "Library/KeyRedactionReason.h"

#include "DocumentTestSupport.h"
#include "Support/MarkdownStructure.h"
#include "Support/ReferenceMarkdown.h"
#include "Support/RenderedHtml.h"
#include "Support/TempLibrary.h"

#include <QFont>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFragment>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

using namespace tandrel::test;
using SOPDocBuilder::detail::makeDraft;

namespace {

// 2025-03-01T14:05:00Z, the fixture sessions' creation time.
constexpr double T0 = 1740837900.0;

// Names, titles and texts other programs and pages can hand the capture, each
// one a construct a Markdown reader would build if it were written raw.
const QStringList &hostileTexts()
{
    static const QStringList texts {
        QStringLiteral(
            "[Open docs](javascript:alert(1)) ![i](file:///etc/passwd) <img src=x onerror=alert(1)>"),
        QStringLiteral("Docs\n## Injected heading [w](javascript:2)"),
        QStringLiteral("# Heading"),
        QStringLiteral("Heading ##"),
        QStringLiteral("Setext\n====="),
        QStringLiteral("Setext\n-----"),
        QStringLiteral("- item"),
        QStringLiteral("+ item"),
        QStringLiteral("* item"),
        QStringLiteral("1. first"),
        QStringLiteral("7) seventh"),
        QStringLiteral("> quoted"),
        QStringLiteral("```js\nalert(1)\n```"),
        QStringLiteral("~~~\nfenced\n~~~"),
        QStringLiteral("    indented code"),
        QStringLiteral("\tindented code"),
        QStringLiteral("| a | b |\n|---|---|\n| 1 | 2 |"),
        QStringLiteral("a | b\n--|--"),
        QStringLiteral("[ref]: https://evil.example"),
        QStringLiteral("<https://evil.example/auto>"),
        QStringLiteral("see https://evil.example/bare now"),
        QStringLiteral("see www.evil.example now"),
        QStringLiteral("write to someone@evil.example"),
        QStringLiteral("`code span`"),
        QStringLiteral("<b>bold</b> <span style=\"color:red\">red</span>"),
        QStringLiteral("visible <!-- hidden --> text"),
        QStringLiteral("*emphasis* _emphasis_ **strong** __strong__ ~~strike~~ ~one~"),
        QStringLiteral("hard  \nbreak"),
        QStringLiteral("back\\\nslash break"),
        QStringLiteral("&lt;b&gt; &#91;x&#93; &amp;"),
        QStringLiteral("- [ ] task"),
        QStringLiteral("***"),
        QStringLiteral("line\u2028separator\u2029paragraph\rreturn"),
        QStringLiteral("<div>\n# inside html\n</div>"),
        QStringLiteral("footnote[^1]\n\n[^1]: note"),
        // Addresses readers link by themselves, each with the text it shows.
        QStringLiteral("bob@example.test"),
        QStringLiteral("Email bob@example.test"),
        QStringLiteral("mailto:bob@example.test"),
        QStringLiteral("<bob@example.test>"),
        QStringLiteral("first_last+tag@mail.example.com, MAILTO:x@y.org?subject=hi"),
        QStringLiteral("https://x.test/a_b_c"),
        QStringLiteral("HTTPS://X.TEST/A_B ftp://files.x.test/a_b"),
        QStringLiteral("www.x.test"),
        QStringLiteral("www.example.com/a_b and example.com"),
        QStringLiteral("javascript:alert(1) next to https://x.test/run"),
        QStringLiteral("Go to https://x.test/a_b. Then www.x.test/c_d, then bob@example.test."),
        QStringLiteral("(see https://x.test/a_(b)_c) (www.x.test/d) (bob@example.test) https://x.test/e)"),
        QStringLiteral(
            "https://x.test/search?q=a%20b&c=%41&amp; http://xn--80ak6aa92e.com/ www.x.test/&copy;"),
    };
    return texts;
}

const QString plain = QStringLiteral("Plain");

// What a reader must show of an outside text: its lines joined by blanks, the
// blanks around it dropped.
QString visible(const QString &text)
{
    static const QRegularExpression breaks(QStringLiteral("\r\n|[\n\r\u2028\u2029\u0085\v\f]"));
    QString line = text;
    line.replace(breaks, QStringLiteral(" "));
    return line.trimmed();
}

// The text a reader must show of a document made with an outside text, from
// the one it shows with a plain word: the text wherever the word was, as the
// documents show a name: whole, in capitals (a console level), or its first
// 60 characters (a console message in process.md).
QRegularExpression shownInsteadOfPlain(const QString &shownWithPlain, const QString &text)
{
    QStringList forms;
    for (const QString &form :
        { visible(text), visible(text).toUpper(), visible(DocumentText::leadingCharacters(text, 60)) })
        forms << QRegularExpression::escape(RenderedHtml::simplified(form));
    const QString name = QStringLiteral("(?:") + forms.join(QLatin1Char('|')) + QLatin1Char(')');
    QStringList pieces;
    for (const QString &piece : shownWithPlain.split(QRegularExpression(plain + '|' + plain.toUpper())))
        pieces << QRegularExpression::escape(piece);
    return QRegularExpression(QStringLiteral("\\A") + pieces.join(name) + QStringLiteral("\\z"));
}

BrowserPin pinNamed(qint64 index, double timestamp, const QString &text)
{
    BrowserPin pin;
    pin.index = index;
    pin.timestamp = timestamp;
    pin.source = BrowserEvidenceSource::mark;
    pin.url = text;
    pin.title = text;
    pin.tagName = text;
    pin.ariaName = text;
    pin.visibleText = text;
    pin.selector = text;
    return pin;
}

Event withText(Event event, const QString &text)
{
    event.app = text;
    event.window = text;
    event.url = text;
    return event;
}

// One document builder fed the same outside text in every field it takes.
struct DocumentCase
{
    const char *name;
    std::function<QString(const QString &outside)> render;
    // Whether the reader shows the text whole (it is not cut, nor quoted as source).
    bool shownWhole;
};

QString sopFromClick(const QString &text)
{
    SessionFolder folder(QStringLiteral("Hostile names"));
    Event clicked = withText(click(T0 + 1, text), text);
    Event typed = withText(key(T0 + 2, QStringLiteral("a"), text), text);
    const SOPDocument saved = SOPDocBuilder::save(
        makeDraft(folder.session, { event(Event::Kind::start, T0), clicked, typed }, {}), folder.session);
    EXPECT_EQ(saved.steps.size(), 2);
    return folder.readText(QStringLiteral("sop.md"));
}

QString sopFromPins(const QString &text)
{
    SessionFolder folder(QStringLiteral("Hostile pins"));
    Event pinned = withText(webPinEvent(T0 + 3, 1), text);
    pinned.meta->insert(QStringLiteral("ariaName"), text);
    pinned.meta->insert(QStringLiteral("tagName"), text);
    // One pin an in-app pin event names, one standing on its own.
    const SOPDocument saved
        = SOPDocBuilder::save(makeDraft(folder.session, { event(Event::Kind::start, T0), pinned },
                                  { pinNamed(1, T0 + 3, text), pinNamed(2, T0 + 9, text) }),
            folder.session);
    EXPECT_EQ(saved.steps.size(), 2);
    return folder.readText(QStringLiteral("sop.md"));
}

QString sopFromHiddenTyping(const QString &text)
{
    SessionFolder folder(QStringLiteral("Hidden typing"));
    Event typed = withText(key(T0 + 2, QStringLiteral("[REDACTED]"), std::nullopt), text);
    KeyRedactionReasons::record(typed, KeyRedactionReason::unknownFocus);
    SOPDocBuilder::save(
        makeDraft(folder.session, { event(Event::Kind::start, T0), typed }, {}), folder.session);
    return folder.readText(QStringLiteral("sop.md"));
}

QList<Event> everyEventKind(const QString &text)
{
    QList<Event> events { event(Event::Kind::start, T0) };
    events << withText(click(T0 + 1, text), text);
    events << withText(key(T0 + 2, QStringLiteral("a"), text), text);
    events << withText(key(T0 + 2.5, QStringLiteral("[REDACTED]"), text), text);
    Event switched = withText(event(Event::Kind::appSwitch, T0 + 3), text);
    events << switched;
    events << withText(event(Event::Kind::urlChange, T0 + 4), text);
    Event note = withText(event(Event::Kind::annotation, T0 + 5), text);
    note.note = text;
    events << note;
    Event voice = withText(event(Event::Kind::voiceNote, T0 + 6), text);
    voice.note = QStringLiteral("(audio only - no transcript)");
    voice.meta = QMap<QString, QString> { { QStringLiteral("audioFile"), text },
        { QStringLiteral("transcriptionStatus"), text } };
    events << voice;
    Event spoken = withText(event(Event::Kind::voiceNote, T0 + 6.5), text);
    spoken.note = text;
    events << spoken;
    for (const Event::Kind kind : { Event::Kind::webPin, Event::Kind::webConsole, Event::Kind::webNav,
             Event::Kind::webPerf, Event::Kind::webNetFail }) {
        Event web = withText(event(kind, T0 + 7), text);
        web.meta = QMap<QString, QString> { { QStringLiteral("tagName"), text },
            { QStringLiteral("text"), text } };
        events << web;
    }
    Event failedWithoutText = withText(event(Event::Kind::webNetFail, T0 + 8), text);
    events << failedWithoutText;
    events << event(Event::Kind::stop, T0 + 9);
    return events;
}

QString processDraft(const QString &text)
{
    SessionFolder folder;
    folder.session.kind = SessionKind::workflow;
    return ProcessDocBuilder::render(everyEventKind(text), folder.session);
}

Project projectLinking(const QString &sessionId)
{
    Project project;
    project.id = QStringLiteral("20250301-140500-onboarding");
    project.name = QStringLiteral("Onboarding");
    project.createdAt = utc(QStringLiteral("2025-03-01T14:05:00Z"));
    project.updatedAt = project.createdAt;
    ProjectStep step;
    step.id = QStringLiteral("step-1");
    step.name = QStringLiteral("Open an account");
    step.sessionId = sessionId;
    project.steps << step;
    return project;
}

// The draft quotes each linked process.md: one written now, and one written
// raw, as drafts were before their outside text was escaped.
QString projectDraft(const QString &text)
{
    // Short enough to be quoted whole, whichever the text.
    SessionFolder current;
    current.writeText(QStringLiteral("process.md"),
        ProcessDocBuilder::render(
            { event(Event::Kind::start, T0), withText(click(T0 + 1, text), text) }, current.session));
    SessionFolder old(std::nullopt, QStringLiteral("20250301-150000-0ld0ld00"));
    old.writeText(QStringLiteral("process.md"),
        QStringLiteral("# Process draft\n\n## Apps used\n\n- ") + text
            + QStringLiteral("\n\n## Timeline\n\n- `14:05:01` click \"") + text + QStringLiteral("\" in ")
            + text + QStringLiteral("\n"));
    Project project = projectLinking(current.session.id);
    Project second = projectLinking(old.session.id);
    second.steps[0].id = QStringLiteral("step-2");
    project.steps << second.steps[0];
    return ProjectDocBuilder::render(
        project, { { current.session.id, current.session }, { old.session.id, old.session } });
}

QString requestDraft(const QString &text)
{
    SessionFolder folder;
    folder.session.kind = SessionKind::webFeedback;
    Event pinned = withText(event(Event::Kind::webPin, T0 + 4), text);
    pinned.meta = QMap<QString, QString> { { QStringLiteral("tagName"), text },
        { QStringLiteral("selector"), text } };
    folder.writeEvents({ event(Event::Kind::start, T0), withText(click(T0 + 2, text), text), pinned });
    const QJsonObject pin { { "index", 1 }, { "timestamp", T0 + 2.5 }, { "computedStyles", QJsonObject {} },
        { "source", "click" }, { "url", text }, { "title", text }, { "tagName", text }, { "selector", text },
        { "role", text }, { "ariaName", text }, { "colorScheme", text }, { "visibleText", text } };
    folder.writeJson(QStringLiteral("browser/pins/pin-001.json"), pin);
    const QJsonObject console { { "timestamp", T0 + 3 }, { "level", text }, { "text", text },
        { "source", text } };
    const QJsonObject failure { { "timestamp", T0 + 3 }, { "method", text }, { "url", text },
        { "failureReason", text } };
    folder.writeBytes(
        QStringLiteral("browser/console.jsonl"), QJsonDocument(console).toJson(QJsonDocument::Compact));
    folder.writeBytes(QStringLiteral("browser/network-failures.jsonl"),
        QJsonDocument(failure).toJson(QJsonDocument::Compact));
    FeedbackDocBuilder::build(folder.session, std::nullopt);
    return folder.readText(QStringLiteral("request.md"));
}

const QList<DocumentCase> &documentCases()
{
    static const QList<DocumentCase> cases {
        { "sop.md from a clicked control and typing", sopFromClick, true },
        { "sop.md from pinned page elements", sopFromPins, true },
        { "sop.md from typing that was not recorded", sopFromHiddenTyping, true },
        { "process.md from every kind of event", processDraft, true },
        { "project.md quoting process drafts", projectDraft, false },
        { "request.md from a page review", requestDraft, true },
    };
    return cases;
}

class OutsideTextDocumentsTest : public ::testing::Test
{
protected:
    void SetUp() override { useUtcAndCLocale(); }
    TempLibrary library;
};

} // namespace

// Each row of the table is a construct the reader really builds when the text
// is written raw, in one dialect at least; a row that is not would prove nothing.
TEST_F(OutsideTextDocumentsTest, EveryHostileTextIsMarkupWhenWrittenRaw)
{
    for (const QString &text : hostileTexts()) {
        bool builds = false;
        for (const auto dialect : MarkdownStructure::dialects()) {
            for (const QString &place :
                { QStringLiteral("Intro\n\n%1\n"), QStringLiteral("- %1\n"), QStringLiteral("### 1. %1\n") })
                builds = builds
                    || MarkdownStructure::of(place.arg(text), dialect, MarkdownStructure::LinkToItself::link)
                        != MarkdownStructure::of(place.arg(plain), dialect)
                    || !MarkdownStructure::plainText(place.arg(text), dialect).contains(visible(text));
        }
        EXPECT_TRUE(builds) << text.toStdString();
    }
}

// Every document an agent is handed reads the same, block for block and run
// for run, whether an outside field held a plain word or a hostile text: no
// heading, list, quote, fence, table, link, image, code span, emphasis, break
// or HTML comes from outside text, in CommonMark or GitHub's dialect, and the
// text itself still shows.
TEST_F(OutsideTextDocumentsTest, OutsideTextAddsNoStructureToAnyDocument)
{
    for (const DocumentCase &document : documentCases()) {
        const QString baseline = document.render(plain);
        ASSERT_FALSE(baseline.isEmpty()) << document.name;
        for (const QString &text : hostileTexts()) {
            const QString markdown = document.render(text);
            for (const auto dialect : MarkdownStructure::dialects()) {
                EXPECT_EQ(MarkdownStructure::of(markdown, dialect).join(QLatin1Char('\n')).toStdString(),
                    MarkdownStructure::of(baseline, dialect).join(QLatin1Char('\n')).toStdString())
                    << document.name << ", " << MarkdownStructure::dialectName(dialect).toStdString()
                    << ", outside text: " << text.toStdString() << "\n"
                    << markdown.toStdString();
                if (document.shownWhole) {
                    EXPECT_TRUE(MarkdownStructure::plainText(markdown, dialect).contains(visible(text)))
                        << document.name << ", " << MarkdownStructure::dialectName(dialect).toStdString()
                        << ", outside text: " << text.toStdString() << "\n"
                        << markdown.toStdString();
                }
            }
        }
    }
}

// What GitHub and markdown-it themselves show of every document: the same
// elements as with a plain word, no image, HTML or link from outside text but
// an address linked to exactly itself, and, wherever the document shows the
// text whole, that text and nothing else: no invisible character anywhere.
TEST_F(OutsideTextDocumentsTest, ReadersShowOutsideTextAsItIsAndLinkAddressesOnlyToThemselves)
{
    for (const DocumentCase &document : documentCases()) {
        QStringList markdown { document.render(plain) };
        for (const QString &text : hostileTexts())
            markdown << document.render(text);
        for (qsizetype i = 1; i < markdown.size(); ++i) {
            const QString &written = markdown.at(i);
            EXPECT_FALSE(std::any_of(written.cbegin(), written.cend(),
                [](QChar c) { return c.category() == QChar::Other_Format; }))
                << document.name
                << " holds an invisible character, outside text: " << hostileTexts().at(i - 1).toStdString()
                << "\n"
                << written.toStdString();
        }
        for (const auto reader : ReferenceMarkdown::readers()) {
            const QStringList html = ReferenceMarkdown::toHtml(markdown, reader);
            ASSERT_EQ(html.size(), markdown.size()) << document.name;
            const RenderedHtml baseline = RenderedHtml::read(html.first());
            for (qsizetype i = 1; i < html.size(); ++i) {
                const QString &text = hostileTexts().at(i - 1);
                const RenderedHtml page = RenderedHtml::read(html.at(i));
                const std::string context = std::string(document.name) + ", "
                    + ReferenceMarkdown::readerName(reader).toStdString()
                    + ", outside text: " + text.toStdString() + "\n" + html.at(i).toStdString();
                EXPECT_EQ(page.elements.join(QLatin1Char(' ')).toStdString(),
                    baseline.elements.join(QLatin1Char(' ')).toStdString())
                    << context;
                if (document.shownWhole) {
                    const QRegularExpression expected = shownInsteadOfPlain(baseline.text, text);
                    EXPECT_TRUE(expected.match(page.text).hasMatch())
                        << "shown: " << page.text.toStdString()
                        << "\nexpected: " << expected.pattern().toStdString() << "\n"
                        << context;
                }
            }
        }
    }
}

// The instruction is the user's once drafted: what the user types there is
// Markdown and renders, while the name the draft took from a page stays text,
// and saving, loading and regenerating never escape it a second time.
TEST_F(OutsideTextDocumentsTest, UserMarkdownRendersAndDraftedNamesAreEscapedOnce)
{
    const QString hostile = hostileTexts().first();
    SessionFolder folder(QStringLiteral("Edited"));
    SOPDocument document = SOPDocBuilder::save(
        makeDraft(folder.session,
            { event(Event::Kind::start, T0), click(T0 + 1, hostile), click(T0 + 2, QStringLiteral("Save")) },
            {}),
        folder.session);
    ASSERT_EQ(document.steps.size(), 2);
    const QString drafted = document.steps[0].instruction;
    EXPECT_EQ(drafted,
        QStringLiteral(
            "Click \\[Open docs\\]\\(javascript:alert\\(1\\)\\) !\\[i\\]\\(file\\:///etc/passwd\\) "
            "\\<img src=x onerror=alert\\(1\\)\\>"));

    document.steps[1].instruction
        = QStringLiteral("Press **Save**, then open [the guide](https://guide.example/start)");
    document = SOPDocBuilder::save(document, folder.session);
    for (int round = 0; round < 2; ++round) {
        document = SOPDocBuilder::load(folder.session);
        const QString before = folder.readText(QStringLiteral("sop.md"));
        EXPECT_EQ(SOPDocBuilder::regenerateMarkdown(document, folder.session), before);
        document = SOPDocBuilder::save(document, folder.session);
        EXPECT_EQ(folder.readText(QStringLiteral("sop.md")), before);
    }
    EXPECT_EQ(document.steps[0].instruction, drafted);

    const QString markdown = folder.readText(QStringLiteral("sop.md"));
    for (const auto dialect : MarkdownStructure::dialects()) {
        QTextDocument rendered;
        rendered.setMarkdown(markdown, dialect);
        QStringList links;
        bool bold = false;
        for (QTextBlock block = rendered.begin(); block.isValid(); block = block.next()) {
            for (auto it = block.begin(); !it.atEnd(); ++it) {
                const QTextCharFormat format = it.fragment().charFormat();
                if (format.isAnchor())
                    links << format.anchorHref();
                if (it.fragment().text() == QStringLiteral("Save") && format.fontWeight() > QFont::Normal)
                    bold = true;
            }
        }
        EXPECT_EQ(links, QStringList { QStringLiteral("https://guide.example/start") })
            << MarkdownStructure::dialectName(dialect).toStdString();
        EXPECT_TRUE(bold) << MarkdownStructure::dialectName(dialect).toStdString();
        EXPECT_TRUE(rendered.toPlainText().contains(QStringLiteral("1. Click ") + visible(hostile)));
    }
}
