#include "Support/Capture/WindowWaits.h"
#include "UI/Capture/ClickRingView.h"
#include "UI/Capture/CursorOverlay.h"

#include "Platform/MediaTestSupport.h"
#include "Platform/X11ClickScreenshotCapturer.h"

#include <QMouseEvent>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

using tandrel::test::waitUntil;

namespace {

void movePointer(int x, int y)
{
    QProcess::execute(
        QStringLiteral("xdotool"), { QStringLiteral("mousemove"), QString::number(x), QString::number(y) });
    EXPECT_TRUE(waitUntil([&] { return QCursor::pos() == QPoint(x, y); }, 5000))
        << "the pointer reached the place it was moved to";
}

// A window under the ring that counts the presses reaching it.
class PressTarget : public QWidget
{
public:
    int presses = 0;
    int ringsShownAtPress = -1;
    std::function<int()> ringCount;

protected:
    void mousePressEvent(QMouseEvent *) override
    {
        ++presses;
        ringsShownAtPress = ringCount ? ringCount() : -1;
    }
};

TEST(CursorOverlayOnX11, TheRingAppearsAroundThePointerOnTopAndFades)
{
    movePointer(500, 400);
    CursorOverlay overlay;
    overlay.flash(QPointF(3, 3)); // a hint only: the pointer decides
    ASSERT_EQ(overlay.activeWindows().size(), 1);
    ClickRingView *ring = overlay.activeWindows().front();
    EXPECT_EQ(ring->geometry(), QRect(440, 340, 120, 120));
    const Qt::WindowFlags flags = ring->windowFlags();
    for (Qt::WindowType flag : { Qt::FramelessWindowHint, Qt::WindowStaysOnTopHint,
             Qt::WindowTransparentForInput, Qt::WindowDoesNotAcceptFocus })
        EXPECT_TRUE(flags.testFlag(flag)) << flag;
    EXPECT_TRUE(ring->isVisible());
    EXPECT_FALSE(ring->isActiveWindow());
    EXPECT_TRUE(waitUntil([&] { return overlay.activeWindows().isEmpty(); }, 10000));
}

TEST(CursorOverlayOnX11, QuickClicksOverlapAndAllFade)
{
    movePointer(300, 300);
    CursorOverlay overlay;
    for (int i = 0; i < 10; ++i)
        overlay.flash(QPointF(300, 300));
    EXPECT_EQ(overlay.activeWindows().size(), 10);
    EXPECT_TRUE(waitUntil([&] { return overlay.activeWindows().isEmpty(); }, 10000));
}

TEST(CursorOverlayOnX11, TheRingIsDrawnOnScreenAndClicksPassThroughIt)
{
    PressTarget target;
    target.setWindowFlags(Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint);
    target.setStyleSheet(QStringLiteral("background: rgb(0, 0, 255)"));
    target.setGeometry(0, 0, 1280, 1024);
    target.show();
    ASSERT_TRUE(tandrel::test::waitUntilExposed(&target));
    movePointer(640, 512);

    CursorOverlay overlay(60000, nullptr); // slowed down so the ring can be looked at
    target.ringCount = [&] { return static_cast<int>(overlay.activeWindows().size()); };
    overlay.flash(QPointF(640, 512));
    ClickRingView *ring = overlay.activeWindows().front();
    ASSERT_TRUE(tandrel::test::waitUntilExposed(ring));

    // The red outline, about 38 pixels out from the pointer, is on the screen.
    QTemporaryDir dir;
    ASSERT_TRUE(waitUntil(
        [&] {
            const auto shot = X11ClickScreenshotCapturer::captureClickNow({}, dir.path(), 1, QPointF(5, 5));
            if (!shot)
                return false;
            const QColor c = QImage(shot->path).pixelColor(640 - 38, 512);
            return c.red() > 200 && c.green() < 120 && c.blue() < 120;
        },
        10000));

    QProcess::execute(QStringLiteral("xdotool"), { QStringLiteral("click"), QStringLiteral("1") });
    ASSERT_TRUE(waitUntil([&] { return target.presses > 0; }, 10000));
    EXPECT_EQ(target.ringsShownAtPress, 1);
}

} // namespace
