#include "Documents/FeedbackDocBuilder.h"
#include "Model/LibraryModel.h"
#include "UI/Editors/BrowserEvidenceView.h"
#include "UI/Editors/CodeEditorView.h"
#include "UI/Editors/FeedbackDetailView.h"
#include "UI/Editors/ReviewBriefRequest.h"
#include "UI/Editors/ReviewBriefRequestSection.h"
#include "UI/Editors/ScreenshotStrip.h"
#include "UI/Editors/ThumbnailView.h"
#include "UI/Library/LibraryBrowser.h"
#include "UI/Library/LibraryDetailView.h"
#include "UI/Shell/MainWindow.h"
#include "UI/Shell/TandrelShell.h"

#include "Documents/ReviewFixtureSupport.h"
#include "Support/Capture/CaptureHarness.h"
#include "Support/Capture/WaitUntil.h"
#include "Support/LaunchedShell.h"
#include "Support/TempLibrary.h"
#include "Support/TempSettings.h"

#include <Qsci/qsciscintilla.h>

#include <QAction>
#include <QImage>
#include <QPixmap>
#include <QScrollArea>
#include <gtest/gtest.h>

namespace {

using tandrel::test::waitUntil;

// The running application shows a selected review brief on this screen; the
// pictures are kept in the build folder for a person to look at.
TEST(FeedbackDetailX11Test, TheShellShowsASelectedReviewBrief)
{
    qputenv("TANDREL_BYPASS_PERMISSIONS_GATE", "1");
    tandrel::test::TempSettings settings;
    tandrel::test::TempLibrary library;
    const Session web = tandrel::test::copyReviewFixture("ReviewWebSession", "20250301-140500-7c3e9d21");
    FeedbackDocBuilder::build(web, std::nullopt);

    tandrel::test::LaunchedShell app;
    ASSERT_TRUE(app.launch(1280, 900));
    LibraryBrowser *browser = app.browser;
    MainWindow *window = app.window;

    ASSERT_TRUE(browser->library()->navigate(LibrarySelection::session(web.id)));
    auto *screen = qobject_cast<FeedbackDetailView *>(browser->detail()->currentScreen());
    ASSERT_NE(screen, nullptr);
    EXPECT_TRUE(waitUntil([&] { return screen->isVisible(); }));
    EXPECT_EQ(screen->session().id, web.id);
    EXPECT_TRUE(screen->request()->isFileAvailable());
    EXPECT_TRUE(screen->showsEvidencePanel());
    for (ThumbnailView *thumbnail : screen->findChildren<ThumbnailView *>())
        EXPECT_TRUE(waitUntil([&] { return !thumbnail->isLoading(); }));
    EXPECT_TRUE(tandrel::test::deliverPostedEvents()) << "the queued work ran out";
    const QImage preview = window->grab().toImage();

    screen->editAction()->trigger();
    ASSERT_TRUE(screen->requestSection()->showsEditor());
    const QList<QScrollArea *> scrollers
        = screen->findChildren<QScrollArea *>(QString(), Qt::FindDirectChildrenOnly);
    ASSERT_EQ(scrollers.size(), 1);
    scrollers.first()->ensureWidgetVisible(screen->requestSection()->editor(), 0, 0);
    EXPECT_TRUE(tandrel::test::deliverPostedEvents()) << "the queued work ran out";
    const QImage editor = window->grab().toImage();
    EXPECT_NE(preview, editor);

    const QString folder = QStringLiteral(TANDREL_BINARY_DIR);
    ASSERT_TRUE(preview.save(folder + "/review-brief-preview.png"));
    ASSERT_TRUE(editor.save(folder + "/review-brief-editor.png"));
}

} // namespace
