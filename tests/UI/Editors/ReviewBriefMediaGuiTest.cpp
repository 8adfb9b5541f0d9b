#include "Support/Capture/WaitUntil.h"
#include "UI/Editors/ScreenshotStrip.h"
#include "UI/Editors/ThumbnailView.h"
#include "UI/Editors/WalkthroughVideoRow.h"

#include "ReviewBriefScreenSupport.h"

#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

using namespace tandrel::test;

namespace {

struct StripCase
{
    const char *name;
    SessionKind kind;
    // Files made in the recording: names ending ".png" are real PNGs unless
    // marked with a leading "!" (a few bytes), "|" (a FIFO) or "@" (a link to
    // a real PNG outside the recording); the others hold a few bytes.
    QStringList files;
    QString title;
    QStringList captions;
    // Which cells decode.
    QList<bool> images;
};

void PrintTo(const StripCase &c, std::ostream *out)
{
    *out << c.name;
}

class ScreenshotStripTest : public ReviewBriefScreenFixture, public testing::WithParamInterface<StripCase>
{
};

TEST_P(ScreenshotStripTest, ListsThePNGsInNameOrder)
{
    const StripCase &c = GetParam();
    Session session = plain;
    session.kind = c.kind;
    QDir(session.filePath("clicks")).removeRecursively();
    QTemporaryDir outside;
    for (const QString &file : c.files) {
        if (file.startsWith('|')) {
            QDir().mkpath(QFileInfo(session.filePath(file.mid(1))).absolutePath());
            ASSERT_EQ(::mkfifo(QFile::encodeName(session.filePath(file.mid(1))).constData(), 0600), 0);
        } else if (file.startsWith('@')) {
            writePNG(outside.filePath("elsewhere.png"));
            QDir().mkpath(QFileInfo(session.filePath(file.mid(1))).absolutePath());
            ASSERT_TRUE(QFile::link(outside.filePath("elsewhere.png"), session.filePath(file.mid(1))));
        } else if (file.startsWith('!'))
            writeBytes(session.filePath(file.mid(1)), "not a picture");
        else if (file.endsWith(".png", Qt::CaseInsensitive))
            writePNG(session.filePath(file));
        else
            writeBytes(session.filePath(file), "xx");
    }
    ScreenshotStrip strip;
    strip.showSession(session);
    EXPECT_EQ(strip.isVisibleTo(nullptr), !c.captions.isEmpty());
    EXPECT_EQ(strip.captions(), c.captions);
    if (c.captions.isEmpty())
        return;
    EXPECT_EQ(strip.titleLabel()->text(), c.title);
    QList<bool> images;
    for (ThumbnailView *thumbnail : strip.thumbnails()) {
        ASSERT_TRUE(tandrel::test::waitUntil([&] { return !thumbnail->isLoading(); }, 5000));
        images << thumbnail->hasImage();
    }
    EXPECT_EQ(images, c.images);
}

const QStringList twelve = [] {
    QStringList files;
    for (int i = 12; i >= 1; --i)
        files << QString::asprintf("clicks/click-%03d.png", i);
    return files;
}();

INSTANTIATE_TEST_SUITE_P(Cases, ScreenshotStripTest,
    testing::Values(StripCase { "noFolder", SessionKind::feedback, {}, {}, {}, {} },
        StripCase { "onlyOtherFiles", SessionKind::feedback, { "clicks/notes.txt", "clicks/click-001.jpg" },
            {}, {}, {} },
        StripCase { "twelveInNumberOrder", SessionKind::feedback, twelve, "Click Screenshots",
            { "Click 1", "Click 2", "Click 3", "Click 4", "Click 5", "Click 6", "Click 7", "Click 8",
                "Click 9", "Click 10", "Click 11", "Click 12" },
            QList<bool>(12, true) },
        StripCase { "numberedByPosition", SessionKind::feedback,
            { "clicks/click-005.png", "clicks/click-002.png" }, "Click Screenshots", { "Click 1", "Click 2" },
            { true, true } },
        StripCase { "namesCompareAsText", SessionKind::feedback,
            { "clicks/click-101.png", "!clicks/click-1000.png", "clicks/click-100.png" }, "Click Screenshots",
            { "Click 1", "Click 2", "Click 3" }, { true, false, true } },
        StripCase { "capitalsInHiddenOut", SessionKind::feedback,
            { "clicks/click-001.PNG", "clicks/.click-002.png" }, "Click Screenshots", { "Click 1" },
            { true } },
        StripCase { "undecodableShowsPlaceholder", SessionKind::feedback, { "!clicks/click-001.png" },
            "Click Screenshots", { "Click 1" }, { false } },
        // Only regular files are listed and read: a FIFO would never answer,
        // a link could show a picture from anywhere.
        StripCase { "fifoAndLinkOutAreLeftOut", SessionKind::feedback,
            { "clicks/click-001.png", "|clicks/click-998.png", "@clicks/click-999.png" }, "Click Screenshots",
            { "Click 1" }, { true } },
        StripCase { "fifoPinIsLeftOut", SessionKind::webFeedback, { "|pins/pin-1.png", "pins/pin-2.png" },
            "Web Pins", { "Pin 1" }, { true } },
        StripCase { "webPinsIgnoreClicks", SessionKind::webFeedback,
            { "pins/pin-1.png", "pins/pin-1.json", "pins/pin-2.png", "clicks/click-001.png" }, "Web Pins",
            { "Pin 1", "Pin 2" }, { true, true } }),
    [](const testing::TestParamInfo<StripCase> &info) { return std::string(info.param.name); });

TEST(WalkthroughVideoRowTest, NamesTheMovBeforeTheMp4AndOpensIt)
{
    TempLibrary temp;
    QTemporaryDir folder;
    Session session;
    session.folder = folder.path();
    QStringList opened;
    WalkthroughVideoRow row([&opened](const QString &path) { opened << path; });

    row.showSession(session);
    EXPECT_FALSE(row.showsVideo());
    EXPECT_EQ(row.missingLabel()->text(), "No walkthrough video found.");

    writeBytes(session.filePath("video/walkthrough.mp4"), "mp4");
    row.showSession(session);
    EXPECT_TRUE(row.showsVideo());
    EXPECT_EQ(row.fileLabel()->text(), "video/walkthrough.mp4");

    writeBytes(session.filePath("video/walkthrough.mov"), "mov");
    row.showSession(session);
    EXPECT_EQ(row.fileLabel()->text(), "video/walkthrough.mov");
    row.openButton()->click();
    EXPECT_EQ(opened, QStringList { session.filePath("video/walkthrough.mov") });
}

} // namespace
