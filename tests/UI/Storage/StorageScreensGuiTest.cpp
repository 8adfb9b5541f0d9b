#include "Support/Capture/WaitUntil.h"
#include "Core/TandrelStorage.h"
#include "Documents/SOPRecoveryStore.h"
#include "Model/LibraryModel.h"
#include "Model/PendingSaveCoordinator.h"
#include "Storage/FolderChooser.h"
#include "Storage/RecordingArchiveReceipt.h"
#include "Storage/RecordingFixture.h"
#include "Storage/RecordingTransferModel.h"
#include "Storage/StorageMonitor.h"
#include "Storage/StoragePreferences.h"
#include "Support/OwnCondition.h"
#include "Support/ScratchVolume.h"
#include "Support/TempLibrary.h"
#include "Support/TempSettings.h"
#include "UI/Storage/RecordingArchiveActions.h"
#include "UI/Storage/StoragePolicySettingsView.h"
#include "UI/Storage/StorageRecordingList.h"
#include "UI/Storage/StorageRecordingRow.h"
#include "UI/Storage/StorageSettingsView.h"
#include "UI/Storage/StorageWarningBanner.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QScopeGuard>
#include <QSettings>
#include <QSignalSpy>
#include <QSpinBox>
#include <QStorageInfo>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace tandrel::test;

namespace {

class CountingChooser final : public FolderChooser
{
public:
    std::optional<QString> chooseFolder(const FolderRequest &request) override
    {
        requests.append(request);
        return answer;
    }
    std::optional<QString> answer;
    QList<FolderRequest> requests;
};

class StorageScreens : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QDir().mkpath(library.root() + QStringLiteral("/sessions"));
        model = std::make_unique<LibraryModel>(
            &pending, SOPRecoveryStore(library.root() + QStringLiteral("/recovery/sops")));
        transfer.setFolderChooser(&chooser);
    }

    TempSettings settings;
    TempLibrary library;
    PendingSaveCoordinator pending;
    std::unique_ptr<LibraryModel> model;
    CountingChooser chooser;
    RecordingTransferModel transfer;
};

QStringList visibleItems(QMenu *menu)
{
    QStringList items;
    for (QAction *action : menu->actions()) {
        if (action->isVisible())
            items.append(action->isSeparator()
                    ? QStringLiteral("-")
                    : action->text().replace(QStringLiteral("&&"), QStringLiteral("&"))
                        + (action->isEnabled() ? "" : " (disabled)"));
    }
    return items;
}

} // namespace

TEST_F(StorageScreens, TheExportMenuFollowsTheRecordingsState)
{
    const Session session = makeRecording(QStringLiteral("20250101-000001-aaaa"), std::nullopt, 100);
    QWidget screen;
    RecordingArchiveActions actions(model.get(), transfer, &screen);
    actions.setSession(session);
    EXPECT_TRUE(actions.exportButton()->isEnabled());
    EXPECT_EQ(actions.exportButton()->toolTip(),
        QStringLiteral("Export documents, archive a recording, or restore offloaded media."));
    EXPECT_EQ(visibleItems(actions.exportMenu()),
        (QStringList { QStringLiteral("Export Documents & Images…"),
            QStringLiteral("Export Complete Recording…"), QStringLiteral("-"),
            QStringLiteral("Offload & Free Space…") }));
    EXPECT_TRUE(actions.banner()->isHidden()) << "nothing archived, nothing running";

    // Offload, then Cancel in the confirmation: no panel, no run.
    actions.confirmOffload();
    ASSERT_TRUE(actions.offloadConfirmation());
    EXPECT_EQ(actions.offloadConfirmation()->text(),
        QStringLiteral(
            "Tandrel will copy and verify the complete recording, then remove local audio and video. "
            "Documents, screenshots, and transcripts stay on this computer. You will need the archive to "
            "restore media."));
    actions.offloadConfirmation()->button(QMessageBox::Cancel)->click();
    EXPECT_TRUE(chooser.requests.isEmpty());

    // An interrupted offload: archived, with the interrupted line.
    RecordingArchiveReceipt receipt { library.tempPath() + QStringLiteral("/gone"), QStringLiteral("00"), {},
        false };
    writeFile(session.folder + QStringLiteral("/.tandrel-archive.json"), receipt.encode());
    actions.refresh();
    EXPECT_EQ(visibleItems(actions.exportMenu()),
        (QStringList { QStringLiteral("Export Documents & Images…"),
            QStringLiteral("Export Complete Recording… (disabled)"), QStringLiteral("-"),
            QStringLiteral("Restore Recording"), QStringLiteral("Locate Archive & Restore…"),
            QStringLiteral("Open Archive in Files") }));
    EXPECT_FALSE(actions.banner()->isHidden());
    EXPECT_FALSE(actions.archivedLine()->isHidden());
    EXPECT_FALSE(actions.interruptedLine()->isHidden());
    actions.openArchive();
    EXPECT_EQ(transfer.error(),
        QStringLiteral("Connect the archive drive, or use Locate Archive & Restore if the folder moved."));

    writeFile(session.folder + QStringLiteral("/.tandrel-archive.json"), "garbage");
    actions.refresh();
    EXPECT_TRUE(actions.interruptedLine()->isHidden()) << "an unreadable receipt shows no interrupted line";
    actions.openArchive();
    EXPECT_EQ(transfer.error(), QStringLiteral("The archive record could not be read."));

    // Unfinished recordings offer nothing.
    writeMeta(session, false);
    actions.refresh();
    EXPECT_FALSE(actions.exportButton()->isEnabled());
}

