#include "Core/BackgroundJobs.h"
#include "FakeSkillReviewStore.h"
#include "ReviewFixtures.h"
#include "Support/Capture/WaitUntil.h"

#include "UI/Library/LibraryStyle.h"
#include "UI/Skills/ElidedLabel.h"
#include "UI/Skills/FindingDetail.h"
#include "UI/Skills/FindingRules.h"
#include "UI/Skills/InstallTargetsView.h"
#include "UI/Skills/ReviewDecisionBar.h"
#include "UI/Skills/ReviewDetailHeader.h"
#include "UI/Skills/ReviewFilesTab.h"
#include "UI/Skills/ReviewFindingsTab.h"
#include "UI/Skills/ReviewListRow.h"
#include "UI/Skills/ReviewListView.h"
#include "UI/Skills/ReviewOverviewTab.h"
#include "UI/Skills/SectionTabs.h"
#include "UI/Skills/SkillRepoReviewSheet.h"
#include "UI/Skills/SkillReviewDetailView.h"
#include "UI/Skills/TintedPanel.h"
#include "UI/Skills/UnavailableContentView.h"

#include <QAction>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

using namespace tandrel::test;
using Status = ExternalSkillReviewStatus;

class InstallSkillsScreenGuiTest : public ::testing::Test
{
protected:
    void SetUp() override { store = std::make_shared<FakeSkillReviewStore>(dir.path() + "/quarantine"); }
    void TearDown() override
    {
        // A held worker must not outlive the fake.
        store->release();
        screen.reset();
        spinEventLoop();
    }

    InstallTargetsView *show()
    {
        screen = std::make_unique<InstallTargetsView>(nullptr, store);
        screen->resize(1200, 800);
        screen->show();
        return screen.get();
    }
    SkillReviewDetailView *detail() const { return screen->reviewDetail(); }

    QTemporaryDir dir;
    std::shared_ptr<FakeSkillReviewStore> store;
    std::unique_ptr<InstallTargetsView> screen;
};

TEST_F(InstallSkillsScreenGuiTest, NoRecordsShowsTheEmptyTextAndOnlyReviewRepo)
{
    show();
    EXPECT_TRUE(screen->emptyReviewsPanel()->isVisible());
    EXPECT_FALSE(screen->reviewSplit()->isVisible());
    EXPECT_FALSE(screen->useInInstallHandoffButton()->isVisible());
    EXPECT_TRUE(screen->reviewRepoButton()->isVisible());
    EXPECT_TRUE(screen->toolbarReviewButton()->isVisible());
    EXPECT_EQ(screen->sectionPicker()->tabText(0), "Reviewed Repos");
    EXPECT_EQ(screen->sectionPicker()->tabText(1), "Install Handoff");
}

TEST_F(InstallSkillsScreenGuiTest, TheNewestIsSelectedAndApprovingOffersTheHandoff)
{
    ExternalSkillReview tieFirst = reviewRecord("https://h/o/first.git", Status::pending, 10);
    ExternalSkillReview tieSecond = reviewRecord("https://h/o/second.git", Status::pending, 10);
    ExternalSkillReview old = reviewRecord("https://h/o/old.git", Status::approved, 1);
    store->setRecords({ old, tieFirst, tieSecond });
    show();
    ASSERT_TRUE(screen->reviewSplit()->isVisible());
    EXPECT_EQ(screen->selectedReviewID(), tieFirst.id);
    EXPECT_EQ(detail()->review()->id, tieFirst.id);
    EXPECT_EQ(screen->reviewList()->row(0)->titleLabel()->fullText(), "first");
    EXPECT_EQ(screen->reviewList()->row(1)->titleLabel()->fullText(), "second");
    EXPECT_FALSE(screen->useInInstallHandoffButton()->isVisible());

    detail()->decisionBar()->approveButton()->click();
    EXPECT_EQ(detail()->review()->status, Status::approved);
    ASSERT_TRUE(screen->useInInstallHandoffButton()->isVisible());

    int packageSignals = 0;
    QObject::connect(screen.get(), &InstallTargetsView::selectedPackageIDChanged, [&] { ++packageSignals; });
    screen->useInInstallHandoffButton()->click();
    EXPECT_EQ(screen->section(), InstallSkillsSection::installHandoff);
    EXPECT_EQ(screen->selectedPackageID(), "review:" + uuidText(tieFirst.id));
    EXPECT_EQ(screen->property("selectedPackageID").toString(), "review:" + uuidText(tieFirst.id));
    EXPECT_EQ(packageSignals, 1);
    screen->sectionPicker()->setCurrentIndex(0);
    EXPECT_EQ(screen->section(), InstallSkillsSection::reviewedRepos);
    EXPECT_EQ(screen->selectedReviewID(), tieFirst.id);
}

