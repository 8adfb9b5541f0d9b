#include "Storage/ArchivePosix.h"
#include "Storage/RecordingArchiveError.h"
#include "Storage/RecordingArchiveManifest.h"
#include "Storage/RecordingArchiveNames.h"
#include "Storage/RecordingArchiveReceipt.h"
#include "Storage/RecordingArchiveService.h"
#include "Storage/RecordingFixture.h"
#include "Storage/StoragePolicy.h"
#include "Support/TempLibrary.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace tandrel::test;

TEST(ArchiveRules, IsMediaNeedsAMediaFolderAndAMediaExtension)
{
    const struct
    {
        const char *path;
        bool media;
    } cases[] = {
        { "video/walkthrough.mov", true },
        { "voice/note-001.caf", true },
        { "narration/narration.caf", true },
        { "video/a/b.MP4", true },
        { "/video/a.mov", true },
        { "video", false },
        { "narration/narration.txt", false },
        { "clicks/click-001.png", false },
        { "Video/x.mov", false },
        { "videos/x.mov", false },
        { "Voice/a.caf", false },
        // A movie outside the media folders stays local: offloading it would
        // write no receipt and the monitor would pick the recording again.
        { "exports/demo.MP4", false },
        { "walkthrough.mov", false },
    };
    for (const auto &c : cases)
        EXPECT_EQ(RecordingArchiveService::isMedia(QString::fromUtf8(c.path)), c.media) << c.path;
}

TEST(ArchiveRules, SafeURLRefusesUnsafeFormsBeforeTouchingTheDisk)
{
    QTemporaryDir root;
    for (const char *path : { "", "/video/a.mov", "video//a.mov", "video/", "./a", "a/../b", "a\\b", ".." }) {
        try {
            RecordingArchiveService::safeURL(QString::fromUtf8(path), root.path());
            ADD_FAILURE() << "accepted " << path;
        } catch (const RecordingArchiveError &error) {
            EXPECT_EQ(error.description(), QStringLiteral("An archive contains an unsafe file path."))
                << path;
        }
    }
    EXPECT_EQ(RecordingArchiveService::safeURL(QStringLiteral("video/a.mov"), root.path()),
        root.path() + QStringLiteral("/video/a.mov"));
}

TEST(ArchiveRules, SafeURLRefusesALinkedFolderEvenPointingInside)
{
    QTemporaryDir root;
    QDir(root.path()).mkpath(QStringLiteral("real"));
    QFile::link(root.path() + QStringLiteral("/real"), root.path() + QStringLiteral("/video"));
    QTemporaryDir outside;
    QFile::link(outside.path(), root.path() + QStringLiteral("/voice"));
    for (const char *path : { "video/a.mov", "voice/note.caf" }) {
        try {
            RecordingArchiveService::safeURL(QString::fromUtf8(path), root.path());
            ADD_FAILURE() << "accepted " << path;
        } catch (const RecordingArchiveError &error) {
            EXPECT_EQ(error.description(), QStringLiteral("An archive path contains a symbolic link."));
        }
    }
}

TEST(ArchiveRules, IsInsideComparesWholePathPieces)
{
    const struct
    {
        const char *candidate;
        const char *folder;
        bool inside;
    } cases[] = {
        { "/a/bc", "/a/b", false },
        { "/a/b", "/a/b", true },
        { "/a/b/", "/a/b", true },
        { "/a/b/c/d", "/a/b", true },
        { "/a/b/../c", "/a/b", false },
        { "/x", "/", false },
        { "/", "/", true },
    };
    for (const auto &c : cases)
        EXPECT_EQ(
            RecordingArchiveService::isInside(QString::fromUtf8(c.candidate), QString::fromUtf8(c.folder)),
            c.inside)
            << c.candidate << " in " << c.folder;
}

TEST(ArchiveRules, FolderLabelsFollowTheNameRules)
{
    const struct
    {
        std::optional<QString> name;
        QString label;
    } cases[] = {
        { std::nullopt, QStringLiteral("20250101-101010-abcd") },
        { QString(), QStringLiteral("20250101-101010-abcd") },
        { QStringLiteral("  "), QStringLiteral("-") },
        { QStringLiteral("Checkout (beta)"), QStringLiteral("Checkout-beta-") },
        { QStringLiteral(" Demo! "), QStringLiteral("-Demo-") },
        { QStringLiteral("äöü"), QStringLiteral("-") },
        { QString(60, QLatin1Char('a')), QString(48, QLatin1Char('a')) },
    };
    for (const auto &c : cases) {
        Session session;
        session.id = QStringLiteral("20250101-101010-abcd");
        session.name = c.name;
        EXPECT_EQ(RecordingArchiveNames::label(session), c.label);
    }
    Session session;
    session.id = QStringLiteral("x");
    const QString first = RecordingArchiveNames::newLowerUuid();
    EXPECT_EQ(RecordingArchiveNames::archiveFolderName(session, first, false),
        QStringLiteral("Tandrel-x-") + first + QStringLiteral("-recording"));
    EXPECT_NE(first, RecordingArchiveNames::newLowerUuid());
    EXPECT_EQ(first, first.toLower());
    EXPECT_EQ(first.size(), 36);
}

