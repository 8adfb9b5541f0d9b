#include "Core/TandrelError.h"
#include "Documents/DocumentDecodingError.h"
#include "Documents/SOPDocBuilder.h"

#include "DocumentTestSupport.h"

#include <QFile>
#include <QThread>
#include <gtest/gtest.h>

#include <sys/stat.h>

using tandrel::test::SessionFolder;
using tandrel::test::utc;

namespace {

SOPDocument documentWithScreens(const std::optional<QString> &original, const std::optional<QString> &focused)
{
    SOPDocument document;
    document.schema = 7;
    document.sessionID = QStringLiteral("someone-else");
    document.title = QStringLiteral("Export a report");
    document.createdAt = utc(QStringLiteral("2025-03-01T14:05:00Z"));
    document.updatedAt = utc(QStringLiteral("2020-01-01T00:00:00Z"));
    SOPStep step;
    step.id = QStringLiteral("s1");
    step.instruction = QStringLiteral("Click Export");
    step.originalScreenshotPath = original;
    step.focusedScreenshotPath = focused;
    step.source.kind = SOPStepSourceKind::desktopClick;
    document.steps = { step };
    return document;
}

TEST(SOPStorageTest, ValidScreenshotPathAcceptsOnlyDecodableImagesInsideTheFolder)
{
    SessionFolder folder;
    folder.writeImage(QStringLiteral("clicks/click-001.png"));
    folder.writeText(QStringLiteral("clicks/notes.png"), QStringLiteral("not an image"));
    folder.writeText(QStringLiteral("readme.txt"), QStringLiteral("hello"));
    QDir().mkpath(folder.path(QStringLiteral("clicks/folder.png")));
    // An image outside the session folder, reachable by climbing or by a link.
    const QString outside = folder.tempRoot() + QStringLiteral("/outside.png");
    QImage(8, 8, QImage::Format_RGB32).save(outside, "PNG");
    QFile::link(outside, folder.path(QStringLiteral("clicks/link-out.png")));
    QFile::link(folder.path(QStringLiteral("clicks/click-001.png")),
        folder.path(QStringLiteral("clicks/link-in.png")));
    ASSERT_EQ(mkfifo(folder.path(QStringLiteral("clicks/fifo.png")).toLocal8Bit().constData(), 0600), 0);

    const QString sessionName = QFileInfo(folder.session.folder).fileName();
    const QList<QPair<std::optional<QString>, std::optional<QString>>> cases {
        { std::nullopt, std::nullopt },
        { QStringLiteral(""), std::nullopt },
        { QStringLiteral("  \n "), std::nullopt },
        { folder.path(QStringLiteral("clicks/click-001.png")), std::nullopt },
        { QStringLiteral("../outside.png"), std::nullopt },
        { QStringLiteral("clicks/../../outside.png"), std::nullopt },
        { QStringLiteral("clicks/../clicks/click-001.png"), std::nullopt },
        { QStringLiteral("../") + sessionName + QStringLiteral("/clicks/click-001.png"), std::nullopt },
        { QStringLiteral("clicks/folder.png"), std::nullopt },
        { QStringLiteral("clicks/notes.png"), std::nullopt },
        { QStringLiteral("readme.txt"), std::nullopt },
        { QStringLiteral("clicks/missing.png"), std::nullopt },
        { QStringLiteral("clicks/link-out.png"), std::nullopt },
        { QStringLiteral("clicks/fifo.png"), std::nullopt },
        { QStringLiteral("clicks/click-001.png"), QStringLiteral("clicks/click-001.png") },
        { QStringLiteral("  ./clicks/./click-001.png \n"), QStringLiteral("clicks/click-001.png") },
        { QStringLiteral("clicks/link-in.png"), QStringLiteral("clicks/click-001.png") },
    };
    for (const auto &[candidate, expected] : cases)
        EXPECT_EQ(SOPDocBuilder::validScreenshotPath(folder.session, candidate), expected)
            << candidate.value_or(QStringLiteral("<absent>")).toStdString();
}

TEST(SOPStorageTest, ResolvedScreenshotPrefersAValidCloseUp)
{
    SessionFolder folder;
    folder.writeImage(QStringLiteral("clicks/click-001.png"));
    folder.writeImage(QStringLiteral("clicks/click-001-focus.png"));
    SOPStep step
        = documentWithScreens(QStringLiteral("clicks/click-001.png"), QStringLiteral("clicks/gone.png"))
              .steps[0];
    const QString root = QFileInfo(folder.session.folder).canonicalFilePath();
    EXPECT_EQ(SOPDocBuilder::resolvedScreenshotURL(step, folder.session),
        root + QStringLiteral("/clicks/click-001.png"));
    step.focusedScreenshotPath = QStringLiteral("clicks/click-001-focus.png");
    EXPECT_EQ(SOPDocBuilder::resolvedScreenshotURL(step, folder.session),
        root + QStringLiteral("/clicks/click-001-focus.png"));
    step.focusedScreenshotPath = QStringLiteral("../x.png");
    step.originalScreenshotPath.reset();
    EXPECT_EQ(SOPDocBuilder::resolvedScreenshotURL(step, folder.session), std::nullopt);
}

TEST(SOPStorageTest, SaveStampsTheDocumentAndDropsScreenshotsThatAreGone)
{
    SessionFolder folder;
    folder.writeImage(QStringLiteral("clicks/click-001.png"));
    const SOPDocument input
        = documentWithScreens(QStringLiteral("clicks/click-001.png"), QStringLiteral("clicks/deleted.png"));
    const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-1);