TEST_F(StorageScreens, TheBannerShowsOneMessageAndOpensTheStorageTab)
{
    QSettings().setValue(
        QStringLiteral("storage.auto.message"), QStringLiteral("Automatic offloading paused: x"));
    QSettings().setValue(QStringLiteral("storage.auto.needsAttention"), true);
    StoragePreferences preferences;
    StorageMonitor monitor(transfer, preferences);
    int opened = 0;
    QWidget window;
    auto *banner = new StorageWarningBanner(
        monitor, preferences, [&] { ++opened; }, &window);
    EXPECT_FALSE(banner->message()) << "automatic offloading is off";

    // A warning from a real check: far more free space demanded than the disk
    // has. The library goes onto a small file system of its own where one can be
    // mounted; on a disk with a terabyte free it must.
    ScratchVolume smallDisk(16 * 1024 * 1024);
    const auto libraryRoot = TandrelStorage::overrideRoot();
    const auto libraryBack = qScopeGuard([&] { TandrelStorage::setOverrideRoot(libraryRoot); });
    if (smallDisk.isMounted())
        TandrelStorage::setOverrideRoot(smallDisk.path() + QStringLiteral("/Tandrel"));
    QDir().mkpath(TandrelStorage::root());
    if (QStorageInfo(TandrelStorage::root()).bytesAvailable() >= 1'000'000'000'000LL)
        TANDREL_CONDITION_NOT_MADE("a terabyte free and no small file system for the library");
    StoragePolicy policy = preferences.policy();
    policy.minimumFreeGB = 1000;
    preferences.setPolicy(policy);
    monitor.start(model.get());
    ASSERT_TRUE(tandrel::test::waitUntil([&] { return monitor.warning().has_value(); }, 10'000));
    EXPECT_EQ(banner->message(),
        QStringLiteral("Your computer has less than 1000 GB free. Review recordings to make room."));
    EXPECT_FALSE(banner->isHidden());

    policy.warningsEnabled = false;
    policy.automaticOffloadEnabled = true;
    preferences.setPolicy(policy);
    EXPECT_EQ(banner->message(), QStringLiteral("Automatic offloading paused: x"));

    QSettings().setValue(QStringLiteral("settingsTab"), QStringLiteral("storageRules"));
    banner->manageButton()->click();
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(QSettings().value(QStringLiteral("settingsTab")).toString(), QStringLiteral("storage"));

    policy.automaticOffloadEnabled = false;
    preferences.setPolicy(policy);
    EXPECT_FALSE(banner->message());
    EXPECT_TRUE(banner->isHidden());
}

TEST_F(StorageScreens, TheRulesPaneEditsThePolicyAndNeverWritesWhileFilling)
{
    StoragePreferences preferences;
    StoragePolicy odd = preferences.policy();
    odd.offloadAfterDays = 45;
    odd.warningGB = 900;
    preferences.setPolicy(odd);
    StorageMonitor monitor(transfer, preferences);
    QSignalSpy writes(&preferences, &StoragePreferences::policyChanged);
    StoragePolicySettingsView pane(preferences, monitor, transfer, chooser);
    EXPECT_EQ(writes.count(), 0);
    EXPECT_EQ(pane.daysPicker()->currentIndex(), -1) << "45 days matches no option";
    EXPECT_EQ(pane.warningStepper()->value(), 500);
    EXPECT_EQ(preferences.policy().warningGB, 900) << "shown clamped, stored as it was";
    EXPECT_FALSE(pane.automaticToggle()->isEnabled()) << "no folder chosen";
    EXPECT_EQ(pane.destinationLabel()->text(),
        QStringLiteral("Choose an external or network folder to enable automatic offloading."));
    EXPECT_TRUE(pane.automaticStatus()->isHidden());

    pane.warningsToggle()->click();
    EXPECT_FALSE(preferences.policy().warningsEnabled);
    EXPECT_FALSE(pane.warningStepper()->isEnabled());
    EXPECT_EQ(pane.warningStepper()->value(), 500);
    pane.minimumFreeStepper()->setValue(3);
    EXPECT_EQ(preferences.policy().minimumFreeGB, 3);

    // A refused folder: the reason on the line under the destination, and nothing changes.
    QTemporaryDir local;
    chooser.answer = local.path();
    pane.chooseDestination();
    EXPECT_EQ(chooser.requests.last().title, QStringLiteral("Choose an automatic offload destination"));
    EXPECT_FALSE(pane.destinationStatus()->isHidden());
    EXPECT_TRUE(pane.destinationStatus()->isError());
    EXPECT_FALSE(pane.destinationStatus()->message().isEmpty());
    EXPECT_TRUE(preferences.destinationPath().isEmpty());
}

TEST_F(StorageScreens, TheStoragePaneMeasuresSelectsAndDeletes)
{
    const Session big = makeRecording(QStringLiteral("20250101-000001-aaaa"), QStringLiteral("Big"), 300'000);
    const Session small = makeRecording(QStringLiteral("20250101-000002-bbbb"), std::nullopt, 1000);
    const Session unfinished = makeRecording(QStringLiteral("20250101-000003-cccc"), std::nullopt, 1000);
    writeMeta(unfinished, false);
    writeFile(small.folder + QStringLiteral("/.tandrel-archive.json"), "{}");
    Session newest = big;
    newest.createdAt = big.createdAt.addDays(1);
    writeMeta(newest, true);
    model->reload();

    StorageSettingsView pane(model.get(), transfer);
    QSignalSpy scans(&pane, &StorageSettingsView::scanFinished);
    pane.show();
    ASSERT_TRUE(tandrel::test::waitUntil([&] { return scans.count() >= 1 && !pane.scanning(); }, 10'000));
    // The pane's own reload found an equal list: one scan, not a loop.
    QTest::qWait(200); // clock: a quiet while shows that no second scan follows
    EXPECT_EQ(scans.count(), 1);

    ASSERT_TRUE(pane.totalBytes());
    EXPECT_TRUE(pane.totalLabel()->text().startsWith(QStringLiteral("Tandrel files: ")));
    EXPECT_EQ(pane.recordings().first().id, big.id) << "largest first";
    EXPECT_FALSE(pane.row(small.id)->archivedLabel()->isHidden());
    EXPECT_FALSE(pane.row(unfinished.id)->unfinishedLabel()->isHidden());
    EXPECT_FALSE(pane.row(unfinished.id)->checkBox()->isEnabled());

    pane.toggleSelectFinished();
    EXPECT_EQ(pane.selected(), (QSet<QString> { big.id, small.id }));
    EXPECT_EQ(pane.selectionButton()->text(), QStringLiteral("Deselect All"));
    EXPECT_TRUE(pane.anyArchived());
    EXPECT_FALSE(pane.allArchived());
    EXPECT_FALSE(pane.offloadButton()->isEnabled());
    EXPECT_FALSE(pane.exportCompleteAction()->isEnabled());
    EXPECT_TRUE(pane.exportDocumentsAction()->isEnabled());
    EXPECT_FALSE(pane.restoreButton()->isEnabled());
    EXPECT_EQ(pane.selectedBytes(), pane.sizes().value(big.id) + pane.sizes().value(small.id));

    pane.setSelected(big.id, false);
    EXPECT_TRUE(pane.restoreButton()->isEnabled()) << "only archived recordings selected";

    pane.setLargestFirst(false);
    EXPECT_EQ(pane.recordings().last().id, big.id) << "oldest first: the latest created comes last";
    EXPECT_EQ(pane.selected(), QSet<QString> { small.id }) << "sorting keeps the selection";

    pane.confirmDelete();
    ASSERT_TRUE(pane.deleteConfirmation());
    EXPECT_EQ(pane.deleteConfirmation()->windowTitle(), QStringLiteral("Permanently delete 1 recordings?"));
    pane.deleteConfirmation()->button(QMessageBox::Cancel)->click();
    EXPECT_TRUE(QFileInfo::exists(small.folder));
    pane.deleteSelected();
    EXPECT_FALSE(QFileInfo::exists(small.folder));
    EXPECT_TRUE(pane.selected().isEmpty());
    ASSERT_TRUE(tandrel::test::waitUntil([&] { return !pane.scanning(); }, 10'000));
    EXPECT_EQ(pane.list()->count(), 2);
}
