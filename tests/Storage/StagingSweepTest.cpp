// What a transfer killed with SIGKILL leaves behind: a real child process
// (this test binary) runs a restore or an export and is killed mid-copy; its
// staging folder stays until the next restore, offload, measurement or
// transfer to the same drive removes it. A folder that a running transfer
// holds is never touched.
#include "Support/Capture/WaitUntil.h"
#include "Storage/StagingSweep.h"
#include "Documents/SOPRecoveryStore.h"
#include "Model/LibraryModel.h"
#include "Model/PendingSaveCoordinator.h"
#include "Storage/RecordingArchiveError.h"
#include "Storage/RecordingArchiveNames.h"
#include "Storage/RecordingArchiveService.h"
#include "Storage/RecordingFixture.h"
#include "Storage/RecordingTransferModel.h"
#include "Storage/StorageMonitor.h"
#include "Storage/StoragePreferences.h"
#include "Support/HelperProcess.h"
#include "Support/LoggedLines.h"
#include "Support/OwnCondition.h"
#include "Support/ProcessEnd.h"
#include "Support/ScratchVolume.h"
#include "Support/TempLibrary.h"
#include "Support/TempSettings.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>
#include <QUuid>
#include <gtest/gtest.h>

#include <cstdio>
#include <unistd.h>

using namespace tandrel::test;

namespace {

// --- The child: one transfer that stops for good at a progress text ---

int stoppedTransferMain(int, char **)
{
    Session session;
    session.id = qEnvironmentVariable("TRANSFER_SESSION_ID");
    session.folder = qEnvironmentVariable("TRANSFER_SESSION_FOLDER");
    const QString stopAt = qEnvironmentVariable("TRANSFER_STOP_AT");
    const RecordingArchiveService service;
    const RecordingArchiveService::Progress progress = [&stopAt](const QString &text) {
        if (!text.startsWith(stopAt))
            return;
        std::fputs("stopped\n", stdout);
        std::fflush(stdout);
        // clock: the child waits for the signal that ends it
        for (;;)
            ::pause();
    };
    try {
        if (qEnvironmentVariable("TRANSFER_OPERATION") == QStringLiteral("restore"))
            service.restore(session, std::nullopt, progress);
        else
            service.exportRecording(session, qEnvironmentVariable("TRANSFER_DESTINATION"), false, progress);
    } catch (const std::exception &error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    return 2;
}

TANDREL_TEST_HELPER("stopped-archive-transfer", stoppedTransferMain);

// A transfer in a child process, stopped mid-copy until it is killed.
class ChildTransfer
{
public:
    // True once the child reports that it reached `stopAt`.
    bool start(const QString &operation, const Session &session, const QString &stopAt,
        const QString &destination = {})
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("TANDREL_TEST_HELPER"), QStringLiteral("stopped-archive-transfer"));
        environment.insert(QStringLiteral("TRANSFER_OPERATION"), operation);
        environment.insert(QStringLiteral("TRANSFER_SESSION_ID"), session.id);
        environment.insert(QStringLiteral("TRANSFER_SESSION_FOLDER"), session.folder);
        environment.insert(QStringLiteral("TRANSFER_STOP_AT"), stopAt);
        environment.insert(QStringLiteral("TRANSFER_DESTINATION"), destination);
        m_process.setProcessEnvironment(environment);
        m_process.start(QCoreApplication::applicationFilePath(), {});
        while (m_process.waitForReadyRead(60'000)) {
            if (m_process.readAllStandardOutput().contains("stopped"))
                return true;
        }
        return false;
    }

    QString errors() { return QString::fromLocal8Bit(m_process.readAllStandardError()); }

    // SIGKILL: no destructor, no clean-up, as a crash or a power cut.
    void kill() { endProcess(m_process); }

private:
    QProcess m_process;
};

QStringList namesStartingWith(const QString &folder, const QString &prefix)
{
    return QDir(folder).entryList(
        { prefix + QLatin1Char('*') }, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

qint64 bytesBelow(const QString &folder)
{
    qint64 total = 0;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext())
        total += QFileInfo(it.next()).size();
    return total;
}

class StagingSweepTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!volume.isMounted())
            TANDREL_CONDITION_NOT_MADE("mounting a tmpfs was refused; these tests need a second filesystem");
        QDir().mkpath(library.root() + QStringLiteral("/sessions"));
        model = std::make_unique<LibraryModel>(
            &pending, SOPRecoveryStore(library.root() + QStringLiteral("/recovery/sops")));
    }

    TempSettings settings;
    TempLibrary library;
    ScratchVolume volume { 64 * 1024 * 1024 };
    PendingSaveCoordinator pending;
    std::unique_ptr<LibraryModel> model;
    RecordingTransferModel transfer;
    LoggedLines log;
    RecordingArchiveService::Progress ignore = [](const QString &) {};
};

} // namespace

