#include "Support/Capture/WaitUntil.h"
#include "Storage/RecordingTransferModel.h"
#include "Documents/SOPRecoveryStore.h"
#include "Model/LibraryModel.h"
#include "Model/PendingSaveCoordinator.h"
#include "Storage/CaptureActivity.h"
#include "Storage/FolderChooser.h"
#include "Storage/RecordingArchiveNames.h"
#include "Storage/RecordingFixture.h"
#include "Storage/StorageMonitor.h"
#include "Storage/StoragePreferences.h"
#include "Support/OwnCondition.h"
#include "Support/ScratchVolume.h"
#include "Support/TempLibrary.h"
#include "Support/TempSettings.h"

#include <QDir>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

using namespace tandrel::test;

namespace {

class FakeCaptureActivity final : public CaptureActivity
{
public:
    bool isBusy() const override { return busy; }
    void setBusy(bool value)
    {
        busy = value;
        emit busyChanged();
    }
    bool busy = false;
};

class ScriptedChooser final : public FolderChooser
{
public:
    std::optional<QString> chooseFolder(const FolderRequest &request) override
    {
        requests.append(request);
        if (onAsk)
            onAsk();
        return answer;
    }
    std::optional<QString> answer;
    QList<FolderRequest> requests;
    std::function<void()> onAsk;
};

class TransferFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!volume.isMounted())
            TANDREL_CONDITION_NOT_MADE("mounting a tmpfs was refused; transfers need a second filesystem");
        QDir().mkpath(library.root() + QStringLiteral("/sessions"));
        model = std::make_unique<LibraryModel>(
            &pending, SOPRecoveryStore(library.root() + QStringLiteral("/recovery/sops")));
        transfer.setCaptureActivity(&capture);
        transfer.setFolderChooser(&chooser);
    }

    bool waitIdle()
    {
        return tandrel::test::waitUntil([this] { return !transfer.isBusy(); }, 60'000);
    }

    TempSettings settings;
    TempLibrary library;
    ScratchVolume volume { 64 * 1024 * 1024 };
    PendingSaveCoordinator pending;
    std::unique_ptr<LibraryModel> model;
    FakeCaptureActivity capture;
    ScriptedChooser chooser;
    RecordingTransferModel transfer;
};

} // namespace

TEST_F(TransferFixture, ExportsThreeRecordingsOneAfterTheOther)
{
    QList<Session> sessions;
    for (const char *id : { "20250101-000001-aaaa", "20250101-000002-bbbb", "20250101-000003-cccc" })
        sessions.append(makeRecording(QString::fromLatin1(id), std::nullopt, 1000));
    chooser.answer = volume.path();
    QStringList statuses;
    QObject::connect(
        &transfer, &RecordingTransferModel::stateChanged, [&] { statuses.append(transfer.status()); });

    transfer.chooseAndRun(TransferOperation::documents, sessions, model.get(), false);
    ASSERT_EQ(chooser.requests.size(), 1);
    EXPECT_EQ(chooser.requests.first().title, QStringLiteral("Choose a destination folder"));
    EXPECT_TRUE(transfer.isBusy());
    EXPECT_TRUE(model->recordingTransferInProgress());
    ASSERT_TRUE(waitIdle());

    EXPECT_EQ(transfer.status(), QStringLiteral("Export verified. Originals kept locally."));
    EXPECT_EQ(transfer.revision(), 1);
    EXPECT_FALSE(transfer.error());
    EXPECT_FALSE(model->recordingTransferInProgress());
    ASSERT_TRUE(transfer.lastExport());
    EXPECT_TRUE(transfer.lastExport()->contains(QStringLiteral("20250101-000003-cccc")));
    for (const char *prefix : { "1/3: ", "2/3: ", "3/3: " })
        EXPECT_FALSE(statuses.filter(QString::fromLatin1(prefix)).isEmpty()) << prefix;
    EXPECT_EQ(QSettings().value(QStringLiteral("recordingExportDestination")).toString(), volume.path());

    // The remembered folder opens the next panel.
    transfer.chooseAndRun(TransferOperation::complete, { sessions.first() }, model.get(), false);
    EXPECT_EQ(chooser.requests.last().initialFolder, volume.path());
    ASSERT_TRUE(waitIdle());
}