    const SOPDocument saved = SOPDocBuilder::save(input, folder.session);

    EXPECT_EQ(saved.schema, 1);
    EXPECT_EQ(saved.sessionID, folder.session.id);
    EXPECT_EQ(saved.createdAt, input.createdAt);
    EXPECT_GE(saved.updatedAt, before);
    EXPECT_LE(saved.updatedAt, QDateTime::currentDateTimeUtc().addSecs(1));
    EXPECT_EQ(saved.steps[0].focusedScreenshotPath, std::nullopt);
    EXPECT_FALSE(folder.readText(QStringLiteral("sop.json")).contains(QStringLiteral("deleted.png")));
    EXPECT_EQ(folder.readText(QStringLiteral("sop.md")),
        QStringLiteral(
            "# Export a report\n\n## Steps\n\n### 1. Click Export\n\n![Step 1](clicks/click-001.png)\n\n"));

    const SOPDocument loaded = SOPDocBuilder::load(folder.session);
    SOPDocument expected = saved;
    expected.updatedAt = QDateTime::fromSecsSinceEpoch(saved.updatedAt.toSecsSinceEpoch(), QTimeZone::utc());
    EXPECT_EQ(loaded, expected);
}

TEST(SOPStorageTest, SaveOfANonFiniteTimecodeFailsAndWritesNothing)
{
    SessionFolder folder;
    SOPDocument document = documentWithScreens(std::nullopt, std::nullopt);
    document.steps[0].timecode = std::numeric_limits<double>::infinity();
    EXPECT_THROW(SOPDocBuilder::save(document, folder.session), TandrelError);
    EXPECT_FALSE(folder.exists(QStringLiteral("sop.json")));
    EXPECT_FALSE(folder.exists(QStringLiteral("sop.md")));
}

TEST(SOPStorageTest, SaveIntoAMissingFolderRaises)
{
    SessionFolder folder;
    Session gone = folder.session;
    gone.folder += QStringLiteral("-missing");
    EXPECT_THROW(SOPDocBuilder::save(documentWithScreens(std::nullopt, std::nullopt), gone), FileError);
}

TEST(SOPStorageTest, LoadRaisesForMissingOrInvalidFilesAndClearsBadPaths)
{
    SessionFolder folder;
    EXPECT_THROW(SOPDocBuilder::load(folder.session), FileError);
    folder.writeText(QStringLiteral("sop.json"), QStringLiteral("{ not json"));
    EXPECT_THROW(SOPDocBuilder::load(folder.session), DocumentDecodingError);
    folder.writeText(QStringLiteral("sop.json"), QStringLiteral("{\"schema\": 1}"));
    EXPECT_THROW(SOPDocBuilder::load(folder.session), DocumentDecodingError);

    SOPDocument document
        = documentWithScreens(QStringLiteral("/etc/passwd"), QStringLiteral("../../secret.png"));
    folder.writeJson(QStringLiteral("sop.json"), document.toJson());
    const SOPDocument loaded = SOPDocBuilder::load(folder.session);
    EXPECT_EQ(loaded.steps[0].originalScreenshotPath, std::nullopt);
    EXPECT_EQ(loaded.steps[0].focusedScreenshotPath, std::nullopt);
    // Loading writes nothing.
    EXPECT_FALSE(folder.exists(QStringLiteral("sop.md")));
    EXPECT_TRUE(folder.readText(QStringLiteral("sop.json")).contains(QStringLiteral("/etc/passwd")));
}

TEST(SOPStorageTest, RegenerationWritesOnlyWhenTheTextDiffers)
{
    SessionFolder folder;
    const SOPDocument document = documentWithScreens(QStringLiteral("clicks/gone.png"), std::nullopt);
    const QString expected = QStringLiteral("# Export a report\n\n## Steps\n\n### 1. Click Export\n\n");

    EXPECT_EQ(SOPDocBuilder::regenerateMarkdown(document, folder.session), expected);
    EXPECT_EQ(folder.readText(QStringLiteral("sop.md")), expected);
    EXPECT_FALSE(folder.exists(QStringLiteral("sop.json")));

    // Unchanged text: the file is left alone (its inode stays the same).
    struct stat first
    {
    };
    ASSERT_EQ(stat(folder.path(QStringLiteral("sop.md")).toLocal8Bit().constData(), &first), 0);
    EXPECT_EQ(SOPDocBuilder::regenerateMarkdown(document, folder.session), expected);
    struct stat second
    {
    };
    ASSERT_EQ(stat(folder.path(QStringLiteral("sop.md")).toLocal8Bit().constData(), &second), 0);
    EXPECT_EQ(first.st_ino, second.st_ino);

    folder.writeText(QStringLiteral("sop.md"), QStringLiteral("edited by hand"));
    SOPDocBuilder::regenerateMarkdown(document, folder.session);
    EXPECT_EQ(folder.readText(QStringLiteral("sop.md")), expected);
}

} // namespace
