#include "LibraryBrowserFixture.h"

#include "UI/Library/CaptureSection.h"
#include "UI/Library/CaptureSectionModel.h"
#include "UI/Library/DeleteRequest.h"
#include "UI/Library/InlineMarkdown.h"
#include "UI/Library/LibraryDisplayName.h"
#include "UI/Library/SessionRow.h"

#include <QToolButton>
#include <gtest/gtest.h>

namespace {

using Action = CaptureSectionModel::Action;
using State = CaptureSectionModel::State;

struct ButtonCase
{
    const char *name;
    State state;
    // title, systemImage, disabled, primary, destructive per expected button
    QList<std::tuple<QString, QString, bool, bool, bool>> buttons;
    std::optional<QString> status;
};

State state(bool recording, bool stopping, bool countingDown, SessionKind kind = SessionKind::workflow,
    bool voice = false, bool transcribing = false, QString last = {})
{
    State s;
    s.isRecording = recording;
    s.isStopping = stopping;
    s.isCountingDown = countingDown;
    s.currentSessionKind = kind;
    s.isVoiceRecording = voice;
    s.isTranscribingVoice = transcribing;
    s.lastEventDescription = std::move(last);
    return s;
}

TEST(CaptureSectionModelTest, ButtonsTitlesAndEnabledStatesForEachCoordinatorState)
{
    const auto idle = [](bool disabled) {
        return QList<std::tuple<QString, QString, bool, bool, bool>> {
            { "SOP Creator", "doc.text.fill", disabled, true, false },
            { "Design & Dev", "paintpalette.fill", disabled, false, false },
            { "Skill Creator", "hammer.fill", false, false, false },
        };
    };
    const ButtonCase cases[] = {
        { "idle", state(false, false, false), idle(false), std::nullopt },
        { "counting down", state(false, false, true), idle(true), std::nullopt },
        { "sop recording", state(true, false, false, SessionKind::sop, false, false, "click in Files"),
            { { "Stop", "stop.circle.fill", false, true, true } }, QStringLiteral("click in Files") },
        { "review finishing", state(true, true, false, SessionKind::feedback),
            { { "Finishing", "hourglass", true, true, true } }, QStringLiteral("Recording in progress...") },
        { "workflow recording", state(true, false, false),
            { { "Stop", "stop.circle.fill", false, true, true }, { "Voice On", "mic", false, false, false } },
            QStringLiteral("Recording in progress...") },
        { "workflow voice note", state(true, false, false, SessionKind::workflow, true),
            { { "Stop", "stop.circle.fill", false, true, true },
                { "Voice Off", "mic.fill", false, false, true } },
            QStringLiteral("Recording in progress...") },
        { "workflow transcribing", state(true, false, false, SessionKind::workflow, false, true),
            { { "Stop", "stop.circle.fill", false, true, true }, { "Voice On", "mic", true, false, false } },
            QStringLiteral("Recording in progress...") },
        { "workflow finishing", state(true, true, false),
            { { "Finishing", "hourglass", true, true, true }, { "Voice On", "mic", true, false, false } },
            QStringLiteral("Recording in progress...") },
    };
    for (const ButtonCase &c : cases) {
        const QList<CaptureSectionModel::Button> buttons = CaptureSectionModel::buttons(c.state);
        ASSERT_EQ(buttons.size(), c.buttons.size()) << c.name;
        for (qsizetype i = 0; i < buttons.size(); ++i) {
            const auto &[title, image, disabled, primary, destructive] = c.buttons[i];
            EXPECT_EQ(buttons[i].title, title) << c.name;
            EXPECT_EQ(buttons[i].systemImage, image) << c.name;
            EXPECT_EQ(buttons[i].isDisabled, disabled) << c.name << " " << title.toStdString();
            EXPECT_EQ(buttons[i].isPrimary, primary) << c.name;
            EXPECT_EQ(buttons[i].isDestructive, destructive) << c.name;
        }
        EXPECT_EQ(CaptureSectionModel::statusLine(c.state), c.status) << c.name;
    }
}

class CaptureSectionGuiTest : public tandrel::test::LibraryBrowserFixture
{
};

TEST_F(CaptureSectionGuiTest, FollowsTheCoordinatorThroughCountdownRecordingAndStop)
{
    CaptureSection section(coordinator.get(), model.get());
    section.show();
    ASSERT_EQ(section.buttons().size(), 3);
    EXPECT_TRUE(section.showsExplanation());
    EXPECT_EQ(section.button(Action::designReview)->toolTip(),
        "Start a Design Review session with the Chrome browser companion — DOM pins, computed styles, and "
        "viewport context for design and front-end work.");

    section.button(Action::sopCapture)->click();
    ASSERT_TRUE(tandrel::test::waitUntil([&] { return coordinator->isCountingDown(); }));
    EXPECT_FALSE(section.button(Action::sopCapture)->isEnabled());
    EXPECT_FALSE(section.button(Action::designReview)->isEnabled());
    EXPECT_TRUE(section.button(Action::skillCreator)->isEnabled());

    fakes.countdown->finish(RecordingCountdownResult::completed);
    waitForRecording();
    ASSERT_EQ(section.buttons().size(), 1); // an SOP capture: stop only
    EXPECT_EQ(section.buttons()[0]->text(), "Stop");
    EXPECT_FALSE(section.statusText().isEmpty());
    EXPECT_FALSE(section.showsExplanation());
    section.button(Action::stop)->click();
    EXPECT_TRUE(tandrel::test::waitUntil([&] { return !coordinator->isRecording(); }));
    EXPECT_EQ(section.buttons().size(), 3);
    EXPECT_EQ(section.statusText(), "");
}

TEST(LibraryTextsTest, DisplayNamesCountsAndDeleteRequests)
{
    Session session;
    session.id = "s-1";
    session.kind = SessionKind::sop;
    EXPECT_EQ(LibraryDisplayName::of(session), "s-1");
    session.name = QString();
    EXPECT_EQ(LibraryDisplayName::of(session), "s-1");
    session.name = "  ";
    EXPECT_EQ(LibraryDisplayName::of(session), "  ");
    EXPECT_EQ(LibraryDisplayName::stepCount(0), "0 steps");
    EXPECT_EQ(LibraryDisplayName::stepCount(1), "1 step");
    EXPECT_EQ(LibraryDisplayName::stepCount(2), "2 steps");

    session.name = "Books";
    const DeleteRequest sop = DeleteRequest::session(session);
    EXPECT_EQ(sop.title, "Delete Books?");
    EXPECT_EQ(sop.actionTitle, "Delete SOP");
    session.kind = SessionKind::webFeedback;
    EXPECT_EQ(DeleteRequest::session(session).actionTitle, "Delete Review Brief");
    EXPECT_NE(DeleteRequest::session(session).id, DeleteRequest::session(session).id);
    Project project;
    project.id = "p-1";
    EXPECT_EQ(DeleteRequest::project(project).title, "Delete p-1?");

    const QDateTime now = QDateTime::fromSecsSinceEpoch(100000, Qt::UTC);
    EXPECT_EQ(SessionRow::relativeDate(now.addSecs(-30), now), "just now");
    EXPECT_EQ(SessionRow::relativeDate(now.addSecs(-60), now), "1 minute ago");
    EXPECT_EQ(SessionRow::relativeDate(now.addSecs(-7200), now), "2 hours ago");
}

TEST(InlineMarkdownTest, InlineMarksOnlyEscapedWithWhiteSpaceKept)
{
    const struct
    {
        const char *markdown;
        const char *html; // inside the wrapper
    } cases[] = {
        { "a **b** c", "a <b>b</b> c" },
        { "*it* and _it_", "<i>it</i> and <i>it</i>" },
        { "`<b>x</b>`", "<code>&lt;b&gt;x&lt;/b&gt;</code>" },
        { "# Title\n- item", "# Title\n- item" },
        { "snake_case_name", "snake_case_name" },
        { "2 * 3 * 4", "2 * 3 * 4" },
        { "[site](https://example.com/a?b=1&c=2)", "<a href=\"https://example.com/a?b=1&amp;c=2\">site</a>" },
        { "[x](javascript:alert(1))", "[x](javascript:alert(1))" },
        { "<script>&", "&lt;script&gt;&amp;" },
        { "**bold\nacross**", "**bold\nacross**" },
        { "  indented\n\tline", "  indented\n\tline" },
        { "\\*literal\\*", "*literal*" },
        // Page text as the documents escape it shows as typed, and stays no link.
        { "\\[x\\]\\(https://e.test\\) \\<img\\> \\`t\\`", "[x](https://e.test) &lt;img&gt; `t`" },
        { "```\ncode\n```", "```\ncode\n```" },
        // Addresses as the documents write them: linked to themselves, shown exactly.
        { "[bob\\@example.test](mailto:bob@example.test) a\\|b \\~ \\: \\& \\- \\+ \\= \\! \\.",
            "<a href=\"mailto:bob@example.test\">bob@example.test</a> a|b ~ : &amp; - + = ! ." },
        { "[https\\://x.test/a\\_\\(b\\)\\_c](https://x.test/a_\\(b\\)_c) and "
          "[www\\.x.test/(d)](http://www.x.test/(d)).",
            "<a href=\"https://x.test/a_(b)_c\">https://x.test/a_(b)_c</a> and "
            "<a href=\"http://www.x.test/(d)\">www.x.test/(d)</a>." },
    };
    for (const auto &c : cases) {
        EXPECT_EQ(InlineMarkdown::toHtml(QString::fromUtf8(c.markdown)),
            QStringLiteral("<div style=\"white-space: pre-wrap\">") + QString::fromUtf8(c.html)
                + QStringLiteral("</div>"))
            << c.markdown;
    }
}

} // namespace