TEST_F(StagingSweepTest, AKilledRestoreLeavesAFolderThatTheNextRestoreOffloadOrMeasurementRemoves)
{
    const RecordingArchiveService service;
    const struct
    {
        const char *followUp;
        std::function<void(const Session &)> run;
    } cases[] = {
        { "restore",
            [&](const Session &session) {
                service.restore(session, std::nullopt, ignore);
                EXPECT_FALSE(RecordingArchiveNames::hasReceipt(session.folder));
            } },
        { "offload",
            [&](const Session &session) {
                // Still offloaded, so refused: the sweep came first all the same.
                try {
                    service.offload(session, volume.path(), ignore);
                    ADD_FAILURE() << "an offloaded recording was offloaded again";
                } catch (const RecordingArchiveError &error) {
                    EXPECT_EQ(error.description(),
                        QStringLiteral("Restore the recording before exporting another complete archive."));
                }
            } },
        { "storage check",
            [&](const Session &) {
                StoragePreferences preferences;
                StorageMonitor monitor(transfer, preferences);
                QSignalSpy checked(&monitor, &StorageMonitor::checkFinished);
                monitor.start(model.get());
                ASSERT_TRUE(
                    tandrel::test::waitUntil([&] { return checked.count() >= 1 && !monitor.checking(); }, 30'000));
            } },
    };
    int n = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.followUp);
        const Session session = makeRecording(QStringLiteral("20250101-101010-aa0%1").arg(++n));
        const QMap<QString, QString> before = folderDigests(session.folder);
        service.offload(session, volume.path(), ignore);
        model->reload();

        // Killed after two of the three media files were staged.
        ChildTransfer child;
        ASSERT_TRUE(child.start(QStringLiteral("restore"), session, QStringLiteral("Restoring file 3 of 3")))
            << qPrintable(child.errors());
        const QStringList staged = namesStartingWith(session.folder, QStringLiteral(".tandrel-restore-"));
        ASSERT_EQ(staged.size(), 1);
        const QString leftover = session.folder + QLatin1Char('/') + staged.first();
        const qint64 leftBytes = bytesBelow(leftover);
        EXPECT_GE(leftBytes, 3 * 1024 * 1024) << "the movie was staged";

        // While the restore runs, its folder is not swept.
        EXPECT_EQ(StagingSweep::sweepRecordings({ session }), 0);
        EXPECT_TRUE(QFileInfo::exists(leftover));
        child.kill();
        EXPECT_TRUE(QFileInfo::exists(leftover)) << "SIGKILL leaves the folder behind";

        c.run(session);
        EXPECT_FALSE(QFileInfo::exists(leftover));
        EXPECT_TRUE(namesStartingWith(session.folder, QStringLiteral(".tandrel-restore-")).isEmpty());
        const QStringList logged = log.matching(leftover);
        ASSERT_EQ(logged.size(), 1);
        EXPECT_TRUE(logged.first().contains(QStringLiteral("(%1 bytes)").arg(leftBytes)))
            << qPrintable(logged.first());
        if (QString::fromLatin1(c.followUp) == QStringLiteral("restore")) {
            EXPECT_EQ(folderDigests(session.folder), before);
        }
    }
}