TEST_F(InstallSkillsScreenGuiTest, AGoneSelectionMovesToTheNewestAndRowsPickTheDetail)
{
    ExternalSkillReview a = reviewRecord("https://h/o/a.git", Status::pending, 9);
    ExternalSkillReview b = reviewRecord("https://h/o/b.git", Status::quarantined, 5);
    store->setRecords({ a, b });
    show();
    screen->reviewList()->list()->setCurrentRow(1);
    EXPECT_EQ(screen->selectedReviewID(), b.id);
    EXPECT_EQ(detail()->review()->id, b.id);
    store->setRecords({ a });
    screen->reloadReviews();
    EXPECT_EQ(screen->selectedReviewID(), a.id);
    EXPECT_EQ(detail()->review()->id, a.id);
}

TEST_F(InstallSkillsScreenGuiTest, ListRowsShowStatusCountsAndRevealTheirOwnFolder)
{
    ExternalSkillReview plain = reviewRecord("https://h/o/tools.git", Status::rejected, 9, "/q/1/repo");
    ExternalSkillReview skills = reviewRecord("https://h/o/pack.git", Status::approved, 5, "/q/2/repo");
    skills.overview = ReviewRepoOverview();
    skills.overview->skillFilePaths = { "a/SKILL.md", "b/SKILL.md" };
    skills.report.findings = { findingRecord(SecuritySeverity::notice, "x", "a") };
    store->setRecords({ plain, skills });
    show();
    ReviewListView *list = screen->reviewList();
    EXPECT_EQ(list->row(0)->statusLabel()->text(), "Rejected");
    EXPECT_EQ(list->row(0)->countTexts(), QStringList({ "0 findings" }));
    EXPECT_EQ(list->row(1)->statusLabel()->text(), "Approved");
    EXPECT_EQ(list->row(1)->countTexts(), QStringList({ "1 findings", "2 skills" }));

    QStringList revealed;
    list->setRevealer([&](const QString &folder) { revealed.append(folder); });
    QMenu *menu = list->contextMenuFor(1, screen.get());
    ASSERT_EQ(menu->actions().size(), 1);
    EXPECT_EQ(menu->actions().first()->text(), "Reveal in Files");
    menu->actions().first()->trigger();
    EXPECT_EQ(revealed, QStringList({ "/q/2/repo" }));
    EXPECT_EQ(screen->selectedReviewID(), plain.id);
}

TEST_F(InstallSkillsScreenGuiTest, SheetScansOnAWorkerAndCancelStillGainsTheReview)
{
    show();
    SkillRepoReviewSheet *sheet = screen->showReviewSheet();
    EXPECT_FALSE(sheet->primaryButton()->isEnabled());
    sheet->field()->setText(" \n ");
    EXPECT_FALSE(sheet->primaryButton()->isEnabled());
    QTest::keyClick(sheet->field(), Qt::Key_Return);
    EXPECT_FALSE(sheet->isRunning());

    store->hold();
    sheet->field()->setText("  https://example.com/o/skills.git \n");
    sheet->primaryButton()->click();
    ASSERT_TRUE(store->waitUntilWaiting());
    EXPECT_EQ(sheet->primaryButton()->text(), "Scanning...");
    EXPECT_FALSE(sheet->primaryButton()->isEnabled());
    EXPECT_TRUE(sheet->field()->isEnabled());
    EXPECT_TRUE(sheet->cancelButton()->isEnabled());

    QPointer<SkillRepoReviewSheet> watched(sheet);
    sheet->cancelButton()->click();
    EXPECT_TRUE(waitUntil([&] { return watched.isNull(); }, 5000));
    store->release();
    EXPECT_TRUE(waitUntil([&] { return screen->reviews().size() == 1; }, 5000));
    EXPECT_EQ(store->lastAddress, "https://example.com/o/skills.git");
    EXPECT_TRUE(screen->reviewSplit()->isVisible());
}

