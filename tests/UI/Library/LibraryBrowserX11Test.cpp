#include "Core/RecordFile.h"
#include "Library/ProjectStore.h"
#include "Library/SessionMeta.h"
#include "Library/SessionStore.h"
#include "Model/LibraryModel.h"
#include "Support/Capture/CaptureHarness.h"
#include "Support/Capture/WaitUntil.h"
#include "Support/FinishedRecordings.h"
#include "Support/TempLibrary.h"
#include "Support/TempSettings.h"
#include "UI/Library/LibraryBrowser.h"
#include "UI/Library/LibraryDetailView.h"
#include "UI/Library/SessionListView.h"
#include "UI/Shell/MainWindow.h"
#include "UI/Shell/TandrelShell.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QPixmap>
#include <QTreeView>
#include <gtest/gtest.h>

namespace {

using tandrel::test::waitUntil;

void writeSession(const QString &id, SessionKind kind, qint64 createdAt, std::optional<QString> name,
    const QByteArray &processDoc = {})
{
    const QString folder = tandrel::test::writeFinishedRecording(
        id, kind, QDateTime::fromSecsSinceEpoch(createdAt, Qt::UTC), 90, std::move(name))
                               .folder;
    if (!processDoc.isEmpty()) {
        QFile file(folder + QStringLiteral("/process.md"));
        file.open(QIODevice::WriteOnly);
        file.write(processDoc);
    }
}

ProjectStep step(const QString &id, const QString &name, ProjectStepStatus status, QStringList dependsOn,
    std::optional<QString> sessionId = std::nullopt)
{
    ProjectStep step;
    step.id = id;
    step.name = name;
    step.status = status;
    step.dependsOn = std::move(dependsOn);
    step.sessionId = std::move(sessionId);
    return step;
}

// The running application's main window on a real X server, browsing a small
// library; the picture is kept in the build folder for a person to look at.
TEST(LibraryBrowserX11Test, MainWindowBrowsesAFixtureLibrary)
{
    qputenv("TANDREL_BYPASS_PERMISSIONS_GATE", "1");
    tandrel::test::TempSettings settings;
    tandrel::test::TempLibrary library;
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    writeSession("20261212-091500-1a2b3c4d", SessionKind::workflow, now - 7200,
        QStringLiteral("Issue a refund"),
        "# Issue a refund\n1. Open **Stripe** and find the charge\n2. Click `Refund`\n");
    writeSession("20261212-101500-5e6f7a8b", SessionKind::workflow, now - 3600, std::nullopt);
    writeSession(
        "20261211-161000-0c1d2e3f", SessionKind::sop, now - 90000, QStringLiteral("Month-end close"));
    writeSession("20261210-120000-9a8b7c6d", SessionKind::webFeedback, now - 180000,
        QStringLiteral("Checkout review"));
    Project project;
    project.id = "20261201-090000-onboarding";
    project.name = "Customer onboarding";
    project.createdAt = QDateTime::fromSecsSinceEpoch(now - 900000, Qt::UTC);
    project.updatedAt = QDateTime::fromSecsSinceEpoch(now - 600, Qt::UTC);
    project.steps = {
        step("create-account", "Create the account", ProjectStepStatus::complete, {},
            "20261212-091500-1a2b3c4d"),
        step("send-welcome", "Send the welcome pack", ProjectStepStatus::draft, { "create-account" }),
        step("book-call", "Book the kick-off call", ProjectStepStatus::notStarted, { "send-welcome" }),
    };
    ProjectStore::save(project);

    tandrel::test::CaptureFakes fakes;
    fakes.activeApp->frontmost = ActivatedApplication { QStringLiteral("Files"), std::nullopt };
    TandrelShell::Options options;
    options.startBrowserCompanion = false;
    options.makeCaptureSources = [&fakes] { return fakes.sources(); };
    TandrelShell shell(options);
    LibraryBrowser *browser = LibraryBrowser::install(shell);
    shell.launch();
    MainWindow *window = shell.mainWindow();
    ASSERT_TRUE(waitUntil([&] { return window->isVisible() && window->isActiveWindow(); }, 30000)
        || window->isVisible());
    window->resize(1280, 800);
    EXPECT_EQ(window->gate(), MainWindow::Gate::working);
    EXPECT_EQ(window->sidebar(), browser->sidebar());
    EXPECT_EQ(window->detail(), browser->detail());

    // The menu's navigation reaches the library; the sidebar follows.
    emit window->navigateRequested(LibrarySelection::projectStep(project.id, "send-welcome"));
    EXPECT_EQ(browser->library()->selection(), LibrarySelection::projectStep(project.id, "send-welcome"));
    EXPECT_EQ(browser->sidebar()->highlightedSelection(), browser->library()->selection());
    EXPECT_EQ(browser->detail()->route().screen, LibraryRoute::Screen::projectStep);
    EXPECT_TRUE(tandrel::test::deliverPostedEvents()) << "the queued work ran out";
    // The sections are open: the step row is on screen in the list.
    const QModelIndex stepRow
        = browser->sidebar()->rowFor(LibrarySelection::projectStep(project.id, "send-welcome"));
    ASSERT_TRUE(stepRow.isValid());
    EXPECT_TRUE(browser->sidebar()->rowTitles("Projects").contains("Send the welcome pack"));
    EXPECT_TRUE(waitUntil([&] {
        const QRect shown = browser->sidebar()->list()->visualRect(stepRow);
        return !shown.isEmpty() && browser->sidebar()->list()->viewport()->rect().contains(shown);
    }));
    const QImage stepShot = window->grab().toImage();
    EXPECT_GT(stepShot.width(), 600);

    browser->library()->navigate(LibrarySelection::project(project.id));
    EXPECT_TRUE(tandrel::test::deliverPostedEvents()) << "the queued work ran out";
    const QImage projectShot = window->grab().toImage();

    browser->library()->navigate(LibrarySelection::session("20261212-091500-1a2b3c4d"));
    EXPECT_TRUE(tandrel::test::deliverPostedEvents()) << "the queued work ran out";
    const QImage sessionShot = window->grab().toImage();

    const QString folder = QStringLiteral(TANDREL_BINARY_DIR);
    ASSERT_TRUE(projectShot.save(folder + "/library-browser-project.png"));
    ASSERT_TRUE(stepShot.save(folder + "/library-browser-step.png"));
    ASSERT_TRUE(sessionShot.save(folder + "/library-browser-session.png"));
    EXPECT_TRUE(QFile::exists(folder + "/library-browser-project.png"));
}

} // namespace