TEST_F(StagingSweepTest, AKilledExportLeavesAFolderThatTheNextTransferToTheDriveRemoves)
{
    const RecordingArchiveService service;
    const Session session = makeRecording(QStringLiteral("20250101-101010-bb01"));
    ChildTransfer child;
    ASSERT_TRUE(child.start(
        QStringLiteral("export"), session, QStringLiteral("Verifying exported files"), volume.path()))
        << qPrintable(child.errors());
    const QStringList staged = namesStartingWith(volume.path(), QStringLiteral(".tandrel-transfer-"));
    ASSERT_EQ(staged.size(), 1);
    const QString leftover = volume.path() + QLatin1Char('/') + staged.first();
    const qint64 leftBytes = bytesBelow(leftover);
    EXPECT_GT(leftBytes, 3 * 1024 * 1024) << "every file was copied";

    // Another transfer to the drive while the first runs leaves its folder be.
    const QString documents = service.exportRecording(session, volume.path(), true, ignore);
    EXPECT_TRUE(QFileInfo::exists(leftover));
    child.kill();
    EXPECT_TRUE(QFileInfo::exists(leftover)) << "SIGKILL leaves the folder behind";

    const QString complete = service.exportRecording(session, volume.path(), false, ignore);
    QStringList expected { QFileInfo(documents).fileName(), QFileInfo(complete).fileName() };
    expected.sort();
    EXPECT_EQ(
        QDir(volume.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name),
        expected);
    const QStringList logged = log.matching(leftover);
    ASSERT_EQ(logged.size(), 1);
    EXPECT_TRUE(logged.first().contains(QStringLiteral("(%1 bytes)").arg(leftBytes)))
        << qPrintable(logged.first());
    EXPECT_FALSE(QFileInfo::exists(complete + QLatin1Char('/') + staged.first() + QStringLiteral(".lock")))
        << "no lock file in the archive";
    EXPECT_TRUE(namesStartingWith(complete, QStringLiteral(".tandrel-")).isEmpty());
}

TEST_F(StagingSweepTest, OnlyFoldersThatTransfersMakeAreSwept)
{
    const QString uuid = QUuid::createUuid().toString(QUuid::WithoutBraces);
    QTemporaryDir elsewhere;
    writeFile(elsewhere.path() + QStringLiteral("/keep.mov"), "user data");
    const struct
    {
        QString name;
        bool swept;
    } cases[] = {
        // Left by a transfer older than the lock files: no lock inside.
        { QStringLiteral(".tandrel-transfer-") + uuid, true },
        { QStringLiteral(".tandrel-transfer-") + uuid.toUpper(), true },
        { QStringLiteral(".tandrel-transfer-notes"), false },
        { QStringLiteral(".tandrel-transfer-") + uuid + QStringLiteral("-old"), false },
        { QStringLiteral(".tandrel-restore-") + uuid, false },
        { QStringLiteral("tandrel-transfer-") + uuid, false },
    };
    for (const auto &c : cases)
        writeFile(
            volume.path() + QLatin1Char('/') + c.name + QStringLiteral("/video/a.mov"), randomBytes(1000, 7));
    // A link with a staging folder's name is left alone and never followed.
    const QString link = volume.path() + QStringLiteral("/.tandrel-transfer-")
        + QUuid::createUuid().toString(QUuid::WithoutBraces);
    ASSERT_TRUE(QFile::link(elsewhere.path(), link));

    EXPECT_EQ(StagingSweep::sweep(volume.path(), QStringLiteral(".tandrel-transfer-")), 2000);
    for (const auto &c : cases)
        EXPECT_EQ(QFileInfo::exists(volume.path() + QLatin1Char('/') + c.name), !c.swept)
            << qPrintable(c.name);
    EXPECT_TRUE(QFileInfo::exists(elsewhere.path() + QStringLiteral("/keep.mov")));
    EXPECT_TRUE(QFileInfo(link).isSymLink());
}