TEST_F(InstallSkillsScreenGuiTest, SheetShowsTheFailureAndClearsItOnTheNextRun)
{
    show();
    SkillRepoReviewSheet *sheet = screen->showReviewSheet();
    store->failure = QStringLiteral("fatal: repository 'https://example.com/nope.git/' not found");
    sheet->field()->setText("https://example.com/nope.git");
    sheet->primaryButton()->click();
    ASSERT_TRUE(waitUntil([&] { return !sheet->isRunning(); }, 5000));
    EXPECT_TRUE(sheet->errorLabel()->isVisible());
    EXPECT_EQ(sheet->errorLabel()->text(), *store->failure);
    EXPECT_EQ(sheet->primaryButton()->text(), "Download && Scan");
    EXPECT_TRUE(sheet->primaryButton()->isEnabled());
    EXPECT_EQ(sheet->field()->text(), "https://example.com/nope.git");

    store->failure.reset();
    store->hold();
    sheet->primaryButton()->click();
    EXPECT_FALSE(sheet->errorLabel()->isVisible());
    ASSERT_TRUE(store->waitUntilWaiting());
    QPointer<SkillRepoReviewSheet> watched(sheet);
    int reloadsBefore = store->loads;
    store->release();
    ASSERT_TRUE(waitUntil([&] { return watched.isNull(); }, 5000));
    EXPECT_GT(store->loads, reloadsBefore);
    EXPECT_EQ(screen->reviews().size(), 1);
}

TEST_F(InstallSkillsScreenGuiTest, ARescanEndingAfterASwitchLandsOnTheShownRecord)
{
    ExternalSkillReview a = reviewRecord("https://h/o/a.git", Status::pending, 9);
    ExternalSkillReview b = reviewRecord("https://h/o/b.git", Status::pending, 5);
    store->setRecords({ a, b });
    show();
    store->hold();
    detail()->header()->rescanButton()->click();
    ASSERT_TRUE(store->waitUntilWaiting());
    EXPECT_TRUE(detail()->state().isRescanning);
    EXPECT_FALSE(detail()->header()->rescanButton()->isEnabled());
    EXPECT_FALSE(detail()->header()->pullFreshButton()->isEnabled());
    EXPECT_FALSE(detail()->decisionBar()->approveButton()->isEnabled());

    screen->reviewList()->list()->setCurrentRow(1);
    EXPECT_EQ(detail()->review()->id, b.id);
    EXPECT_TRUE(detail()->state().isRescanning);
    store->failure = QStringLiteral("Can't rescan: package folder is missing (was this review rejected?)");
    store->release();
    ASSERT_TRUE(waitUntil([&] { return !detail()->state().isRescanning; }, 5000));
    EXPECT_EQ(detail()->review()->id, b.id);
    EXPECT_EQ(detail()->decisionBar()->errorLabel()->text(), *store->failure);
    EXPECT_TRUE(detail()->decisionBar()->errorLabel()->isVisible());

    // The next action clears the message as it starts (its line then says the work under way);
    // success re-reads the records.
    const QString failure = *store->failure;
    store->failure.reset();
    const QDateTime scanned = detail()->review()->report.scannedAt;
    detail()->header()->rescanButton()->click();
    EXPECT_NE(detail()->decisionBar()->errorLabel()->text(), failure);
    EXPECT_EQ(detail()->decisionBar()->errorLabel()->text(), "Scanning...");
    ASSERT_TRUE(waitUntil([&] { return detail()->review()->report.scannedAt != scanned; }, 5000));
    EXPECT_FALSE(detail()->state().isRescanning);
}

TEST_F(InstallSkillsScreenGuiTest, ADetailGoneBeforeItsRescanEndsIsNotWritten)
{
    store->setRecords({ reviewRecord("https://h/o/a.git", Status::pending, 9) });
    show();
    store->hold();
    detail()->header()->rescanButton()->click();
    ASSERT_TRUE(store->waitUntilWaiting());
    screen.reset();
    store->release();
    // The rescan ends, and its outcome finds no view to write into.
    ASSERT_TRUE(BackgroundJobs::waitForDone(std::chrono::seconds(10)));
    EXPECT_TRUE(deliverPostedEvents()) << "the queued work ran out";
}