#include "UI/Icons/SymbolIcon.h"

#include <QFile>
#include <QPixmap>

namespace {

TEST(LibrarySymbolsTest, EverySymbolOfTheLibraryScreensHasABundledDrawing)
{
    const char *symbols[] = {
        "record.circle",
        "mic.circle",
        "mic",
        "mic.fill",
        "stop.circle.fill",
        "hourglass",
        "doc.text.fill",
        "doc.text",
        "paintpalette.fill",
        "hammer.fill",
        "hammer",
        "sparkles",
        "text.quote",
        "square.and.arrow.up",
        "folder",
        "plus",
        "chevron.right",
        "circle",
        "pencil.circle",
        "checkmark.circle.fill",
        "checkmark.circle",
        "checkmark.seal.fill",
        "bolt.fill",
        "eye.fill",
        "link",
        "point.topleft.down.curvedto.point.bottomright.up",
        "bubble.left.and.text.bubble.right",
        "ellipsis.circle",
        "pencil",
        "trash",
        "brain.head.profile.fill",
        "square.and.pencil",
        "list.bullet.rectangle",
        "exclamationmark.triangle.fill",
        "externaldrive",
    };
    for (const char *symbol : symbols) {
        EXPECT_TRUE(QFile::exists(QStringLiteral(":/icons/%1.svg").arg(QLatin1String(symbol)))) << symbol;
        EXPECT_FALSE(SymbolIcon::icon(QLatin1String(symbol)).pixmap(16, 16).isNull()) << symbol;
    }
    EXPECT_EQ(SymbolIcon::freedesktopName("trash"), "edit-delete");
}

} // namespace
