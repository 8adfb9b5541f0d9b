#include "Browser/ElementScreenshotCropper.h"

#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cmath>

using ElementScreenshotCropper::CropRect;

TEST(ElementScreenshotCropper, CropRectangles)
{
    const struct {
        BrowserBounds bounds;
        double dpr;
        std::optional<CropRect> expected;
    } cases[] = {
        { { 100, 50, 200, 40 }, 2, CropRect { 184, 84, 432, 112 } },
        { { 2, 3, 50, 20 }, 1, CropRect { 0, 0, 60, 31 } },
        { { 1590, 10, 100, 10 }, 1, CropRect { 1582, 2, 18, 26 } },
        { { 500, 500, 0, 0 }, 1, CropRect { 492, 492, 16, 16 } },
        { { 500, 500, 0, 0 }, -3, CropRect { 492, 492, 16, 16 } },
        { { 100, 100, 10, 10 }, 0.5, CropRect { 46, 46, 13, 13 } },
        { { 1700, 10, 10, 10 }, 1, std::nullopt },
        { { -100, -100, 10, 10 }, 1, std::nullopt },
        { { std::nan(""), 10, 10, 10 }, 1, std::nullopt },
    };
    for (const auto &c : cases)
        EXPECT_EQ(ElementScreenshotCropper::cropRect(1600, 1000, c.bounds, c.dpr), c.expected)
            << c.bounds.x << "," << c.bounds.y;
}

TEST(ElementScreenshotCropper, WritesTheFocusFileBesideTheScreenshot)
{
    QTemporaryDir dir;
    QImage image(400, 300, QImage::Format_RGB32);
    image.fill(Qt::white);
    image.setPixelColor(110, 60, Qt::red);
    const QString screenshot = dir.filePath("pin-003.png");
    ASSERT_TRUE(image.save(screenshot));
    const auto crop = ElementScreenshotCropper::cropToFocus(screenshot, { 100, 50, 20, 20 }, 1);
    ASSERT_TRUE(crop);
    EXPECT_EQ(*crop, dir.filePath("pin-003-focus.png"));
    const QImage cut(*crop);
    EXPECT_EQ(cut.size(), QSize(36, 36));
    EXPECT_EQ(cut.pixelColor(18, 18), QColor(Qt::red)); // 110-92, 60-42
    EXPECT_FALSE(ElementScreenshotCropper::cropToFocus(dir.filePath("missing.png"), { 0, 0, 1, 1 }, 1));
}