TEST_F(InstallSkillsScreenGuiTest, DecisionsStoreTrimmedNotesAndReportFailures)
{
    ExternalSkillReview a = reviewRecord("https://h/o/a.git", Status::pending, 9, "/q/a/repo");
    a.notes = QStringLiteral("old");
    store->setRecords({ a });
    show();
    ReviewDecisionBar *bar = detail()->decisionBar();
    EXPECT_EQ(bar->notesField()->toPlainText(), "old");
    EXPECT_FALSE(bar->copyPathButton()->isEnabled());
    bar->notesField()->setPlainText("  checked the scripts \n");
    bar->approveButton()->click();
    EXPECT_EQ(store->lastNotes, "checked the scripts");
    EXPECT_EQ(bar->notesField()->toPlainText(), "  checked the scripts \n");
    EXPECT_FALSE(bar->approveButton()->isEnabled());

    QStringList copied;
    detail()->setClipboardWriter([&](const QString &text) { copied.append(text); });
    ASSERT_TRUE(bar->copyPathButton()->isEnabled());
    bar->copyPathButton()->click();
    EXPECT_EQ(copied, QStringList({ "/q/a/repo" }));
    EXPECT_EQ(bar->errorLabel()->text(), "Copied package path");
    EXPECT_TRUE(bar->errorLabel()->isVisible());

    bar->notesField()->setPlainText(" \n");
    store->setRecords({});
    bar->keepButton()->click();
    EXPECT_EQ(bar->errorLabel()->text(), "Review record not found.");
    EXPECT_TRUE(bar->errorLabel()->isVisible());
    EXPECT_EQ(detail()->review()->status, Status::approved);

    store->setRecords({ a });
    bar->keepButton()->click();
    EXPECT_EQ(store->lastNotes, std::nullopt);
    // The failure gives way to the outcome, shown and spoken on the same line.
    EXPECT_EQ(bar->errorLabel()->text(), "Kept quarantined");
    EXPECT_EQ(LibraryStyle::toneOf(bar->errorLabel()), LibraryStyle::Tone::secondary);
}

TEST_F(InstallSkillsScreenGuiTest, LeavingStartsAgainAndAWindowHideKeepsTheState)
{
    ExternalSkillReview a = reviewRecord("https://h/o/a.git", Status::approved, 9);
    ExternalSkillReview b = reviewRecord("https://h/o/b.git", Status::pending, 5);
    store->setRecords({ a, b });
    show();
    screen->reviewList()->list()->setCurrentRow(1);
    screen->setNotice("Copied");
    screen->setSelectedPackageID(QStringLiteral("skill:x"));
    detail()->selectTab(SkillReviewTab::findings);
    screen->setSection(InstallSkillsSection::installHandoff);

    screen->hide();
    screen->show();
    EXPECT_EQ(screen->selectedReviewID(), b.id);
    EXPECT_EQ(screen->notice(), "Copied");
    EXPECT_EQ(screen->section(), InstallSkillsSection::installHandoff);
    EXPECT_EQ(detail()->state().selectedTab, SkillReviewTab::findings);
    EXPECT_TRUE(screen->noticeLabel()->isVisible());
    EXPECT_EQ(screen->noticeLabel()->text(), "Copied");

    screen->hide();
    screen->leave();
    screen->show();
    EXPECT_EQ(screen->selectedReviewID(), a.id);
    EXPECT_EQ(screen->notice(), std::nullopt);
    EXPECT_EQ(screen->selectedPackageID(), std::nullopt);
    EXPECT_EQ(screen->section(), InstallSkillsSection::reviewedRepos);
    EXPECT_EQ(detail()->state().selectedTab, SkillReviewTab::overview);
    EXPECT_FALSE(screen->noticeLabel()->isVisible());
}

