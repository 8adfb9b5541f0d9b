// The running application on a virtual desktop: three finished recordings
// with real H.264 movies, two of them offloaded from Settings → Storage to a
// second filesystem and restored with Restore Selected. Screenshots of the
// storage screens go to TANDREL_SCREENSHOT_DIR when it is set.
#include "Model/LibraryModel.h"
#include "Storage/RecordingArchiveNames.h"
#include "Storage/RecordingFixture.h"
#include "Storage/RecordingTransferModel.h"
#include "Storage/StorageMonitor.h"
#include "Storage/StoragePreferences.h"
#include "Support/AccessibleElementLocator.h"
#include "Support/Capture/CaptureHarness.h"
#include "Support/Capture/WaitUntil.h"
#include "Support/LaunchedShell.h"
#include "Support/OwnCondition.h"
#include "Support/ScratchVolume.h"
#include "Support/TempLibrary.h"
#include "Support/TempSettings.h"
#include "Support/WhenShown.h"
#include "UI/Editors/FeedbackDetailView.h"
#include "UI/Editors/SOPDetailView.h"
#include "UI/Library/LibraryBrowser.h"
#include "UI/Library/LibraryDetailView.h"
#include "UI/Shell/MainWindow.h"
#include "UI/Shell/TandrelSettingsView.h"
#include "UI/Shell/TandrelShell.h"
#include "UI/Storage/RecordingArchiveActions.h"
#include "UI/Storage/RecordingTransferStatus.h"
#include "UI/Storage/StoragePolicySettingsView.h"
#include "UI/Storage/StorageRecordingRow.h"
#include "UI/Storage/StorageSettingsView.h"

#include <QApplication>
#include <QCheckBox>
#include <QFileDialog>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QStorageInfo>
#include <QTabWidget>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace tandrel::test;

namespace {

void screenshot(const QString &name)
{
    const QString folder = qEnvironmentVariable("TANDREL_SCREENSHOT_DIR");
    if (folder.isEmpty())
        return;
    EXPECT_TRUE(deliverPostedEvents()) << "the queued work ran out";
    QGuiApplication::primaryScreen()->grabWindow(0).save(
        folder + QLatin1Char('/') + name + QStringLiteral(".png"));
}

bool writeMovie(const QString &path)
{
    QDir().mkpath(QFileInfo(path).path());
    return QProcess::execute(QStringLiteral("ffmpeg"),
               { QStringLiteral("-loglevel"), QStringLiteral("error"), QStringLiteral("-y"),
                   QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                   QStringLiteral("testsrc=duration=2:size=320x240:rate=10"), QStringLiteral("-c:v"),
                   QStringLiteral("libx264"), QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"), path })
        == 0;
}

// Answers the folder panel the next time one opens: picks `folder`.
void answerFolderPanel(const QString &folder)
{
    auto *timer = new QTimer(qApp);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, folder] {
        QWidget *modal = QApplication::activeModalWidget();
        auto *files = modal ? modal->findChild<QFileDialog *>() : nullptr;
        if (!files)
            return;
        timer->stop();
        timer->deleteLater();
        screenshot(QStringLiteral("folder-panel"));
        // As a person would: the path typed into the name field.
        if (auto *name = files->findChild<QLineEdit *>(QStringLiteral("fileNameEdit")))
            name->setText(folder);
        QMetaObject::invokeMethod(files, "accept", Qt::QueuedConnection);
    });
    timer->start(100);
}

QPushButton *buttonTitled(QMessageBox *box, const QString &title)
{
    for (QAbstractButton *button : box->buttons()) {
        if (button->text() == title)
            return qobject_cast<QPushButton *>(button);
    }
    return nullptr;
}

} // namespace

