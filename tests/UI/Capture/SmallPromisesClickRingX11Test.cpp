#include "Capture/CaptureCoordinator.h"
#include "Platform/X11ClickScreenshotCapturer.h"
#include "Support/Capture/CaptureHarness.h"
#include "Support/Capture/WaitUntil.h"
#include "Support/Capture/WindowWaits.h"
#include "Support/TempLibrary.h"
#include "UI/Capture/CursorOverlay.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

using namespace tandrel::test;

namespace {

void movePointer(QPoint to)
{
    QProcess::execute(QStringLiteral("xdotool"),
        { QStringLiteral("mousemove"), QString::number(to.x()), QString::number(to.y()) });
    EXPECT_TRUE(waitUntil([&] { return QCursor::pos() == to; }, 5000))
        << "the pointer reached the place it was moved to";
}

// An SOP capture over the real click ring and the real click pictures (the
// rest scripted), on a plain blue window that fills the screen: Qt redraws
// what a ring leaves behind when it is told, as any program does.
class ClickPictureOwnRingX11Test : public ::testing::TestWithParam<int>
{
protected:
    void SetUp() override
    {
        backdrop.setWindowFlags(Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint);
        backdrop.setStyleSheet(QStringLiteral("background: rgb(0, 0, 255)"));
        backdrop.setGeometry(0, 0, 1280, 1024);
        backdrop.show();
        ASSERT_TRUE(tandrel::test::waitUntilExposed(&backdrop));
        CaptureSources sources = fakes.sources();
        sources.clickScreenshots = std::make_unique<X11ClickScreenshotCapturer>();
        auto overlay = std::make_unique<CursorOverlay>();
        ring = overlay.get();
        sources.clickRing = std::move(overlay);
        fakes.activeApp->frontmost = ActivatedApplication { QStringLiteral("Files"), std::nullopt };
        coordinator = std::make_unique<CaptureCoordinator>(
            std::move(sources), std::make_unique<FakeSessionDocumentBuilders>());
    }

    TempLibrary library;
    QWidget backdrop;
    CaptureFakes fakes;
    CursorOverlay *ring = nullptr;
    std::unique_ptr<CaptureCoordinator> coordinator;
};

// Clicks in turn at two places, this many milliseconds apart (once the ring
// of the one before shows): each picture shows its own ring at its click and
// no ring at the click before it.
TEST_P(ClickPictureOwnRingX11Test, ShowsItsOwnRingOnly)
{
    const int apartMs = GetParam();
    coordinator->startCaptureGeneric(SessionKind::sop, std::nullopt);
    ASSERT_TRUE(waitUntil([&] { return coordinator->isRecording(); }));
    const Session session = coordinator->currentSession().value_or(Session {});

    const QPoint places[] = { QPoint(300, 300), QPoint(420, 380) };
    constexpr int clicks = 6;
    QElapsedTimer clock;
    for (int i = 0; i < clicks; ++i) {
        const QPoint at = places[i % 2];
        movePointer(at);
        // The time between clicks as asked, whatever moving the pointer took.
        if (i > 0)
            (void)waitUntil([&] { return clock.elapsed() >= apartMs; },
                apartMs + 1000); // clock: clicks as far apart as asked, the spacing under test
        clock.restart();
        fakes.input->deliver(CapturedInput::click(at.x(), at.y(), 0));
        ASSERT_TRUE(waitUntil([&] { return !ring->activeWindows().isEmpty(); }, 5000))
            << "no ring showed for click " << i + 1;
    }
    ASSERT_TRUE(waitUntil([&] { return coordinator->captureClickIndex() == clicks; }));
    coordinator->stop();
    ASSERT_TRUE(waitUntil([&] { return !coordinator->isRecording() && !coordinator->isStopping(); }, 30000));

    for (int i = 1; i <= clicks; ++i) {
        const QImage picture(session.filePath(QString::asprintf("clicks/click-%03d.png", i)));
        ASSERT_FALSE(picture.isNull()) << "no picture for click " << i;
        const QPoint own = places[(i - 1) % 2], before = places[i % 2];
        const QColor drawn = picture.pixelColor(own + QPoint(30, 0));
        EXPECT_TRUE(drawn.red() > 200 && drawn.blue() < 100) << "click " << i << " lacks its own ring";
        if (i > 1) {
            EXPECT_FALSE(X11ClickScreenshotCapturer::showsRing(picture, before))
                << "click " << i << ", " << apartMs << " ms after the one before, shows that click's ring";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(SmallPromises, ClickPictureOwnRingX11Test,
    ::testing::Values(100, 300, 450, 500, 550, 600, 700),
    [](const ::testing::TestParamInfo<int> &info) { return std::to_string(info.param) + "MsApart"; });

// The check the pictures are held to sees the ring as it shows on screen.
TEST(SmallPromisesClickRingX11Test, TheRingOnScreenIsSeenAsARing)
{
    QWidget backdrop;
    backdrop.setWindowFlags(Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint);
    backdrop.setStyleSheet(QStringLiteral("background: rgb(0, 0, 255)"));
    backdrop.setGeometry(0, 0, 1280, 1024);
    backdrop.show();
    ASSERT_TRUE(tandrel::test::waitUntilExposed(&backdrop));
    movePointer(QPoint(640, 512));
    CursorOverlay overlay(60000, nullptr);
    QTemporaryDir dir;
    const auto screen = [&] {
        const auto shot = X11ClickScreenshotCapturer::captureClickNow({}, dir.path(), 1, QPointF(5, 5));
        return shot ? QImage(shot->path) : QImage();
    };
    ASSERT_TRUE(waitUntil([&] { return !screen().isNull(); }));
    EXPECT_FALSE(X11ClickScreenshotCapturer::showsRing(screen(), QPoint(640, 512)));
    overlay.flash(QPointF(640, 512));
    ASSERT_TRUE(
        waitUntil([&] { return X11ClickScreenshotCapturer::showsRing(screen(), QPoint(640, 512)); }, 10000));
    // Cleared, it goes from the screen, and clear() says where it was.
    const QList<QRect> gone = overlay.clear();
    ASSERT_EQ(gone.size(), 1);
    EXPECT_TRUE(gone.front().contains(QPoint(640, 512)));
    EXPECT_TRUE(
        waitUntil([&] { return !X11ClickScreenshotCapturer::showsRing(screen(), QPoint(640, 512)); }, 10000));
}

} // namespace