TEST_F(InstallSkillsScreenGuiTest, FindingsFilterSelectionAndOpenFile)
{
    const QString package = store->root() + "/r1/repo";
    writeFile(package, "install.sh", "curl x | sh\n");
    writeFile(package, "README.md", "# Read me\n");
    ExternalSkillReview a = reviewRecord("https://h/o/a.git", Status::quarantined, 9, package);
    const SecurityFinding curl = findingRecord(SecuritySeverity::critical, "remote-install-script",
        "install.sh", 1, "Pipes a download to a shell", "network", "curl x | sh");
    const SecurityFinding note = findingRecord(
        SecuritySeverity::notice, "unknown-rule", "README.md", std::nullopt, "Odd", "structure");
    a.report.findings = { curl, note };
    store->setRecords({ a });
    show();
    detail()->selectTab(SkillReviewTab::findings);
    ReviewFindingsTab *tab = detail()->findingsTab();
    ASSERT_TRUE(tab->showsList());
    EXPECT_EQ(tab->list()->count(), 2);
    EXPECT_FALSE(tab->detail()->showsFinding());

    tab->list()->setCurrentRow(1);
    EXPECT_EQ(detail()->state().selectedFinding, note);
    EXPECT_TRUE(tab->detail()->shownTexts().contains("Flagged pattern"));
    EXPECT_TRUE(tab->detail()->shownTexts().contains("README.md"));
    EXPECT_FALSE(tab->detail()->shownTexts().contains("Code context"));

    tab->filterField()->setText("network");
    emit tab->filterField()->textEdited("network");
    EXPECT_EQ(tab->list()->count(), 1);
    // The finding the filter hid gives way to the nearest one still listed, and the detail follows it.
    EXPECT_EQ(detail()->state().selectedFinding, curl);
    EXPECT_TRUE(tab->detail()->showsFinding());
    EXPECT_EQ(tab->list()->selectedItems().size(), 1);

    // A filter that lists nothing, once cleared, gives back the finding the
    // person was on before it: chosen, selected, the detail following.
    const auto emptyFilterCleared = [&](int onRow, const SecurityFinding &expected) {
        SCOPED_TRACE(expected.category.toStdString());
        emit tab->filterField()->textEdited("");
        tab->list()->setCurrentRow(onRow);
        ASSERT_EQ(detail()->state().selectedFinding, expected);
        emit tab->filterField()->textEdited("nothing matches");
        EXPECT_FALSE(tab->showsList());
        EXPECT_EQ(tab->noFindings()->titleText(), "No findings");
        EXPECT_FALSE(tab->detail()->showsFinding());
        emit tab->filterField()->textEdited("");
        ASSERT_TRUE(tab->showsList());
        EXPECT_EQ(tab->list()->currentRow(), onRow);
        EXPECT_EQ(detail()->state().selectedFinding, expected);
        ASSERT_EQ(tab->list()->selectedItems().size(), 1);
        EXPECT_EQ(tab->list()->row(tab->list()->selectedItems().first()), onRow);
        EXPECT_TRUE(tab->detail()->showsFinding());
        EXPECT_TRUE(tab->detail()->shownTexts().contains(FindingRules::location(expected)));
    };
    emptyFilterCleared(1, note);
    emptyFilterCleared(0, curl);

    QMenu *menu = tab->contextMenuFor(0, screen.get());
    ASSERT_EQ(menu->actions().first()->text(), "Open File");
    menu->actions().first()->trigger();
    EXPECT_EQ(detail()->state().selectedTab, SkillReviewTab::files);
    EXPECT_EQ(detail()->state().selectedFinding, curl);
    EXPECT_EQ(detail()->state().selectedRelativePath, "install.sh");
    EXPECT_EQ(detail()->state().fileDraft, "curl x | sh\n");
    ReviewFilesTab *files = detail()->filesTab();
    EXPECT_TRUE(files->findingCaption()->isVisible());
    EXPECT_EQ(files->findingCaption()->text(), "remote-install-script at line 1");
    EXPECT_TRUE(files->contextBox()->isVisible());
    EXPECT_EQ(files->shownBody(), "editor");

    detail()->selectTab(SkillReviewTab::findings);
    EXPECT_EQ(tab->list()->currentRow(), 0);
    EXPECT_EQ(tab->filterField()->text(), "");
}

TEST_F(InstallSkillsScreenGuiTest, OverviewShowsItsPartsOrTheEmptyState)
{
    ExternalSkillReview bare = reviewRecord("https://h/o/bare.git", Status::pending, 9);
    ExternalSkillReview full = reviewRecord("https://h/o/full.git", Status::pending, 5);
    full.overview = ReviewRepoOverview();
    full.overview->skillName = QStringLiteral("Deploy Helper");
    full.overview->skillDescription = QStringLiteral("Deploys things.");
    full.overview->detectedTargets = { InstallTargetKind::claude, InstallTargetKind::agentsShared };
    full.overview->usageHints = { "run one", "run two", "run three" };
    full.overview->primaryDocPath = QStringLiteral("docs/README.md");
    store->setRecords({ bare, full });
    show();
    EXPECT_EQ(detail()->overviewTab()->shownTexts(),
        QStringList({ "No overview",
            "This review was created before overview extraction or no readable docs were found." }));
    screen->reviewList()->list()->setCurrentRow(1);
    EXPECT_EQ(detail()->overviewTab()->shownTexts(),
        QStringList({ "Deploy Helper", "Deploys things.", "Detected targets", "claude, agentsShared", "Usage",
            "run one", "run two", "run three", "docs/README.md",
            "No readable README or SKILL.md preview was found." }));

    // Front matter that is not YAML is named under the description.
    full.overview->frontmatterProblem
        = QStringLiteral("The front matter is not valid YAML (line 2, column 13: illegal map value).");
    detail()->overviewTab()->render(full);
    QDir().mkpath(TANDREL_BINARY_DIR "/screenshots");
    QCoreApplication::processEvents();
    screen->grab().save(TANDREL_BINARY_DIR "/screenshots/review-overview-front-matter.png");
    const QStringList texts = detail()->overviewTab()->shownTexts();
    ASSERT_GE(texts.size(), 3);
    EXPECT_EQ(texts.mid(0, 3),
        QStringList({ "Deploy Helper", "Deploys things.",
            "The front matter is not valid YAML (line 2, column 13: illegal map value)." }));
}

} // namespace
