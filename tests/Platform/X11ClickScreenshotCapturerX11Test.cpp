#include "Platform/X11ClickScreenshotCapturer.h"

#include "Platform/MediaTestSupport.h"
#include "Support/SplitScreen.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

using tandrel::test::SplitScreen;
using tandrel::test::waitUntil;

namespace {

bool isBlue(QColor c)
{
    return c.blue() > 200 && c.red() < 40 && c.green() < 40;
}

class ClickScreenshotsOnX11 : public ::testing::Test
{
protected:
    void SetUp() override
    {
        backdrop.setWindowFlags(Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint);
        backdrop.setStyleSheet(QStringLiteral("background: rgb(0, 0, 255)"));
        backdrop.setGeometry(0, 0, 1280, 1024);
        backdrop.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&backdrop));
        // Painted once the screen itself shows the colour.
        ASSERT_TRUE(waitUntil([] {
            QTemporaryDir probe;
            const auto shot = X11ClickScreenshotCapturer::captureClickNow({}, probe.path(), 1, QPointF(5, 5));
            return shot && isBlue(QImage(shot->path).pixelColor(600, 600));
        }));
    }

    std::optional<ClickScreenshot> capture(X11ClickScreenshotCapturer &capturer, int index, QPointF point)
    {
        auto future = capturer.captureClick(dir.path(), index, point);
        EXPECT_TRUE(waitUntil([&] { return future.isFinished(); }));
        return future.result();
    }

    QWidget backdrop;
    QTemporaryDir dir;
};

TEST_F(ClickScreenshotsOnX11, SavesTheScreenWithTheRingAtTheClickAndThePointer)
{
    QProcess::execute(QStringLiteral("xdotool"),
        { QStringLiteral("mousemove"), QStringLiteral("900"), QStringLiteral("700") });
    X11ClickScreenshotCapturer capturer;
    const auto shot = capture(capturer, 12, QPointF(300, 200));
    ASSERT_TRUE(shot.has_value());
    EXPECT_EQ(shot->path, dir.filePath(QStringLiteral("clicks/click-012.png")));
    EXPECT_EQ(shot->width, 1280);
    EXPECT_EQ(shot->height, 1024);

    const QImage image(shot->path);
    ASSERT_EQ(image.size(), QSize(1280, 1024));
    EXPECT_TRUE(image.hasAlphaChannel());
    const QColor outer = image.pixelColor(330, 200); // on the 6-pixel red outline, radius 30
    EXPECT_GT(outer.red(), 200);
    EXPECT_LT(outer.blue(), 80);
    const QColor inner = image.pixelColor(322, 200); // the white inner ring, radius 22
    EXPECT_GT(inner.red(), 200);
    EXPECT_GT(inner.green(), 200);
    const QColor centre = image.pixelColor(300, 200); // blue seen through the faint red disc
    EXPECT_GT(centre.blue(), 180);
    EXPECT_GT(centre.red(), 25);
    EXPECT_TRUE(isBlue(image.pixelColor(300, 250)));
    EXPECT_TRUE(isBlue(image.pixelColor(600, 600)));

    // The pointer is in the picture, hot spot at its position.
    int pointerPixels = 0;
    for (int y = 700; y < 716; ++y) {
        for (int x = 900; x < 910; ++x)
            pointerPixels += !isBlue(image.pixelColor(x, y));
    }
    EXPECT_GT(pointerPixels, 10);
}

TEST_F(ClickScreenshotsOnX11, ARingAtTheCornerIsCutByThePicture)
{
    X11ClickScreenshotCapturer capturer;
    const auto shot = capture(capturer, 1000, QPointF(0, 0));
    ASSERT_TRUE(shot.has_value());
    EXPECT_EQ(QFileInfo(shot->path).fileName(), QStringLiteral("click-1000.png"));
    const QImage image(shot->path);
    EXPECT_GT(image.pixelColor(0, 29).red(), 200);
    EXPECT_GT(image.pixelColor(29, 0).red(), 200);
}

TEST_F(ClickScreenshotsOnX11, TheMonitorUnderTheClickIsPictured)
{
    SplitScreen split({ { QStringLiteral("TANDREL-LEFT"), QRect(0, 0, 640, 1024) },
        { QStringLiteral("TANDREL-RIGHT"), QRect(640, 0, 640, 1024) } });
    ASSERT_TRUE(split.ok(2));
    X11ClickScreenshotCapturer capturer;
    const auto shot = capture(capturer, 2, QPointF(900, 100));
    ASSERT_TRUE(shot.has_value());
    EXPECT_EQ(shot->width, 640);
    EXPECT_EQ(shot->height, 1024);
    const QImage image(shot->path);
    EXPECT_GT(image.pixelColor(290, 100).red(), 200); // 900 - 640 + 30
}

TEST(ClickScreenshotFailures, AnUnreachableDisplayGivesNothingAndNoFolder)
{
    QTemporaryDir dir;
    X11ClickScreenshotCapturer capturer(QByteArray(":4242"));
    auto future = capturer.captureClick(dir.path(), 1, QPointF(10, 10));
    ASSERT_TRUE(waitUntil([&] { return future.isFinished(); }));
    EXPECT_FALSE(future.result().has_value());
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("clicks"))));
}

} // namespace
