#include "Documents/SOPDocBuilder.h"

#include "DocumentTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using tandrel::test::utc;

namespace {

SOPStep actionStep(const QString &instruction)
{
    SOPStep step;
    step.id = instruction;
    step.instruction = instruction;
    return step;
}

SOPDocument baseDocument()
{
    SOPDocument document;
    document.title = QStringLiteral("Refund an order");
    document.createdAt = utc(QStringLiteral("2025-03-01T14:05:00Z"));
    document.updatedAt = document.createdAt;
    return document;
}

TEST(SOPMarkdownTest, RendersTheFullTemplate)
{
    SOPDocument document = baseDocument();
    document.purpose = QStringLiteral("Give a customer their money back.");
    document.prerequisites
        = { QStringLiteral("  An admin account"), QStringLiteral("   "), QStringLiteral("The order number") };
    document.completionCriteria = { QStringLiteral("The order shows Refunded") };
    document.notes = { QStringLiteral("Refunds over 500 need a second approver.") };

    SOPStep open = actionStep(QStringLiteral("Click Orders"));
    open.app = QStringLiteral("Firefox");
    open.window = QStringLiteral("Shop admin");
    open.url = QStringLiteral("https://shop.example/admin");
    open.timecode = 3.4;
    open.originalScreenshotPath = QStringLiteral("clicks/click-001.png");
    open.narration = QStringLiteral("First open the orders list.");
    SOPStep hidden = actionStep(QStringLiteral("Scroll around"));
    hidden.included = false;
    SOPStep tip = actionStep(QStringLiteral("Search by e-mail when the number is unknown"));
    tip.type = SOPStepType::tip;
    SOPStep refund = actionStep(QStringLiteral("Click Refund"));
    refund.details = QStringLiteral("The button sits under the totals.");
    refund.app = QStringLiteral("Firefox");
    refund.focusedScreenshotPath = QStringLiteral("clicks/click-002-focus.png");
    refund.originalScreenshotPath = QStringLiteral("clicks/click-002.png");
    refund.timecode = 59.5;
    SOPStep warning = actionStep(QStringLiteral("Refunds can't be undone"));
    warning.type = SOPStepType::warning;
    warning.url = QString();
    document.steps = { open, hidden, tip, refund, warning };
    document.sourceMedia.videoPath = QStringLiteral("video/walkthrough.mov");
    document.sourceMedia.transcriptPath = QStringLiteral("narration/narration.txt");

    tandrel::test::expectGolden(
        SOPDocBuilder::renderMarkdownUnchecked(document), QStringLiteral("sop-template.md"));
}

TEST(SOPMarkdownTest, WithoutIncludedStepsThereIsNoStepsSection)
{
    SOPDocument document = baseDocument();
    SOPStep step = actionStep(QStringLiteral("Hidden"));
    step.included = false;
    document.steps = { step };
    document.prerequisites = { QStringLiteral(" "), QStringLiteral("\n") };
    EXPECT_EQ(SOPDocBuilder::renderMarkdownUnchecked(document), QStringLiteral("# Refund an order\n\n"));

    document.title.clear();
    EXPECT_EQ(SOPDocBuilder::renderMarkdownUnchecked(document), QStringLiteral("# \n\n"));
}

TEST(SOPMarkdownTest, ContextLineTakesWhatIsPresent)
{
    struct Case
    {
        std::optional<QString> app;
        std::optional<QString> window;
        std::optional<QString> url;
        QString expectedTail;
    };
    const QList<Case> cases {
        { QStringLiteral("Files"), std::nullopt, std::nullopt, QStringLiteral("- Context: Files\n\n") },
        { QStringLiteral("Files"), QStringLiteral("Home"), std::nullopt,
            QStringLiteral("- Context: Files \u2014 Home\n\n") },
        { std::nullopt, QStringLiteral("Home"), std::nullopt, QStringLiteral("- Context: Home\n\n") },
        // An empty address writes no line but still closes the block.
        { std::nullopt, std::nullopt, QString(), QStringLiteral("\n") },
        { std::nullopt, std::nullopt, std::nullopt, QString() },
        // Recorded from other programs and pages: inert text on its own line.
        { QStringLiteral("App](x)"), QStringLiteral("Shop\n## Injected <b>"),
            QStringLiteral("https://a.test/p(1)\n- [link](javascript:x)"),
            QStringLiteral("- Context: App\\]\\(x\\) \u2014 Shop \\#\\# Injected \\<b\\>\n"
                           "- URL: [https\\://a.test/p\\(1\\)](https://a.test/p\\(1\\)) - "
                           "\\[link\\]\\(javascript:x\\)\n\n") },
    };
    for (const Case &c : cases) {
        SOPDocument document = baseDocument();
        SOPStep step = actionStep(QStringLiteral("Go"));
        step.app = c.app;
        step.window = c.window;
        step.url = c.url;
        document.steps = { step };
        EXPECT_EQ(SOPDocBuilder::renderMarkdownUnchecked(document),
            QStringLiteral("# Refund an order\n\n## Steps\n\n### 1. Go\n\n") + c.expectedTail);
    }
}

TEST(SOPMarkdownTest, LineBreaksInUserTextCannotStartHeadings)
{
    SOPDocument document = baseDocument();
    document.title = QStringLiteral("Refund\n# Injected");
    SOPStep step = actionStep(QStringLiteral("Click Save\r\n## Not a heading"));
    step.narration = QStringLiteral("first line\n# still narration");
    SOPStep tip = actionStep(QStringLiteral("Mind\n### this"));
    tip.type = SOPStepType::tip;
    document.steps = { step, tip };
    EXPECT_EQ(SOPDocBuilder::renderMarkdownUnchecked(document),
        QStringLiteral("# Refund # Injected\n\n"
                       "## Steps\n\n"
                       "### 1. Click Save ## Not a heading\n\n"
                       "> first line\n> # still narration\n\n"
                       "### 2. Tip\n\n> **Tip:** Mind\n> ### this\n\n"));
}

// A screenshot path that is a valid file name can still hold Markdown syntax:
// the image target is percent-encoded.
TEST(SOPMarkdownTest, ScreenshotTargetsCannotLeaveTheImage)
{
    SOPDocument document = baseDocument();
    SOPStep step = actionStep(QStringLiteral("Go"));
    step.originalScreenshotPath = QStringLiteral("clicks/a) b.png");
    document.steps = { step };
    EXPECT_EQ(SOPDocBuilder::renderMarkdownUnchecked(document),
        QStringLiteral("# Refund an order\n\n## Steps\n\n### 1. Go\n\n![Step 1](clicks/a%29%20b.png)\n\n"));
}

TEST(SOPMarkdownTest, TimecodesRoundHalvesAwayAndNeverGoNegative)
{
    const QList<QPair<double, QString>> cases {
        { 0, "0:00" },
        { 59.4, "0:59" },
        { 59.5, "1:00" },
        { 3725, "62:05" },
        { -4, "0:00" },
        { -0.4, "0:00" },
        { 600.49, "10:00" },
        { std::nan(""), "0:00" },
    };
    for (const auto &[seconds, expected] : cases)
        EXPECT_EQ(SOPDocBuilder::formatTimecode(seconds), expected) << seconds;
    // Out-of-range values must not bring the process down.
    EXPECT_FALSE(SOPDocBuilder::formatTimecode(std::numeric_limits<double>::infinity()).isEmpty());
    EXPECT_FALSE(SOPDocBuilder::formatTimecode(1e300).isEmpty());
}

TEST(SOPMarkdownTest, PreferredScreenshotIsTheTrimmedCloseUpThenTheOriginal)
{
    SOPStep step = actionStep(QStringLiteral("x"));
    EXPECT_EQ(SOPDocBuilder::preferredScreenshot(step), std::nullopt);
    step.originalScreenshotPath = QStringLiteral(" clicks/a.png ");
    step.focusedScreenshotPath = QStringLiteral("   ");
    EXPECT_EQ(SOPDocBuilder::preferredScreenshot(step), QStringLiteral("clicks/a.png"));
    step.focusedScreenshotPath = QStringLiteral("clicks/a-focus.png\n");
    EXPECT_EQ(SOPDocBuilder::preferredScreenshot(step), QStringLiteral("clicks/a-focus.png"));
}

} // namespace
