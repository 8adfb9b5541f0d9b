#include "Capture/CaptureCoordinator.h"
#include "Core/RecordFile.h"
#include "Core/TandrelJson.h"
#include "Model/LibraryModel.h"
#include "Permissions/LinuxPermissionProbe.h"
#include "Support/Capture/WaitUntil.h"
#include "Support/StartedTandrel.h"
#include "Support/TempLibrary.h"
#include "Support/TempSettings.h"
#include "Support/XServerAnswered.h"
#include "UI/Shell/CaptureMenu.h"
#include "UI/Shell/MainWindow.h"
#include "UI/Shell/RecordingCountdownOverlay.h"
#include "UI/Shell/RecordingStatusBar.h"
#include "UI/Shell/RecordingStatusBarView.h"
#include "UI/Shell/TandrelShell.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QToolButton>
#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

using tandrel::test::waitUntil;

void xdotool(const QStringList &arguments)
{
    ASSERT_EQ(QProcess::execute(QStringLiteral("xdotool"), arguments), 0)
        << arguments.join(' ').toStdString();
}

TEST(LinuxPermissionProbeX11Test, TheVirtualDesktopPassesTheDisplayChecks)
{
    LinuxPermissionProbe probe;
    EXPECT_TRUE(probe.screenCaptureAvailable());
    EXPECT_TRUE(probe.inputEventsAvailable());
    // Turning accessibility on through the bus's status property sticks.
    const bool before = probe.accessibilityEnabled();
    EXPECT_TRUE(probe.enableAccessibility()) << "enabled before: " << before;
    EXPECT_TRUE(probe.accessibilityEnabled());
}

