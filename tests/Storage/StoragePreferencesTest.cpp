#include "Storage/StoragePreferences.h"
#include "Core/TandrelError.h"
#include "Platform/VolumeInspector.h"
#include "Storage/RecordingArchiveError.h"
#include "Support/OwnCondition.h"
#include "Support/ScratchVolume.h"
#include "Support/TempLibrary.h"
#include "Support/TempSettings.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QSignalSpy>
#include <gtest/gtest.h>

#include <chrono>
#include <sys/stat.h>
#include <thread>
#include <utility>

using namespace tandrel::test;

namespace {
const QString externalMessage = QStringLiteral(
    "To free space, choose an external or network drive. For a local or cloud-sync folder, use Export a Copy "
    "instead.");
}

TEST(StoragePreferences, FirstStartStoresTheDefaultPolicyWithAutomaticOffloadingOff)
{
    TempSettings settings;
    StoragePreferences preferences;
    EXPECT_EQ(preferences.policy(), StoragePolicy {});
    EXPECT_TRUE(preferences.destinationPath().isEmpty());
    EXPECT_EQ(StoragePolicy::decode(QSettings().value(QStringLiteral("storage.policy")).toByteArray()),
        StoragePolicy {});
    try {
        preferences.resolveDestination();
        ADD_FAILURE();
    } catch (const RecordingArchiveError &error) {
        EXPECT_EQ(error.description(),
            QStringLiteral("Choose an external or network folder for automatic offloading."));
    }
}

// Each write of the settings syncs the file to disk: a start whose stored
// policy is already what it would store leaves the file alone.
TEST(StoragePreferences, LaterStartsLeaveAnUnchangedPolicyUnwritten)
{
    TempSettings settings;
    {
        StoragePreferences first;
    }
    const QString file = QSettings().fileName();
    const auto modified = [&file] {
        struct stat info
        {
        };
        EXPECT_EQ(::stat(QFile::encodeName(file).constData(), &info), 0) << file.toStdString();
        return std::pair(info.st_mtim.tv_sec, info.st_mtim.tv_nsec);
    };
    const auto written = modified();
    // Past the file system's timestamp granularity, so a rewrite would show.
    std::this_thread::sleep_for(std::chrono::milliseconds(50)); // clock: the time stamps' own grain
    StoragePreferences later;
    EXPECT_EQ(later.policy(), StoragePolicy {});
    EXPECT_EQ(modified(), written);
}

TEST(StoragePreferences, AutomaticOffloadingNeedsARememberedFolder)
{
    TempSettings settings;
    StoragePolicy on;
    on.automaticOffloadEnabled = true;
    on.offloadAfterDays = 7;
    QSettings().setValue(QStringLiteral("storage.policy"), on.encode());
    {
        StoragePreferences preferences;
        EXPECT_FALSE(preferences.policy().automaticOffloadEnabled);
        EXPECT_EQ(preferences.policy().offloadAfterDays, 7);
        EXPECT_FALSE(StoragePolicy::decode(QSettings().value(QStringLiteral("storage.policy")).toByteArray())
                         ->automaticOffloadEnabled);
    }
    QSettings().setValue(QStringLiteral("storage.policy"), on.encode());
    QSettings().setValue(QStringLiteral("storage.destinationBookmark"),
        DestinationBookmark { QStringLiteral("/mnt/x"), {} }.encode());
    StoragePreferences preferences;
    EXPECT_TRUE(preferences.policy().automaticOffloadEnabled);

    // A stored policy missing a key falls back to the defaults as a whole.
    QSettings().setValue(QStringLiteral("storage.policy"), QByteArray(R"({"warningsEnabled":false})"));
    EXPECT_EQ(StoragePreferences().policy(), StoragePolicy {});

    QSignalSpy changed(&preferences, &StoragePreferences::policyChanged);
    preferences.setPolicy(preferences.policy());
    EXPECT_EQ(changed.count(), 1) << "an equal policy is still stored and announced";
}

TEST(StoragePreferences, ARefusedFolderChangesNothing)
{
    TempSettings settings;
    TempLibrary library;
    QDir().mkpath(library.root());
    StoragePreferences preferences;
    QTemporaryDir local;
    try {
        preferences.setDestination(local.path());
        ADD_FAILURE();
    } catch (const RecordingArchiveError &error) {
        EXPECT_EQ(error.description(), externalMessage);
    }
    EXPECT_TRUE(preferences.destinationPath().isEmpty());
    EXPECT_FALSE(QSettings().contains(QStringLiteral("storage.destinationBookmark")));
}

TEST(StoragePreferences, ADifferentDriveAtTheSameFolderIsRefused)
{
    TempSettings settings;
    TempLibrary library;
    QDir().mkpath(library.root());
    ScratchVolume drive(16 * 1024 * 1024, ScratchVolume::Kind::ext4Image);
    if (!drive.isMounted())
        TANDREL_CONDITION_NOT_MADE(
            "loop mounts were refused; the drive comparison needs two real filesystems");
    const QString folder = drive.path() + QStringLiteral("/Archives");
    ASSERT_TRUE(QDir().mkpath(folder));

    StoragePreferences preferences;
    preferences.setDestination(folder);
    EXPECT_EQ(preferences.destinationPath(), folder);
    EXPECT_TRUE(QSettings().contains(QStringLiteral("storage.destinationVolumeID")));
    EXPECT_EQ(preferences.resolveDestination(), folder);

    // The drive is gone: the folder is missing, never silently the internal disk.
    ASSERT_TRUE(drive.unmount());
    EXPECT_THROW(preferences.resolveDestination(), FileError);

    // Another drive at the same mount point with the same folder name.
    ASSERT_TRUE(drive.remount());
    ASSERT_TRUE(QDir().mkpath(folder));
    try {
        preferences.resolveDestination();
        ADD_FAILURE();
    } catch (const RecordingArchiveError &error) {
        EXPECT_EQ(error.description(),
            QStringLiteral("The connected drive does not match the chosen offload destination."));
    }

    // A file where the folder was: the remembered folder is stale.
    ASSERT_TRUE(QDir(folder).removeRecursively());
    QFile file(folder);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    try {
        preferences.resolveDestination();
        ADD_FAILURE();
    } catch (const RecordingArchiveError &error) {
        EXPECT_EQ(error.description(),
            QStringLiteral("The offload folder moved or changed. Choose it again in Storage settings."));
    }
}
