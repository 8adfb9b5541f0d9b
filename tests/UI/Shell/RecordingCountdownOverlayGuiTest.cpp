#include "Support/Capture/WaitUntil.h"
#include "UI/Shell/RecordingCountdownOverlay.h"

#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

namespace {

constexpr int waitMs = 15000;

bool waitFor(const QFuture<RecordingCountdownResult> &future)
{
    return tandrel::test::waitUntil([&] { return future.isFinished(); }, waitMs);
}

TEST(RecordingCountdownOverlayGuiTest, CountsDownAndCompletes)
{
    RecordingCountdownOverlay overlay;
    QElapsedTimer clock;
    clock.start();
    QFuture<RecordingCountdownResult> future = overlay.run(3);
    ASSERT_TRUE(overlay.isShowing());
    EXPECT_EQ(overlay.label(), QStringLiteral("3"));
    EXPECT_EQ(overlay.subtitle(), QStringLiteral("Space to start now · Esc to cancel"));
    QWidget *panel = overlay.panel();
    EXPECT_TRUE(panel->windowFlags() & Qt::WindowDoesNotAcceptFocus);
    EXPECT_TRUE(panel->windowFlags() & Qt::WindowTransparentForInput);
    EXPECT_EQ(panel->size(), QSize(320, 320));

    std::vector<QString> seen { overlay.label() };
    ASSERT_TRUE(tandrel::test::waitUntil(
        [&] {
            if (overlay.isShowing() && overlay.label() != seen.back())
                seen.push_back(overlay.label());
            return future.isFinished();
        },
        waitMs));
    EXPECT_EQ(future.result(), RecordingCountdownResult::completed);
    EXPECT_EQ(seen, (std::vector<QString> { QStringLiteral("3"), QStringLiteral("2"), QStringLiteral("1") }));
    EXPECT_GE(clock.elapsed(), 2900);
    EXPECT_FALSE(overlay.isShowing());
}

TEST(RecordingCountdownOverlayGuiTest, SpaceSkipsAndEscapeCancelsWithoutReachingTheFocusedWidget)
{
    const std::pair<Qt::Key, RecordingCountdownResult> cases[] = {
        { Qt::Key_Space, RecordingCountdownResult::skipped },
        { Qt::Key_Escape, RecordingCountdownResult::cancelled },
    };
    for (const auto &[key, expected] : cases) {
        QLineEdit field;
        field.show();
        RecordingCountdownOverlay overlay;
        QFuture<RecordingCountdownResult> future = overlay.run(3);
        QTest::keyClick(&field, Qt::Key_A);
        EXPECT_EQ(field.text(), QStringLiteral("a")); // other keys pass on
        EXPECT_TRUE(overlay.isShowing());
        QTest::keyClick(&field, key);
        ASSERT_TRUE(waitFor(future));
        EXPECT_EQ(future.result(), expected);
        EXPECT_EQ(field.text(), QStringLiteral("a"));
        EXPECT_FALSE(overlay.isShowing());
        QTest::keyClick(&field, Qt::Key_Space); // the filter is gone afterwards
        EXPECT_EQ(field.text(), QStringLiteral("a "));
    }
}

TEST(RecordingCountdownOverlayGuiTest, ASecondRunIsCancelledAtOnceAndTheFirstGoesOn)
{
    RecordingCountdownOverlay overlay;
    QFuture<RecordingCountdownResult> first = overlay.run(1);
    QFuture<RecordingCountdownResult> second = overlay.run(3);
    ASSERT_TRUE(second.isFinished());
    EXPECT_EQ(second.result(), RecordingCountdownResult::cancelled);
    EXPECT_TRUE(overlay.isShowing());
    ASSERT_TRUE(waitFor(first));
    EXPECT_EQ(first.result(), RecordingCountdownResult::completed);
}

TEST(RecordingCountdownOverlayGuiTest, CancellingTheFutureClosesThePanel)
{
    RecordingCountdownOverlay overlay;
    QFuture<RecordingCountdownResult> future = overlay.run(3);
    future.cancel();
    EXPECT_TRUE(tandrel::test::waitUntil([&] { return !overlay.isShowing(); }, waitMs));
    // A new countdown can start afterwards.
    QFuture<RecordingCountdownResult> next = overlay.run(0);
    ASSERT_TRUE(waitFor(next));
    EXPECT_EQ(next.result(), RecordingCountdownResult::completed);
}

TEST(RecordingCountdownOverlayGuiTest, ZeroOrNegativeCompletesWithoutWaiting)
{
    for (int seconds : { 0, -2 }) {
        RecordingCountdownOverlay overlay;
        QElapsedTimer clock;
        clock.start();
        QFuture<RecordingCountdownResult> future = overlay.run(seconds);
        EXPECT_EQ(overlay.label(), QString::number(seconds));
        ASSERT_TRUE(waitFor(future));
        EXPECT_EQ(future.result(), RecordingCountdownResult::completed);
        EXPECT_LT(clock.elapsed(), 900);
    }
}

} // namespace