TEST(StorageX11Test, OffloadTwoFromTheStorageTabAndRestoreThem)
{
    qputenv("TANDREL_BYPASS_PERMISSIONS_GATE", "1");
    TempSettings settings;
    TempLibrary library;
    ScratchVolume drive(96 * 1024 * 1024);
    if (!drive.isMounted())
        TANDREL_CONDITION_NOT_MADE("mounting a tmpfs was refused; the offload needs a second filesystem");

    QList<Session> sessions;
    QList<QMap<QString, QString>> before;
    const QStringList names { QStringLiteral("Checkout flow"), QStringLiteral("Invoice export"),
        QStringLiteral("Onboarding") };
    for (int i = 0; i < 3; ++i) {
        Session session
            = makeRecording(QStringLiteral("2025010%1-101010-aaaa000%1").arg(i + 1), names.at(i), 0, false);
        ASSERT_TRUE(writeMovie(session.folder + QStringLiteral("/video/walkthrough.mov")));
        writeFile(session.folder + QStringLiteral("/narration/narration.caf"), randomBytes(30'000, 9 + i));
        sessions.append(session);
        before.append(folderDigests(session.folder));
    }
    // A warning for the banner: more free space asked for than any disk here has.
    StoragePolicy policy;
    policy.minimumFreeGB = 1000;
    QSettings().setValue(QStringLiteral("storage.policy"), policy.encode());

    tandrel::test::LaunchedShell app;
    ASSERT_TRUE(app.launch(1200, 760));
    TandrelShell &shell = app.shell;
    LibraryBrowser *browser = app.browser;
    // (Skipped where the disk has a terabyte free: no threshold can be crossed then.)
    if (QStorageInfo(library.root()).bytesAvailable() < 1'000'000'000'000LL) {
        ASSERT_TRUE(waitUntil([&] { return StorageMonitor::shared().warning().has_value(); }, 30000));
        screenshot(QStringLiteral("main-window-banner"));
    }

    // Settings → Storage.
    QSettings().setValue(QStringLiteral("settingsTab"), QStringLiteral("storage"));
    shell.openSettings();
    TandrelSettingsView *settingsWindow = shell.settingsWindow();
    settingsWindow->resize(760, 640);
    auto *pane = settingsWindow->findChild<StorageSettingsView *>();
    ASSERT_NE(pane, nullptr);
    EXPECT_EQ(settingsWindow->tabs()->currentWidget(), pane);
    ASSERT_TRUE(waitUntil([&] { return pane->totalBytes().has_value() && !pane->scanning(); }, 30000));
    for (int i = 0; i < 2; ++i) {
        QCheckBox *box = pane->row(sessions.at(i).id)->checkBox();
        ASSERT_TRUE(box->isEnabled());
        box->click();
    }
    EXPECT_EQ(pane->selected().size(), 2);
    screenshot(QStringLiteral("storage-pane"));

    answerFolderPanel(drive.path());
    pane->offloadButton()->click();
    ASSERT_TRUE(pane->offloadConfirmation());
    buttonTitled(pane->offloadConfirmation(), QStringLiteral("Choose External or Network Drive…"))->click();
    RecordingTransferModel &transfer = RecordingTransferModel::shared();
    ASSERT_TRUE(waitUntil([&] { return transfer.revision() >= 1 && !transfer.isBusy(); }, 60000));
    ASSERT_FALSE(transfer.error())
        << qPrintable(*transfer.error()) << " into "
        << qPrintable(QSettings().value(QStringLiteral("recordingExportDestination")).toString());
    EXPECT_EQ(transfer.status(), QStringLiteral("Archive verified. Available recording media offloaded."));
    for (int i = 0; i < 2; ++i) {
        EXPECT_TRUE(RecordingArchiveNames::hasReceipt(sessions.at(i).folder));
        EXPECT_FALSE(QFileInfo::exists(sessions.at(i).folder + QStringLiteral("/video/walkthrough.mov")));
    }
    EXPECT_FALSE(RecordingArchiveNames::hasReceipt(sessions.at(2).folder));
    ASSERT_TRUE(waitUntil([&] { return !pane->scanning() && pane->restoreButton()->isEnabled(); }, 30000));
    screenshot(QStringLiteral("storage-pane-offloaded"));

    // The SOP editor of an offloaded recording: Export menu and archived banner.
    settingsWindow->hide();
    shell.library()->navigate(LibrarySelection::session(sessions.at(0).id));
    auto *editor = qobject_cast<SOPDetailView *>(browser->detail()->currentScreen());
    ASSERT_NE(editor, nullptr);
    RecordingArchiveActions *actions = editor->archiveActions();
    ASSERT_TRUE(waitUntil([&] { return actions->banner()->isVisible(); }, 10000));
    EXPECT_FALSE(actions->archivedLine()->isHidden());
    EXPECT_TRUE(actions->restoreAction()->isVisible());
    tandrel::test::whenTrue(
        qApp,
        [] {
            QWidget *menu = QApplication::activePopupWidget();
            return menu && tandrel::test::isShownOnScreen(*menu);
        },
        [] {
            screenshot(QStringLiteral("sop-editor-export-menu"));
            if (QWidget *popup = QApplication::activePopupWidget())
                popup->close();
        });
    actions->exportButton()->showMenu();

    // Storage Rules, then back to Storage for Restore Selected.
    QSettings().setValue(QStringLiteral("settingsTab"), QStringLiteral("storageRules"));
    shell.openSettings();
    ASSERT_TRUE(waitUntil([&] { return settingsWindow->isVisible(); }, 10000));
    EXPECT_NE(settingsWindow->findChild<StoragePolicySettingsView *>(), nullptr);
    EXPECT_EQ(
        settingsWindow->tabs()->currentWidget(), settingsWindow->findChild<StoragePolicySettingsView *>());
    screenshot(QStringLiteral("storage-rules-pane"));
    QSettings().setValue(QStringLiteral("settingsTab"), QStringLiteral("storage"));
    shell.openSettings();
    EXPECT_EQ(settingsWindow->tabs()->currentWidget(), pane) << "an open window switches to the stored tab";

    ASSERT_TRUE(waitUntil([&] { return pane->restoreButton()->isEnabled(); }, 10000));
    pane->restoreButton()->click();
    ASSERT_TRUE(waitUntil([&] { return transfer.revision() >= 2 && !transfer.isBusy(); }, 60000));
    ASSERT_FALSE(transfer.error()) << transfer.error()->toStdString();
    EXPECT_EQ(transfer.status(), QStringLiteral("Recording media restored."));
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(folderDigests(sessions.at(i).folder), before.at(i)) << qPrintable(sessions.at(i).id);

    // A review brief carries the same Export menu in its toolbar.
    Session brief = makeRecording(QStringLiteral("20250104-101010-aaaa0004"), QStringLiteral("Brief"), 100);
    brief.kind = SessionKind::feedback;
    writeMeta(brief, true);
    shell.library()->reload();
    settingsWindow->hide();
    ASSERT_TRUE(shell.library()->navigate(LibrarySelection::session(brief.id)));
    auto *briefScreen = qobject_cast<FeedbackDetailView *>(browser->detail()->currentScreen());
    ASSERT_NE(briefScreen, nullptr);
    QToolButton *exportButton = nullptr;
    for (QToolButton *button : briefScreen->toolbar()->findChildren<QToolButton *>()) {
        if (button->text() == QStringLiteral("Export"))
            exportButton = button;
    }
    ASSERT_NE(exportButton, nullptr);
    EXPECT_TRUE(exportButton->isEnabled()) << "a finished review brief can be exported";
    shell.library()->navigate(std::nullopt);
}

namespace {

// The "Recording transfer" alerts on screen, with the windows they belong to.
QList<QMessageBox *> transferAlerts()
{
    QList<QMessageBox *> alerts;
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        auto *box = qobject_cast<QMessageBox *>(widget);
        if (box && box->isVisible() && box->windowTitle() == QStringLiteral("Recording transfer"))
            alerts.append(box);
    }
    return alerts;
}

} // namespace

// A failed transfer says why on the transfer's status line where the person
// works; only where no such line is in view does an alert open, once.
TEST(StorageX11Test, AFailedTransferShowsWhyOnceWhereTheUserWorks)
{
    qputenv("TANDREL_BYPASS_PERMISSIONS_GATE", "1");
    TempSettings settings;
    TempLibrary library;
    ScratchVolume drive(16 * 1024 * 1024);
    if (!drive.isMounted())
        TANDREL_CONDITION_NOT_MADE("mounting a tmpfs was refused; the transfer needs a second filesystem");
    // Not finished: every export of it fails.
    const Session session
        = makeRecording(QStringLiteral("20250105-101010-aaaa0001"), QStringLiteral("Demo"), 1000);
    writeMeta(session, false);

    tandrel::test::LaunchedShell app;
    ASSERT_TRUE(app.launch(1200, 760));
    TandrelShell &shell = app.shell;
    RecordingTransferModel &transfer = RecordingTransferModel::shared();
    const QString message
        = QStringLiteral("Wait until this recording has finished processing before exporting.");
    const auto failExport = [&] {
        const int revision = transfer.revision();
        ASSERT_TRUE(transfer.run(TransferOperation::documents, { session }, drive.path(), shell.library(),
            false, std::nullopt, {}));
        ASSERT_TRUE(waitUntil([&] { return transfer.revision() > revision; }, 30000));
        ASSERT_EQ(transfer.error(), message);
        EXPECT_TRUE(deliverPostedEvents()) << "the queued work ran out";
    };

    // Working in Settings → Storage: the reason on its transfer line, no alert.
    QSettings().setValue(QStringLiteral("settingsTab"), QStringLiteral("storage"));
    shell.openSettings();
    TandrelSettingsView *settingsWindow = shell.settingsWindow();
    ASSERT_TRUE(waitUntil([&] { return settingsWindow->isActiveWindow(); }, 10000));
    auto *pane = settingsWindow->findChild<StorageSettingsView *>();
    ASSERT_NE(pane, nullptr);
    auto *row = pane->findChild<RecordingTransferStatus *>();
    ASSERT_NE(row, nullptr);
    failExport();
    EXPECT_TRUE(transferAlerts().isEmpty());
    EXPECT_TRUE(row->statusLabel()->isVisible());
    EXPECT_TRUE(row->statusLabel()->isError());
    EXPECT_TRUE(row->statusLabel()->message().startsWith(QStringLiteral("Transfer stopped.")))
        << row->statusLabel()->message().toStdString();
    EXPECT_TRUE(row->statusLabel()->message().endsWith(message))
        << row->statusLabel()->message().toStdString();
    screenshot(QStringLiteral("transfer-failure-storage-tab"));

    // With the settings window closed and no transfer line in view, the main window alerts, once.
    settingsWindow->hide();
    shell.library()->navigate(std::nullopt);
    shell.mainWindow()->activateWindow();
    ASSERT_TRUE(waitUntil([&] { return shell.mainWindow()->isActiveWindow(); }, 10000));
    failExport();
    QList<QMessageBox *> alerts = transferAlerts();
    ASSERT_EQ(alerts.size(), 1);
    EXPECT_EQ(alerts.first()->parentWidget()->window(), shell.mainWindow());
    EXPECT_EQ(alerts.first()->text(), message);
    alerts.first()->button(QMessageBox::Ok)->click();
    ASSERT_TRUE(waitUntil([&] { return transferAlerts().isEmpty(); }, 10000));
    EXPECT_FALSE(transfer.error()) << "OK clears the error";
}

namespace {

QStringList qtWarnings;

void keepWarning(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    if (type != QtDebugMsg && type != QtInfoMsg)
        qtWarnings.append(message);
}

} // namespace

// A screen reader finds every recording row of Settings → Storage as a named
// item of a list, with its check box inside under the recording's name, and
// can tick that box; Qt has nothing to complain about on the way.
TEST(StorageX11Test, RecordingRowsAndTheirCheckBoxesAreNamedForAssistiveTools)
{
    qputenv("TANDREL_BYPASS_PERMISSIONS_GATE", "1");
    TempSettings settings;
    TempLibrary library;
    const Session finished
        = makeRecording(QStringLiteral("20250106-101010-aaaa0001"), QStringLiteral("R&D review"), 5000);
    const Session unfinished
        = makeRecording(QStringLiteral("20250107-101010-aaaa0002"), QStringLiteral("Checkout flow"), 2000);
    writeMeta(unfinished, false);
    const Session unnamed = makeRecording(QStringLiteral("20250108-101010-aaaa0003"), std::nullopt, 3000);

    tandrel::test::LaunchedShell app;
    ASSERT_TRUE(app.launch(1200, 760));
    qtWarnings.clear();
    const QtMessageHandler previous = qInstallMessageHandler(keepWarning);
    QSettings().setValue(QStringLiteral("settingsTab"), QStringLiteral("storage"));
    app.shell.openSettings();
    TandrelSettingsView *settingsWindow = app.shell.settingsWindow();
    auto *pane = settingsWindow->findChild<StorageSettingsView *>();
    ASSERT_NE(pane, nullptr);
    ASSERT_TRUE(waitUntil([&] { return pane->totalBytes().has_value() && !pane->scanning(); }, 30000));
    ASSERT_TRUE(waitUntil([&] { return settingsWindow->isActiveWindow(); }, 10000));

    QProcess *listing
        = tandrel::test::startAccessibleListing(QCoreApplication::applicationPid(), settingsWindow);
    // The bus asks this thread: keep its event loop running.
    ASSERT_TRUE(waitUntil([&] { return listing->state() == QProcess::NotRunning; }, 60000));
    ASSERT_EQ(listing->exitCode(), 0) << listing->readAllStandardError().toStdString();
    const QStringList lines = QString::fromUtf8(listing->readAllStandardOutput()).split(QLatin1Char('\n'));
    const auto listed = [&](const QString &role, const QString &name, const QString &parent) {
        return lines.contains(role + QLatin1Char('\t') + name + QLatin1Char('\t') + parent);
    };

    struct Expected
    {
        Session session;
        QString checkBox;
        QStringList marks;
    };
    const QList<Expected> cases { { finished, QStringLiteral("R&D review"), {} },
        { unfinished, QStringLiteral("Checkout flow"), { QStringLiteral("Unfinished") } },
        { unnamed, unnamed.id, {} } };
    for (const Expected &expected : cases) {
        StorageRecordingRow *row = pane->row(expected.session.id);
        ASSERT_NE(row, nullptr);
        const QString rowName = row->accessibleName();
        EXPECT_TRUE(rowName.startsWith(expected.checkBox + QStringLiteral(", "))) << rowName.toStdString();
        EXPECT_TRUE(rowName.endsWith(row->sizeLabel()->text())) << rowName.toStdString();
        for (const QString &mark : expected.marks) {
            EXPECT_TRUE(rowName.contains(mark)) << rowName.toStdString();
        }
        EXPECT_TRUE(listed(QStringLiteral("list item"), rowName, QStringLiteral("Recordings")))
            << rowName.toStdString() << "\n"
            << lines.join(QLatin1Char('\n')).toStdString();
        EXPECT_TRUE(listed(QStringLiteral("check box"), expected.checkBox, rowName))
            << expected.checkBox.toStdString();
    }

    // Ticked as a screen reader does it.
    QProcess *toggle = tandrel::test::startAccessibleAction(QCoreApplication::applicationPid(),
        QStringLiteral("check box"), QStringLiteral("R&D review"), QStringLiteral("Toggle"), settingsWindow);
    ASSERT_TRUE(waitUntil([&] { return toggle->state() == QProcess::NotRunning; }, 60000));
    EXPECT_EQ(toggle->exitCode(), 0) << toggle->readAllStandardError().toStdString();
    EXPECT_TRUE(waitUntil([&] { return pane->selected().contains(finished.id); }, 10000));
    EXPECT_TRUE(pane->row(finished.id)->checkBox()->isChecked());

    qInstallMessageHandler(previous);
    for (const QString &warning : std::as_const(qtWarnings)) {
        EXPECT_FALSE(warning.contains(QStringLiteral("QAccessible"))) << warning.toStdString();
    }
}
