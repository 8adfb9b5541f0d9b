#include "Platform/AccessibleScale.h"

#include <gtest/gtest.h>

#include <ostream>

namespace {

struct ScaleCase
{
    const char *what;
    QRect accessible;
    std::vector<QRect> onScreen;
    std::optional<double> factor;
    QPoint root;
    QPoint application;
    bool fromWindow = false;
};

void PrintTo(const ScaleCase &c, std::ostream *out)
{
    *out << c.what;
}

// Extents as applications were seen to report them against the X windows they drew.
const ScaleCase scaleCases[] = {
    { "GTK 3 at GDK_SCALE=2: its frame extents in half the pixels (305 rounds to 153)",
        QRect(359, 100, 601, 153), { QRect(719, 220, 1200, 280), QRect(718, 200, 1202, 305) }, 2.0,
        QPoint(900, 230), QPoint(450, 115) },
    { "GTK 3 unscaled: the frame itself", QRect(700, 100, 602, 165),
        { QRect(701, 120, 600, 140), QRect(700, 100, 602, 165) }, 1.0, QPoint(900, 130), QPoint(900, 130) },
    { "a Qt window: its client", QRect(40, 60, 800, 600), { QRect(40, 60, 800, 600), QRect(39, 40, 802, 621) },
        1.0, QPoint(41, 61), QPoint(41, 61) },
    { "a window off the screen's left edge", QRect(-50, 10, 300, 200), { QRect(-50, 10, 300, 200) }, 1.0,
        QPoint(0, 20), QPoint(0, 20) },
    { "one and a half", QRect(100, 100, 400, 300), { QRect(150, 150, 600, 450) }, 1.5, QPoint(301, 301),
        QPoint(200, 200) },
    { "an odd factor measured (1.3)", QRect(100, 100, 1000, 500), { QRect(130, 130, 1300, 650) }, 1.3,
        QPoint(260, 260), QPoint(200, 200) },
    { "GTK 4: counted from its window's corner", QRect(0, 0, 300, 140),
        { QRect(534, 341, 300, 140), QRect(533, 321, 302, 161) }, 1.0, QPoint(584, 441), QPoint(50, 100), true },
    { "GTK 4 at GDK_SCALE=2", QRect(0, 0, 300, 140), { QRect(384, 271, 600, 280), QRect(383, 251, 602, 301) },
        2.0, QPoint(484, 471), QPoint(50, 100), true },
    { "a window truly at the screen's corner counts from the screen", QRect(0, 0, 400, 300),
        { QRect(0, 0, 400, 300) }, 1.0, QPoint(10, 10), QPoint(10, 10), false },
    { "the same size elsewhere: another window", QRect(100, 40, 600, 150),
        { QRect(719, 220, 1200, 300), QRect(718, 200, 1202, 305) }, std::nullopt, {}, {} },
    { "scaled one way only", QRect(359, 100, 600, 280), { QRect(718, 200, 1200, 280) }, std::nullopt, {}, {} },
    { "no X rectangle", QRect(0, 0, 600, 400), {}, std::nullopt, {}, {} },
    { "empty extents", QRect(10, 10, 0, 0), { QRect(10, 10, 100, 100) }, std::nullopt, {}, {} },
    { "no desktop scales this far", QRect(0, 0, 10, 10), { QRect(0, 0, 1000, 1000) }, std::nullopt, {}, {} },
};

class AccessibleScaleTest : public ::testing::TestWithParam<ScaleCase>
{
};

TEST_P(AccessibleScaleTest, TellsTheFactorOnlyWhereSizeAndPlaceAgree)
{
    const ScaleCase &c = GetParam();
    const auto scale = AccessibleScale::between(c.accessible, c.onScreen);
    ASSERT_EQ(scale.has_value(), c.factor.has_value()) << c.what;
    if (!scale)
        return;
    EXPECT_DOUBLE_EQ(scale->factor(), *c.factor) << c.what;
    EXPECT_EQ(scale->toApplication(c.root), c.application) << c.what;
    EXPECT_EQ(scale->countsFromWindow(), c.fromWindow) << c.what;
    // A point inside the X window lands inside the window's own extents.
    EXPECT_TRUE(c.accessible.contains(scale->toApplication(c.onScreen.front().center()))) << c.what;
}

INSTANTIATE_TEST_SUITE_P(Windows, AccessibleScaleTest, ::testing::ValuesIn(scaleCases));

// Every screen pixel of a scaled button maps into that button, never into
// the one below it, across the seam between them.
TEST(AccessibleScaleSeamTest, PixelsOfStackedButtonsStayInTheirButton)
{
    const auto scale
        = AccessibleScale::between(QRect(359, 100, 601, 153), { QRect(718, 200, 1202, 305) });
    ASSERT_TRUE(scale);
    const QRect alpha(359, 110, 600, 70), bravo(359, 180, 600, 70);
    // As drawn: the client at 719,220, each button 140 pixels high.
    for (int y = 220; y < 500; ++y) {
        const QPoint at = scale->toApplication(QPoint(1000, y));
        if (y < 360)
            EXPECT_TRUE(alpha.contains(at)) << y;
        else
            EXPECT_TRUE(bravo.contains(at)) << y;
    }
}

} // namespace