TEST(ArchiveRules, ManifestAndReceiptBytesAndDigestsMatchSha256sum)
{
    TempLibrary library;
    const Session session
        = makeRecording(QStringLiteral("20250101-101010-aaaa"), std::nullopt, 2 * 1024 * 1024 + 5);
    const RecordingArchiveService service;
    const RecordingArchiveEntries entries = service.inventory(session.folder);
    for (const RecordingArchiveEntry &entry : entries) {
        EXPECT_EQ(entry.sha256, sha256sum(session.folder + QLatin1Char('/') + entry.path))
            << qPrintable(entry.path);
        EXPECT_EQ(entry.bytes, QFileInfo(session.folder + QLatin1Char('/') + entry.path).size());
    }
    EXPECT_TRUE(std::is_sorted(entries.begin(), entries.end(),
        [](const RecordingArchiveEntry &a, const RecordingArchiveEntry &b) { return a.path < b.path; }));

    RecordingArchiveManifest manifest;
    manifest.sessionID = session.id;
    manifest.createdAt = QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC);
    manifest.complete = true;
    manifest.entries = { RecordingArchiveEntry { QStringLiteral("a/b.mov"), 3, QStringLiteral("00ab") } };
    EXPECT_EQ(manifest.encode(),
        QByteArray(
            "{\n  \"complete\" : true,\n  \"createdAt\" : \"2023-11-14T22:13:20Z\",\n  \"entries\" : [\n    "
            "{\n"
            "      \"bytes\" : 3,\n      \"path\" : \"a/b.mov\",\n      \"sha256\" : \"00ab\"\n    }\n  ],\n"
            "  \"schema\" : 1,\n  \"sessionID\" : \"20250101-101010-aaaa\"\n}"));
    const RecordingArchiveManifest back = RecordingArchiveManifest::decode(manifest.encode());
    EXPECT_EQ(back.entries, manifest.entries);
    EXPECT_EQ(back.createdAt, manifest.createdAt);

    RecordingArchiveReceipt receipt { QStringLiteral("/m/a"), QStringLiteral("ff"), manifest.entries, false };
    EXPECT_EQ(receipt.encode(),
        QByteArray(
            "{\n  \"archivePath\" : \"/m/a\",\n  \"finished\" : false,\n  \"manifestSHA256\" : \"ff\",\n"
            "  \"media\" : [\n    {\n      \"bytes\" : 3,\n      \"path\" : \"a/b.mov\",\n      \"sha256\" : "
            "\"00ab\"\n    }\n  ]\n}"));

    // A schema 2 manifest decodes (verification rejects it); a missing key does not.
    QJsonObject other = manifest.toJson();
    other.insert(QStringLiteral("schema"), 2);
    EXPECT_EQ(RecordingArchiveManifest::decode(TandrelJson::encodePretty(other)).schema, 2);
    other.remove(QStringLiteral("complete"));
    EXPECT_ANY_THROW(RecordingArchiveManifest::decode(TandrelJson::encodePretty(other)));
}

TEST(ArchiveRules, InventorySkipsReceiptAndRestoreStagingAndRefusesLinks)
{
    TempLibrary library;
    const Session session = makeRecording(QStringLiteral("20250101-101010-bbbb"), std::nullopt, 100);
    writeFile(session.folder + QStringLiteral("/.tandrel-archive.json"), "{}");
    writeFile(session.folder + QStringLiteral("/.tandrel-restore-ABC/video/walkthrough.mov"), "x");
    writeFile(session.folder + QStringLiteral("/sub/.tandrel-archive.json"), "{}");
    QDir(session.folder).mkpath(QStringLiteral("empty"));
    const RecordingArchiveService service;
    QStringList paths;
    for (const RecordingArchiveEntry &entry : service.inventory(session.folder))
        paths.append(entry.path);
    EXPECT_FALSE(paths.contains(QStringLiteral(".tandrel-archive.json")));
    EXPECT_TRUE(paths.contains(QStringLiteral("sub/.tandrel-archive.json")));
    EXPECT_TRUE(paths.contains(QStringLiteral(".hidden")));
    for (const QString &path : paths)
        EXPECT_FALSE(path.startsWith(QStringLiteral(".tandrel-restore-")));

    QFile::link(QStringLiteral("/etc/hostname"), session.folder + QStringLiteral("/clicks/linked.png"));
    try {
        service.inventory(session.folder);
        ADD_FAILURE() << "a link was listed";
    } catch (const RecordingArchiveError &error) {
        EXPECT_EQ(error.description(),
            QStringLiteral("The recording contains a symbolic link: clicks/linked.png. "
                           "Export was stopped to avoid copying unrelated files."));
    }
    const QString linkedRoot = library.tempPath() + QStringLiteral("/linked-root");
    QFile::link(session.folder, linkedRoot);
    try {
        service.inventory(linkedRoot);
        ADD_FAILURE();
    } catch (const RecordingArchiveError &error) {
        EXPECT_EQ(
            error.description(), QStringLiteral("Recording and archive roots cannot be symbolic links."));
    }
}

