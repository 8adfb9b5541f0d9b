#include "QuarantinedReview.h"
#include "ReviewFixtures.h"
#include "Support/Capture/CaptureHarness.h"
#include "Support/Capture/WaitUntil.h"
#include "Support/LaunchedShell.h"
#include "Support/TempLibrary.h"
#include "Support/TempSettings.h"

#include "Model/LibraryModel.h"
#include "Skills/SkillQuarantineStore.h"
#include "UI/Library/LibraryBrowser.h"
#include "UI/Library/LibraryDetailView.h"
#include "UI/Shell/MainWindow.h"
#include "UI/Shell/TandrelShell.h"
#include "UI/Skills/InstallTargetsView.h"
#include "UI/Skills/ReviewFindingsTab.h"
#include "UI/Skills/SkillRepoReviewSheet.h"
#include "UI/Skills/SkillReviewDetailView.h"

#include <QImage>
#include <QLineEdit>
#include <QListWidget>
#include <QPixmap>
#include <QProcess>
#include <QPushButton>
#include <gtest/gtest.h>

namespace {

using namespace tandrel::test;

// The running application on a real X server: Ctrl+4 opens Install Skills
// on a fixture review; a picture of each tab is kept in the build folder.
TEST(InstallSkillsX11Test, CtrlFourOpensTheReviewOfAFixtureRepository)
{
    qputenv("TANDREL_BYPASS_PERMISSIONS_GATE", "1");
    TempSettings settings;
    TempLibrary library;
    const ExternalSkillReview review = writeFixtureReview();

    tandrel::test::LaunchedShell app;
    ASSERT_TRUE(app.launch(1280, 860));
    LibraryBrowser *browser = app.browser;
    MainWindow *window = app.window;
    window->activateWindow();
    ASSERT_TRUE(waitUntil([&] { return window->isActiveWindow(); }, 10000));

    ASSERT_EQ(QProcess::execute("xdotool", { "key", "--clearmodifiers", "ctrl+4" }), 0);
    ASSERT_TRUE(
        waitUntil([&] { return browser->detail()->currentScreen() == browser->installTargets(); }, 10000));
    InstallTargetsView *screen = browser->installTargets();
    SkillReviewDetailView *detail = screen->reviewDetail();
    ASSERT_TRUE(waitUntil([&] { return detail->review().has_value(); }, 10000));
    EXPECT_EQ(detail->review()->id, review.id);
    EXPECT_TRUE(deliverPostedEvents()) << "the queued work ran out";
    const QString folder = QStringLiteral(TANDREL_BINARY_DIR);
    ASSERT_TRUE(window->grab().toImage().save(folder + "/install-skills-overview.png"));

    detail->selectTab(SkillReviewTab::findings);
    detail->findingsTab()->list()->setCurrentRow(0);
    EXPECT_TRUE(deliverPostedEvents()) << "the queued work ran out";
    ASSERT_TRUE(window->grab().toImage().save(folder + "/install-skills-findings.png"));

    detail->openFinding(review.report.findings.first());
    EXPECT_TRUE(deliverPostedEvents()) << "the queued work ran out";
    EXPECT_EQ(detail->state().selectedRelativePath, "scripts/collect.sh");
    ASSERT_TRUE(window->grab().toImage().save(folder + "/install-skills-files.png"));

    screen->setSection(InstallSkillsSection::installHandoff);
    EXPECT_TRUE(deliverPostedEvents()) << "the queued work ran out";
    ASSERT_TRUE(window->grab().toImage().save(folder + "/install-skills-handoff.png"));
    screen->setSection(InstallSkillsSection::reviewedRepos);
    SkillRepoReviewSheet *sheet = screen->showReviewSheet();
    sheet->field()->setText("https://github.com/example/another-skill.git");
    ASSERT_TRUE(waitUntil([&] { return sheet->isVisible(); }, 5000));
    EXPECT_TRUE(deliverPostedEvents()) << "the queued work ran out";
    ASSERT_TRUE(sheet->grab().toImage().save(folder + "/install-skills-review-sheet.png"));
    sheet->cancelButton()->click();

    // Away and back: the screen starts again on the newest review's overview.
    browser->library()->navigate(LibrarySelection::skillsLibrary());
    browser->library()->navigate(LibrarySelection::installTargets());
    EXPECT_TRUE(deliverPostedEvents()) << "the queued work ran out";
    EXPECT_EQ(detail->state().selectedTab, SkillReviewTab::overview);
    EXPECT_EQ(detail->review()->id, review.id);
}

} // namespace