// The road of one SOP capture, as a person takes it: Create SOP from the
// menu, the countdown, clicks and keys on the real X server, Stop on the
// floating bar, and the finished session folder in the library.
TEST(SOPRoadX11Test, CreateSOPFromTheMenuRecordsAndFinishesTheSession)
{
    tandrel::test::StartedTandrel tandrel;
    ASSERT_TRUE(tandrel.launch());
    TandrelShell &shell = tandrel.shell;
    const tandrel::test::TempLibrary &library = tandrel.library;
    QSignalSpy handedOver(&shell, &TandrelShell::recordingHandedOver);

    QAction *createSOP = shell.mainWindow()->captureMenu()->actionTitled(QStringLiteral("Create SOP"));
    ASSERT_NE(createSOP, nullptr);
    createSOP->trigger();
    ASSERT_TRUE(waitUntil([&] { return shell.countdown()->isShowing(); }));
    ASSERT_TRUE(waitUntil([&] { return shell.coordinator()->isRecording(); }, 30000))
        << shell.coordinator()->lastEventDescription().toStdString();
    ASSERT_TRUE(waitUntil([&] { return shell.statusBar()->isShown(); }));
    const Session session = *shell.coordinator()->currentSession();
    // Let the recorder write some frames before the first click.
    ASSERT_TRUE(waitUntil([&] { return shell.coordinator()->isScreenRecording(); }, 30000))
        << shell.coordinator()->screen().lastError().toStdString();
    ASSERT_TRUE(
        waitUntil([&] { return QFileInfo(shell.coordinator()->screen().outputPath()).size() > 0; }, 30000));

    xdotool({ QStringLiteral("mousemove"), QStringLiteral("300"), QStringLiteral("400") });
    xdotool({ QStringLiteral("click"), QStringLiteral("1") });
    xdotool(
        { QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("40"), QStringLiteral("hello") });
    xdotool({ QStringLiteral("mousemove"), QStringLiteral("600"), QStringLiteral("500") });
    xdotool({ QStringLiteral("click"), QStringLiteral("1") });
    ASSERT_TRUE(waitUntil([&] { return shell.coordinator()->captureClickIndex() >= 2; }, 30000));
    EXPECT_TRUE(tandrel::test::deliverPostedEvents()) << "the queued work ran out";

    // Back to Tandrel from the bar, and a key typed there: Tandrel's own
    // windows are not part of the recorded work.
    QToolButton *show = shell.statusBar()->panel()->showButton();
    const QPoint showCenter = show->mapToGlobal(show->rect().center());
    xdotool(
        { QStringLiteral("mousemove"), QString::number(showCenter.x()), QString::number(showCenter.y()) });
    xdotool({ QStringLiteral("click"), QStringLiteral("1") });
    ASSERT_TRUE(waitUntil([&] { return shell.mainWindow()->isVisible(); }));
    shell.mainWindow()->activateWindow();
    ASSERT_TRUE(waitUntil([&] { return QApplication::activeWindow() == shell.mainWindow(); }));
    xdotool({ QStringLiteral("type"), QStringLiteral("q") });
    EXPECT_TRUE(tandrel::test::waitForXServer()) << "the X server's events were handled";

    // Stop on the floating bar, with a real click on its button.
    QPushButton *stop = shell.statusBar()->panel()->stopButton();
    const QPoint center = stop->mapToGlobal(stop->rect().center());
    xdotool({ QStringLiteral("mousemove"), QString::number(center.x()), QString::number(center.y()) });
    xdotool({ QStringLiteral("click"), QStringLiteral("1") });
    ASSERT_TRUE(
        waitUntil([&] { return shell.coordinator()->isStopping() || !shell.coordinator()->isRecording(); }));
    ASSERT_TRUE(waitUntil(
        [&] { return !shell.coordinator()->isRecording() && !shell.coordinator()->isStopping(); }, 120000));
    ASSERT_TRUE(waitUntil([&] { return handedOver.count() == 1; }));
    EXPECT_TRUE(waitUntil([&] { return shell.mainWindow()->isVisible(); }));

    const QDir folder(session.folder);
    const auto meta = RecordFile::read(folder.filePath(QStringLiteral("meta.json")));
    ASSERT_TRUE(meta.has_value());
    const QJsonObject metaJson = TandrelJson::decodeObject(*meta).value_or(QJsonObject {});
    EXPECT_TRUE(metaJson.value(QStringLiteral("final")).toBool());
    EXPECT_EQ(metaJson.value(QStringLiteral("kind")).toString(), QStringLiteral("sop"));

    const auto events = RecordFile::read(folder.filePath(QStringLiteral("events.jsonl")));
    ASSERT_TRUE(events.has_value());
    // The two clicks on the desktop and "hello"; nothing of the bar or the main window.
    EXPECT_EQ(events->count("\"kind\":\"click\""), 2) << events->constData();
    EXPECT_EQ(events->count("\"kind\":\"key\""), 5) << events->constData();
    EXPECT_FALSE(events->contains("\"key\":\"Q\"")) << events->constData();
    // Started from Tandrel and brought back to it: no other application came to the front.
    EXPECT_EQ(events->count("\"kind\":\"app_switch\""), 0) << events->constData();

    // A keystroke log, a screen video and screenshots: all for their owner only.
    QDirIterator walk(
        library.root(), QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    QStringList paths { library.root() };
    while (walk.hasNext())
        paths << walk.next();
    for (const QString &path : paths) {
        struct stat status
        {
        };
        ASSERT_EQ(::lstat(QFile::encodeName(path).constData(), &status), 0);
        EXPECT_EQ(status.st_mode & 07777, S_ISDIR(status.st_mode) ? 0700u : 0600u) << path.toStdString();
    }

    const QFileInfo movie(folder.filePath(QStringLiteral("video/walkthrough.mov")));
    EXPECT_TRUE(movie.isFile());
    EXPECT_GT(movie.size(), 1000);
    EXPECT_TRUE(QFileInfo(folder.filePath(QStringLiteral("clicks/click-001.png"))).isFile())
        << QDir(folder.filePath(QStringLiteral("clicks"))).entryList().join(' ').toStdString();
    EXPECT_TRUE(QFileInfo(folder.filePath(QStringLiteral("sop.json"))).isFile());
    EXPECT_TRUE(QFileInfo(folder.filePath(QStringLiteral("sop.md"))).isFile());

    // The library took the recording in and selected it.
    ASSERT_TRUE(shell.library()->selection().has_value());
    EXPECT_EQ(*shell.library()->selection(), LibrarySelection::session(session.id));
}

} // namespace
