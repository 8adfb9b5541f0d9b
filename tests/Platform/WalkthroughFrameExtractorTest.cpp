#include "Platform/WalkthroughFrameExtractor.h"

#include "Platform/MediaTestSupport.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using tandrel::test::greyRampFrame;
using tandrel::test::writeGreyRampMovie;

namespace {

struct TimesCase
{
    double duration;
    QList<double> moments;
};

class ScreenshotTimesTable : public ::testing::TestWithParam<TimesCase>
{
};

TEST_P(ScreenshotTimesTable, SpreadsMomentsOverTheMovie)
{
    const TimesCase c = GetParam();
    const QList<double> times = WalkthroughFrameExtractor::screenshotTimes(c.duration);
    ASSERT_EQ(times.size(), c.moments.size()) << c.duration;
    for (int i = 0; i < times.size(); ++i)
        EXPECT_DOUBLE_EQ(times[i], c.moments[i]) << c.duration << " #" << i;
}

INSTANTIATE_TEST_SUITE_P(Durations, ScreenshotTimesTable,
    ::testing::Values(TimesCase { 0.3, { 0.25 } }, TimesCase { 3, { 1.5 } }, TimesCase { 5, { 2.5 } },
        TimesCase { 5.5, { 0.25, 2.75, 5.25 } }, TimesCase { 6, { 0.25, 3.0, 5.75 } },
        TimesCase { 30, { 0.25, 15.0, 29.75 } }, TimesCase { 45, { 0.25, 15.0, 30.0, 44.75 } },
        TimesCase { 60, { 0.25, 15.0, 30.0, 45.0, 59.75 } },
        TimesCase { 105, { 0.25, 15.0, 30.0, 45.0, 60.0, 75.0, 90.0, 104.75 } },
        TimesCase {
            120, { 0.25, 120.0 / 7, 240.0 / 7, 360.0 / 7, 480.0 / 7, 600.0 / 7, 720.0 / 7, 119.75 } }));

TEST(WalkthroughFrameExtractor, TenMinutesGiveEightMomentsAndNeverMore)
{
    const QList<double> times = WalkthroughFrameExtractor::screenshotTimes(600);
    ASSERT_EQ(times.size(), 8);
    EXPECT_DOUBLE_EQ(times.front(), 0.25);
    EXPECT_DOUBLE_EQ(times.back(), 599.75);
    EXPECT_DOUBLE_EQ(times[1], 600.0 / 7);
}

class FrameExtraction : public ::testing::Test
{
protected:
    QString movie() const { return dir.filePath(QStringLiteral("video/walkthrough.mov")); }
    QString still(const QString &name) const
    {
        return dir.filePath(QStringLiteral("video/screenshots/") + name);
    }
    QStringList stills() const
    {
        return QDir(dir.filePath(QStringLiteral("video/screenshots"))).entryList(QDir::Files, QDir::Name);
    }
    void SetUp() override { ASSERT_TRUE(QDir().mkpath(dir.filePath(QStringLiteral("video")))); }

    QTemporaryDir dir;
};

TEST_F(FrameExtraction, StillsShowTheFramesAtTheirMoments)
{
    struct Case
    {
        int frames; // at 15 per second
        QList<int> expectedFrames;
    };
    // 3 s: one still at 1.5 s; 5.5 s: 0.25, 2.75 and 5.25 s.
    for (const Case &c : { Case { 45, { 22 } }, Case { 82, { 3, 41, 78 } } }) {
        writeGreyRampMovie(movie(), c.frames);
        WalkthroughFrameExtractor::extractScreenshots(movie());
        ASSERT_EQ(stills().size(), c.expectedFrames.size()) << stills().join(',').toStdString();
        for (int i = 0; i < c.expectedFrames.size(); ++i) {
            const QImage image(still(QString::asprintf("frame-%03d.jpg", i + 1)));
            ASSERT_FALSE(image.isNull());
            EXPECT_EQ(image.size(), QSize(64, 48));
            EXPECT_NEAR(greyRampFrame(image), c.expectedFrames[i], 1)
                << c.frames << " frames, still " << i + 1;
        }
    }
}

TEST_F(FrameExtraction, AMinuteGivesFiveStills)
{
    writeGreyRampMovie(movie(), 60 * 15);
    WalkthroughFrameExtractor::extractScreenshots(movie());
    EXPECT_EQ(stills(),
        (QStringList {
            "frame-001.jpg", "frame-002.jpg", "frame-003.jpg", "frame-004.jpg", "frame-005.jpg" }));
}

TEST_F(FrameExtraction, LargeMoviesAreScaledDownToFit)
{
    writeGreyRampMovie(movie(), 15, 2000, 1000);
    WalkthroughFrameExtractor::extractScreenshots(movie());
    EXPECT_EQ(QImage(still("frame-001.jpg")).size(), QSize(1440, 720));
}

TEST_F(FrameExtraction, EarlierStillsGoOtherFilesStay)
{
    ASSERT_TRUE(QDir().mkpath(still({})));
    for (const char *name : { "frame-007.jpg", "OLD.JPG", "shot.Jpeg", "notes.txt" }) {
        QFile file(still(QString::fromLatin1(name)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    writeGreyRampMovie(movie(), 30);
    WalkthroughFrameExtractor::extractScreenshots(movie());
    EXPECT_EQ(stills(), (QStringList { "frame-001.jpg", "notes.txt" }));
}

TEST_F(FrameExtraction, AMissingMovieLeavesTheFolderAlone)
{
    ASSERT_TRUE(QDir().mkpath(still({})));
    QFile old(still(QStringLiteral("frame-001.jpg")));
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.close();
    WalkthroughFrameExtractor::extractScreenshots(movie());
    EXPECT_EQ(stills(), QStringList { "frame-001.jpg" });
}

TEST_F(FrameExtraction, AnUnreadableMovieRemovesOldStillsAndMakesNone)
{
    QFile garbage(movie());
    ASSERT_TRUE(garbage.open(QIODevice::WriteOnly));
    garbage.write("this is not a movie");
    garbage.close();
    ASSERT_TRUE(QDir().mkpath(still({})));
    QFile old(still(QStringLiteral("frame-001.jpg")));
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.close();
    WalkthroughFrameExtractor::extractScreenshots(movie());
    EXPECT_TRUE(stills().isEmpty());
}

} // namespace
