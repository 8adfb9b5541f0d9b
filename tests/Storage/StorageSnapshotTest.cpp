#include "Storage/StorageSnapshot.h"
#include "Storage/RecordingFixture.h"
#include "Storage/RecordingStorage.h"
#include "Storage/TransferCancelled.h"
#include "Support/TempLibrary.h"

#include <QDir>
#include <QDirIterator>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace tandrel::test;

TEST(RecordingStorage, SumsRegularFilesAndIgnoresLinks)
{
    QTemporaryDir dir;
    EXPECT_EQ(RecordingStorage::bytes(dir.path()), 0);
    writeFile(dir.path() + QStringLiteral("/.hidden"), QByteArray(10, 'h'));
    writeFile(dir.path() + QStringLiteral("/visible"), QByteArray(5, 'v'));
    writeFile(dir.path() + QStringLiteral("/Bundle.app/Contents/x"), QByteArray(7, 'x'));
    QTemporaryDir outside;
    writeFile(outside.path() + QStringLiteral("/big"), QByteArray(100'000, 'b'));
    QFile::link(outside.path() + QStringLiteral("/big"), dir.path() + QStringLiteral("/link-to-file"));
    QFile::link(outside.path(), dir.path() + QStringLiteral("/link-to-folder"));
    EXPECT_EQ(RecordingStorage::bytes(dir.path()), 22);
    EXPECT_THROW(RecordingStorage::bytes(dir.path() + QStringLiteral("/missing")), FileError);
}

TEST(StorageSnapshot, DescribesEachRecordingFromItsFiles)
{
    TempLibrary library;
    const qint64 created = 1'700'000'000;
    const qint64 stopped = created + 600;

    Session withMeta = makeRecording(QStringLiteral("20250101-000001-aaaa"));
    ageFolder(withMeta.folder, created);

    Session noMeta = makeRecording(QStringLiteral("20250101-000002-bbbb"), std::nullopt, 100, false);
    QFile::remove(noMeta.metaPath());
    ageFolder(noMeta.folder, created - 100);

    Session newer = makeRecording(QStringLiteral("20250101-000003-cccc"));
    ageFolder(newer.folder, created);
    setModified(newer.folder + QStringLiteral("/sop.md"), stopped + 999);

    Session linked = makeRecording(QStringLiteral("20250101-000004-dddd"));
    QFile::link(QStringLiteral("/etc"), linked.folder + QStringLiteral("/etc-link"));

    Session archived = makeRecording(QStringLiteral("20250101-000005-eeee"), std::nullopt, 100, false);
    writeFile(archived.folder + QStringLiteral("/.tandrel-archive.json"), "not even json");
    writeFile(archived.folder + QStringLiteral("/exports/demo.MP4"), "m");

    const StorageSnapshot snapshot
        = StorageSnapshot::scan(library.root(), { withMeta, noMeta, newer, linked, archived });
    EXPECT_EQ(snapshot.usedBytes, RecordingStorage::bytes(library.root()));
    ASSERT_TRUE(snapshot.availableBytes.has_value());
    ASSERT_EQ(snapshot.candidates.size(), 4) << "the linked recording is left out";

    const StorageCandidate &first = snapshot.candidates.at(0);
    EXPECT_EQ(first.session.id, withMeta.id);
    EXPECT_TRUE(first.finished);
    EXPECT_TRUE(first.hasMedia);
    EXPECT_FALSE(first.archived);
    EXPECT_EQ(first.lastActivity.toSecsSinceEpoch(), created + 60) << "the stop time in meta.json";

    const StorageCandidate &second = snapshot.candidates.at(1);
    EXPECT_FALSE(second.finished);
    EXPECT_FALSE(second.hasMedia);
    EXPECT_EQ(second.lastActivity, noMeta.createdAt);

    EXPECT_EQ(snapshot.candidates.at(2).lastActivity.toSecsSinceEpoch(), stopped + 999);

    const StorageCandidate &last = snapshot.candidates.at(3);
    EXPECT_TRUE(last.archived);
    EXPECT_FALSE(last.hasMedia) << "a movie outside the media folders is no media";
}

TEST(StorageSnapshot, ACancelledScanThrowsInsteadOfReturningPart)
{
    TempLibrary library;
    const Session session = makeRecording(QStringLiteral("20250101-000001-ffff"), std::nullopt, 100);
    const std::atomic<bool> cancelled { true };
    EXPECT_THROW(StorageSnapshot::scan(library.root(), { session }, &cancelled), TransferCancelled);
}
