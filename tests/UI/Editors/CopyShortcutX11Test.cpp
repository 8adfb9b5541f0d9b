#include "Core/RecordFile.h"
#include "Documents/FeedbackDocBuilder.h"
#include "Documents/SOPDocBuilder.h"
#include "Library/SessionMeta.h"
#include "Library/SessionStore.h"
#include "Model/LibraryModel.h"
#include "UI/Editors/FeedbackDetailView.h"
#include "UI/Library/LibraryBrowser.h"
#include "UI/Library/LibraryDetailView.h"
#include "UI/Library/SessionListView.h"

#include "Documents/ReviewFixtureSupport.h"
#include "Support/FinishedRecordings.h"
#include "Support/Capture/WaitUntil.h"
#include "Support/LaunchedShell.h"
#include "Support/TempLibrary.h"
#include "Support/TempSettings.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QProcess>
#include <gtest/gtest.h>

// Ctrl+Shift+C copies the shown screen's prompt (a review brief) or Markdown (an
// SOP) wherever the focus is in the main window, here in the sidebar, with the
// keys typed on the X server as a user types them.
namespace {

using tandrel::test::waitUntil;

Session writeSOP(const QString &id)
{
    return tandrel::test::writeSOPRecording(id, tandrel::test::sopWithSteps(QStringLiteral("Refund an order"), { QStringLiteral("Open the order") }));
}

struct ShownScreen
{
    const char *name;
    // Writes the recording; gives it and what the clipboard then starts with.
    std::function<std::pair<Session, QString>()> make;
};

class CopyShortcutX11Test : public ::testing::TestWithParam<ShownScreen>
{
};

TEST_P(CopyShortcutX11Test, CtrlShiftCWorksWithTheFocusInTheSidebar)
{
    qputenv("TANDREL_BYPASS_PERMISSIONS_GATE", "1");
    tandrel::test::TempSettings settings;
    tandrel::test::TempLibrary library;
    const auto [session, expected] = GetParam().make();

    tandrel::test::LaunchedShell app;
    ASSERT_TRUE(app.launch(1366, 768));
    app.browser->library()->reload();
    ASSERT_TRUE(app.browser->library()->navigate(LibrarySelection::session(session.id)));
    QWidget *screen = app.browser->detail()->currentScreen();
    ASSERT_NE(screen, nullptr);
    ASSERT_TRUE(waitUntil([&] { return screen->isVisible(); }));

    app.window->raise();
    app.window->activateWindow();
    ASSERT_TRUE(waitUntil([&] { return QApplication::activeWindow() == app.window; }));
    auto *sidebarList = app.browser->sidebar()->findChild<QAbstractItemView *>();
    ASSERT_NE(sidebarList, nullptr);
    sidebarList->setFocus(Qt::MouseFocusReason);
    ASSERT_TRUE(waitUntil([&] { return QApplication::focusWidget() == sidebarList; }));
    ASSERT_FALSE(screen->isAncestorOf(QApplication::focusWidget()));

    QApplication::clipboard()->setText(QStringLiteral("nothing copied yet"));
    ASSERT_EQ(
        QProcess::execute(QStringLiteral("xdotool"),
            { QStringLiteral("key"), QStringLiteral("--clearmodifiers"), QStringLiteral("ctrl+shift+c") }),
        0);
    EXPECT_TRUE(waitUntil([&] { return QApplication::clipboard()->text().startsWith(expected); }))
        << QApplication::clipboard()->text().toStdString();
    // The focus stayed where the user had it.
    EXPECT_EQ(QApplication::focusWidget(), sidebarList);
}

INSTANTIATE_TEST_SUITE_P(Screens, CopyShortcutX11Test,
    ::testing::Values(
        ShownScreen { "reviewBrief",
            [] {
                const Session brief = tandrel::test::copyReviewFixture(
                    QStringLiteral("ReviewWebSession"), QStringLiteral("20250301-140500-7c3e9d21"));
                FeedbackDocBuilder::build(brief, std::nullopt);
                return std::pair { brief,
                    FeedbackDetailView::readPrompt(brief.filePath(QStringLiteral("request.md"))) };
            } },
        ShownScreen { "sop",
            [] {
                const Session sop = writeSOP(QStringLiteral("20250302-101500-5a6b7c8d"));
                return std::pair { sop, QStringLiteral("Working folder: ") + sop.folder };
            } }),
    [](const ::testing::TestParamInfo<ShownScreen> &info) { return std::string(info.param.name); });

} // namespace