TEST(StoragePolicy, WarningThresholdsAtTheByte)
{
    constexpr qint64 GB = 1'000'000'000;
    StoragePolicy policy;
    const auto usage = [](qint64 used) {
        return QStringLiteral("Tandrel is using ")
            + QLocale().formattedDataSize(used, 1, QLocale::DataSizeSIFormat)
            + QStringLiteral(". Review recordings to manage storage.");
    };
    const QString free10
        = QStringLiteral("Your computer has less than 10 GB free. Review recordings to make room.");
    const struct
    {
        qint64 used;
        std::optional<qint64> available;
        std::optional<QString> text;
    } cases[] = {
        { 0, 10 * GB, std::nullopt },
        { 0, 10 * GB - 1, free10 },
        { 10 * GB - 1, std::nullopt, std::nullopt },
        { 10 * GB, std::nullopt, usage(10 * GB) },
        { 20 * GB, 0, free10 },
    };
    for (const auto &c : cases)
        EXPECT_EQ(policy.warning(c.used, c.available), c.text) << c.used;

    policy.warningsEnabled = false;
    EXPECT_EQ(policy.warning(100 * GB, 0), std::nullopt);

    policy = StoragePolicy {};
    policy.minimumFreeGB = 0;
    EXPECT_EQ(policy.warning(0, GB - 1),
        QStringLiteral("Your computer has less than 1 GB free. Review recordings to make room."));
    policy.minimumFreeGB = 5000;
    EXPECT_EQ(policy.warning(0, 1000 * GB - 1),
        QStringLiteral("Your computer has less than 1000 GB free. Review recordings to make room."));
    policy = StoragePolicy {};
    policy.warningGB = 0;
    EXPECT_TRUE(policy.warning(GB, std::nullopt).has_value());
    EXPECT_FALSE(policy.warning(GB - 1, std::nullopt).has_value());
    policy.warningGB = 20000;
    EXPECT_TRUE(policy.warning(10000 * GB, std::nullopt).has_value());
    EXPECT_FALSE(policy.warning(10000 * GB - 1, std::nullopt).has_value());
}

TEST(StoragePolicy, JsonNeedsAllFiveKeysAndKeepsOutOfRangeValues)
{
    StoragePolicy policy { false, -3, 99999, true, 0 };
    EXPECT_EQ(StoragePolicy::decode(policy.encode()), policy);
    const struct
    {
        const char *json;
        bool decodes;
    } cases[] = {
        { R"({"warningsEnabled":true,"warningGB":10,"minimumFreeGB":10,"automaticOffloadEnabled":false,"offloadAfterDays":30})",
            true },
        { R"({"warningsEnabled":true,"warningGB":10,"minimumFreeGB":10,"automaticOffloadEnabled":false,"offloadAfterDays":30,"x":1})",
            true },
        { R"({"warningsEnabled":true,"warningGB":10,"minimumFreeGB":10,"automaticOffloadEnabled":false})",
            false },
        { R"({"warningsEnabled":null,"warningGB":10,"minimumFreeGB":10,"automaticOffloadEnabled":false,"offloadAfterDays":30})",
            false },
        { R"({"warningsEnabled":true,"warningGB":"10","minimumFreeGB":10,"automaticOffloadEnabled":false,"offloadAfterDays":30})",
            false },
        { R"({"warningsEnabled":true,"warningGB":1.5,"minimumFreeGB":10,"automaticOffloadEnabled":false,"offloadAfterDays":30})",
            false },
        { "not json", false },
    };
    for (const auto &c : cases)
        EXPECT_EQ(StoragePolicy::decode(QByteArray(c.json)).has_value(), c.decodes) << c.json;
}