TEST_F(TransferFixture, RefusalsAndTheirMessages)
{
    const Session session = makeRecording(QStringLiteral("20250101-000001-dddd"), std::nullopt, 1000);
    chooser.answer = volume.path();

    transfer.chooseAndRun(TransferOperation::documents, {}, model.get(), false);
    EXPECT_TRUE(chooser.requests.isEmpty());

    capture.busy = true;
    transfer.chooseAndRun(TransferOperation::documents, { session }, model.get(), false);
    EXPECT_EQ(transfer.error(),
        QStringLiteral("Wait until recording and processing finish before transferring files."));
    capture.busy = false;
    transfer.setError(std::nullopt);

    chooser.onAsk = [this] { capture.busy = true; };
    transfer.chooseAndRun(TransferOperation::documents, { session }, model.get(), false);
    EXPECT_EQ(transfer.error(),
        QStringLiteral("Recording or processing started. Wait until it finishes, then try again."));
    chooser.onAsk = {};
    capture.busy = false;

    chooser.answer.reset();
    transfer.setError(std::nullopt);
    transfer.chooseAndRun(TransferOperation::documents, { session }, model.get(), false);
    EXPECT_FALSE(transfer.isBusy());
    EXPECT_FALSE(transfer.error());

    // A restore without locating shows no panel.
    const qsizetype asked = chooser.requests.size();
    transfer.chooseAndRun(TransferOperation::restore, { session }, model.get(), false);
    EXPECT_EQ(chooser.requests.size(), asked);
    ASSERT_TRUE(waitIdle());
    EXPECT_TRUE(transfer.error().has_value()) << "no receipt: the file system's error";
    EXPECT_EQ(transfer.status(),
        QStringLiteral("Transfer stopped. Completed archives are kept; restore any "
                       "partially offloaded recording before retrying."));
    transfer.chooseAndRun(TransferOperation::restore, { session }, model.get(), true);
    EXPECT_EQ(chooser.requests.last().title, QStringLiteral("Locate the original archive folder"));
    EXPECT_EQ(chooser.requests.last().prompt, QStringLiteral("Restore"));
}

TEST_F(TransferFixture, CancellingEndsTheRunAndReleasesTheLibrary)
{
    const Session session
        = makeRecording(QStringLiteral("20250101-000001-eeee"), std::nullopt, 40 * 1024 * 1024);
    const QMap<QString, QString> before = folderDigests(session.folder);
    ASSERT_TRUE(transfer.run(
        TransferOperation::offload, { session }, volume.path(), model.get(), false, std::nullopt, {}));
    transfer.cancel();
    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(transfer.status(), RecordingTransferModel::cancelledStatus());
    EXPECT_FALSE(transfer.error());
    EXPECT_FALSE(model->recordingTransferInProgress());
    EXPECT_EQ(folderDigests(session.folder), before);
}

