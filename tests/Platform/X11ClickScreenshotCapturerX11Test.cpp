#include "Platform/X11ClickScreenshotCapturer.h"

#include "Platform/MediaTestSupport.h"
#include "Support/Capture/WindowWaits.h"
#include "Support/PrivateXServer.h"
#include "Support/SplitScreen.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <xcb/xcb.h>

using tandrel::test::PrivateXServer;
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
        ASSERT_TRUE(tandrel::test::waitUntilExposed(&backdrop));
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

// The screen read as its X server keeps it, whatever the depth: colours laid
// on a server of that depth by their own pixel values come back as those
// colours, with the ring over them. (A screen of 16 bits, 5-6-5, is what a
// remote or older session often has.)
class ClickScreenshotsAtADepth : public ::testing::TestWithParam<int>
{
};

const xcb_visualtype_t *rootVisual(const xcb_screen_t *screen)
{
    for (auto depths = xcb_screen_allowed_depths_iterator(screen); depths.rem; xcb_depth_next(&depths)) {
        for (auto visuals = xcb_depth_visuals_iterator(depths.data); visuals.rem; xcb_visualtype_next(&visuals)) {
            if (visuals.data->visual_id == screen->root_visual)
                return visuals.data;
        }
    }
    return nullptr;
}

// That channel full and the others (almost) none.
bool only(QColor c, int (QColor::*channel)() const)
{
    const int strong = (c.*channel)();
    return strong > 230 && c.red() + c.green() + c.blue() - strong < 40;
}

TEST_P(ClickScreenshotsAtADepth, ThePictureShowsTheColoursTheServerHolds)
{
    const int depth = GetParam();
    PrivateXServer server(QStringLiteral("803x601x%1").arg(depth));
    ASSERT_FALSE(server.display().isEmpty()) << "no X server of depth " << depth;
    int screenNumber = 0;
    const std::unique_ptr<xcb_connection_t, void (*)(xcb_connection_t *)> owned(
        xcb_connect(server.display().constData(), &screenNumber), xcb_disconnect);
    xcb_connection_t *c = owned.get();
    ASSERT_EQ(xcb_connection_has_error(c), 0);
    xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    ASSERT_EQ(screen->root_depth, depth);
    const xcb_visualtype_t *visual = rootVisual(screen);
    ASSERT_NE(visual, nullptr);
    // A pure red, green or blue is its channel's whole mask, whatever the layout.
    const uint32_t colours[] = { visual->blue_mask, visual->green_mask, visual->red_mask };
    const xcb_rectangle_t areas[] = { { 0, 0, 803, 601 }, { 100, 100, 200, 150 }, { 500, 300, 100, 100 } };
    const xcb_gcontext_t gc = xcb_generate_id(c);
    xcb_create_gc(c, gc, screen->root, XCB_GC_FOREGROUND, &colours[0]);
    for (int i = 0; i < 3; ++i) {
        xcb_change_gc(c, gc, XCB_GC_FOREGROUND, &colours[i]);
        xcb_poly_fill_rectangle(c, screen->root, gc, 1, &areas[i]);
    }
    // Drawn once the server has answered a request sent after them.
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));

    QTemporaryDir folder;
    const auto shot
        = X11ClickScreenshotCapturer::captureClickNow(server.display(), folder.path(), 1, QPointF(700, 520));
    ASSERT_TRUE(shot.has_value()) << "no picture of a screen of depth " << depth;
    const QImage image(shot->path);
    ASSERT_EQ(image.size(), QSize(803, 601));
    EXPECT_TRUE(only(image.pixelColor(150, 150), &QColor::green)) << depth;
    EXPECT_TRUE(only(image.pixelColor(290, 240), &QColor::green)) << depth;
    EXPECT_TRUE(only(image.pixelColor(550, 350), &QColor::red)) << depth;
    EXPECT_TRUE(only(image.pixelColor(50, 50), &QColor::blue)) << depth;
    EXPECT_TRUE(only(image.pixelColor(780, 40), &QColor::blue)) << depth;
    // The ring's red outline, 30 pixels out, drawn over the blue.
    EXPECT_GT(image.pixelColor(730, 520).red(), 200) << depth;
    EXPECT_LT(image.pixelColor(730, 520).blue(), 80) << depth;
}

INSTANTIATE_TEST_SUITE_P(Bits, ClickScreenshotsAtADepth, ::testing::Values(16, 24),
    [](const ::testing::TestParamInfo<int> &info) { return "Bits" + std::to_string(info.param); });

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
