#include "UI/Shell/OverlayPlacement.h"

#include <gtest/gtest.h>

// Where the recording bar goes on a screen with Tandrel's windows: on the free
// part of the screen when there is one, never half off the screen.
namespace {

const QSize bar(340, 44);
const QRect fullHD(0, 0, 1920, 1080);
const QRect laptopBelowPanel(0, 27, 1366, 741); // a 1366x768 screen under a top panel

struct PlacementCase
{
    const char *name;
    QRect area;
    QList<QRect> windows;
    QPoint expected;
};

class OverlayPlacementTest : public ::testing::TestWithParam<PlacementCase>
{
};

TEST_P(OverlayPlacementTest, ClearOfTandrelsWindows)
{
    const PlacementCase &c = GetParam();
    const QPoint place = OverlayPlacement::clearOf(bar, c.area, c.windows);
    EXPECT_EQ(place, c.expected) << place.x() << "," << place.y();
    EXPECT_TRUE(c.area.contains(QRect(place, bar)));
}

INSTANTIATE_TEST_SUITE_P(Screens, OverlayPlacementTest,
    ::testing::Values(PlacementCase { "noWindow", fullHD, {}, { 789, 12 } },
        PlacementCase { "belowThePanel", laptopBelowPanel, {}, { 512, 39 } },
        // Brought back during a capture: the window's menu bar is at the screen's top.
        PlacementCase { "windowAtTheTop", fullHD, { QRect(575, 0, 1340, 890) }, { 789, 1024 } },
        PlacementCase { "windowLower", fullHD, { QRect(300, 200, 1300, 700) }, { 789, 12 } },
        PlacementCase {
            "aboveAWindow", fullHD, { QRect(800, 0, 300, 300), QRect(300, 400, 800, 600) }, { 529, 348 } },
        PlacementCase { "laptopWindowAtTheTop", laptopBelowPanel, { QRect(0, 27, 1366, 600) }, { 512, 712 } },
        PlacementCase { "betweenTwoWindows", fullHD, { QRect(0, 0, 1920, 500), QRect(500, 560, 900, 520) },
            { 779, 508 } },
        // Nowhere free: low, over the window's bottom rather than its menus.
        PlacementCase { "maximized", laptopBelowPanel, { laptopBelowPanel }, { 512, 712 } }),
    [](const ::testing::TestParamInfo<PlacementCase> &info) { return std::string(info.param.name); });

} // namespace