TEST_F(TransferFixture, AnAutomaticOffloadThatFreesNothingIsDeferredNotReportedAsDone)
{
    // The only movie lies outside the media folders: nothing to remove, no receipt.
    const Session session = makeRecording(QStringLiteral("20250101-000001-ffff"), std::nullopt, 0, false);
    writeFile(session.folder + QStringLiteral("/exports/demo.MP4"), "m");
    ageFolder(session.folder, QDateTime::currentSecsSinceEpoch() - 90 * 86'400);
    StoragePolicy policy;
    policy.automaticOffloadEnabled = true;
    bool done = false;
    QString message;
    ASSERT_TRUE(transfer.run(TransferOperation::offload, { session }, volume.path(), model.get(), true,
        policy, [&](bool succeeded, const QString &text) {
            done = !succeeded;
            message = text;
        }));
    ASSERT_TRUE(waitIdle());
    EXPECT_TRUE(done);
    EXPECT_EQ(message,
        QStringLiteral(
            "Automatic offloading deferred because the recording changed or is no longer eligible."));
    EXPECT_FALSE(transfer.error()) << "automatic failures never reach the alert";
    EXPECT_FALSE(RecordingArchiveNames::hasReceipt(session.folder));
    EXPECT_TRUE(QDir(volume.path()).isEmpty()) << "deferred before anything was copied";
}

TEST_F(TransferFixture, TheMonitorOffloadsTheOldestEligibleRecordingAndSparesTheSelectedOne)
{
    QDir().mkpath(library.root());
    StoragePreferences preferences;
    preferences.setDestination(volume.path());
    StoragePolicy policy = preferences.policy();
    policy.automaticOffloadEnabled = true;
    policy.offloadAfterDays = 0;
    preferences.setPolicy(policy);

    const Session older
        = makeRecording(QStringLiteral("20240101-000001-aaaa"), QStringLiteral("Old one"), 1000);
    const Session newer = makeRecording(QStringLiteral("20240102-000001-bbbb"), std::nullopt, 1000);
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    ageFolder(older.folder, now - 9 * 86'400);
    ageFolder(newer.folder, now - 5 * 86'400);
    model->reload();
    model->navigate(LibrarySelection::session(older.id));

    StorageMonitor monitor(transfer, preferences);
    EXPECT_EQ(monitor.lastAutomaticMessage(), QStringLiteral("Automatic offloading has not run yet."));
    monitor.start(model.get());
    ASSERT_TRUE(tandrel::test::waitUntil([&] { return RecordingArchiveNames::hasReceipt(newer.folder); }, 30'000));
    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(monitor.lastAutomaticMessage(), QStringLiteral("Offloaded 20240102-000001-bbbb."));
    EXPECT_FALSE(monitor.automaticNeedsAttention());
    EXPECT_FALSE(RecordingArchiveNames::hasReceipt(older.folder)) << "the selected recording is spared";
    EXPECT_FALSE(QSettings().contains(QStringLiteral("storage.auto.lastAttempt")));
    EXPECT_EQ(
        QSettings().value(QStringLiteral("storage.auto.message")).toString(), monitor.lastAutomaticMessage());

    // With nothing selected the older one follows.
    model->navigate(std::nullopt);
    monitor.check(true, true);
    ASSERT_TRUE(tandrel::test::waitUntil(
        [&] { return transfer.isBusy() || RecordingArchiveNames::hasReceipt(older.folder); }, 30'000));
    ASSERT_TRUE(waitIdle());
    EXPECT_TRUE(RecordingArchiveNames::hasReceipt(older.folder));
    EXPECT_EQ(monitor.lastAutomaticMessage(), QStringLiteral("Offloaded Old one."));
}

TEST_F(TransferFixture, TheMonitorWarnsAndPausesWithoutADestination)
{
    StoragePreferences preferences;
    StoragePolicy policy = preferences.policy();
    policy.warningGB = 1;
    policy.minimumFreeGB = 1;
    preferences.setPolicy(policy);
    StorageMonitor monitor(transfer, preferences);
    QSignalSpy checked(&monitor, &StorageMonitor::checkFinished);
    monitor.start(model.get());
    ASSERT_TRUE(tandrel::test::waitUntil([&] { return checked.count() >= 2 && !monitor.checking(); }, 10'000));
    EXPECT_FALSE(monitor.warning()) << "a tiny library on a disk with room";

    capture.setBusy(true);
    const qsizetype before = checked.count();
    monitor.check(true, true);
    EXPECT_EQ(checked.count(), before + 1);
    EXPECT_FALSE(monitor.checking()) << "a busy capture skips the check";
}

TEST_F(TransferFixture, ACaptureStartingCancelsAnAutomaticOffload)
{
    StoragePreferences preferences;
    preferences.setDestination(volume.path());
    StoragePolicy policy = preferences.policy();
    policy.automaticOffloadEnabled = true;
    preferences.setPolicy(policy);
    const Session session
        = makeRecording(QStringLiteral("20240101-000001-cccc"), std::nullopt, 48 * 1024 * 1024);
    ageFolder(session.folder, QDateTime::currentSecsSinceEpoch() - 90 * 86'400);
    const QMap<QString, QString> before = folderDigests(session.folder);
    model->reload();

    StorageMonitor monitor(transfer, preferences);
    monitor.start(model.get());
    ASSERT_TRUE(tandrel::test::waitUntil([&] { return transfer.isBusy() && transfer.isAutomatic(); }, 30'000));
    capture.setBusy(true);
    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(monitor.lastAutomaticMessage(), RecordingTransferModel::cancelledStatus());
    EXPECT_TRUE(monitor.automaticNeedsAttention());
    EXPECT_FALSE(transfer.error());
    EXPECT_EQ(folderDigests(session.folder), before) << "a cancelled offload leaves the recording as it was";
    EXPECT_TRUE(QSettings().contains(QStringLiteral("storage.auto.lastAttempt")))
        << "the next try waits the hour";
}

TEST_F(TransferFixture, AStoppedRunSaysWhatWasLeftForItsKindOfTransfer)
{
    const Session unfinished = makeRecording(QStringLiteral("20250101-000001-abab"), std::nullopt, 1000);
    writeMeta(unfinished, false);
    const Session exportsOnly = makeRecording(QStringLiteral("20250101-000002-abab"), std::nullopt, 0, false);
    writeFile(exportsOnly.folder + QStringLiteral("/exports/demo.mp4"), "movie");
    const QString exportStopped = QStringLiteral("Transfer stopped. Completed archives are kept.");
    const QString offloadStopped = QStringLiteral(
        "Transfer stopped. Completed archives are kept; restore any partially offloaded recording before retrying.");
    const QString unfinishedMessage
        = QStringLiteral("Wait until this recording has finished processing before exporting.");
    const struct
    {
        TransferOperation operation;
        Session session;
        QString error;
        QString status;
    } cases[] = {
        { TransferOperation::documents, unfinished, unfinishedMessage, exportStopped },
        { TransferOperation::complete, unfinished, unfinishedMessage, exportStopped },
        { TransferOperation::offload, unfinished, unfinishedMessage, offloadStopped },
        { TransferOperation::offload, exportsOnly,
            QStringLiteral("This recording has no recording media to offload."), offloadStopped },
    };
    for (const auto &c : cases) {
        ASSERT_TRUE(
            transfer.run(c.operation, { c.session }, volume.path(), model.get(), false, std::nullopt, {}));
        ASSERT_TRUE(waitIdle());
        EXPECT_EQ(transfer.error(), c.error);
        EXPECT_EQ(transfer.status(), c.status);
    }
    EXPECT_TRUE(QDir(volume.path()).isEmpty()) << "no archive for an offload that frees nothing";

    // A cancelled export removed nothing from the recording either.
    const Session large
        = makeRecording(QStringLiteral("20250101-000003-abab"), std::nullopt, 40 * 1024 * 1024);
    ASSERT_TRUE(transfer.run(
        TransferOperation::complete, { large }, volume.path(), model.get(), false, std::nullopt, {}));
    transfer.cancel();
    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(transfer.status(), QStringLiteral("Transfer cancelled. Completed archives are kept."));
}
