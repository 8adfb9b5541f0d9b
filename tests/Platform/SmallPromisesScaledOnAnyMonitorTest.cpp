#include "Platform/AccessibleScale.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Where an application that scales itself counts its place from: GTK from the
// screen's corner, Qt from the corner of the monitor it puts its window on.
enum class Counts { fromScreen, fromMonitor };
// How it rounds half a unit of its own place.
enum class Rounding { down, up };

int rounded(double units, Rounding rounding)
{
    return int(rounding == Rounding::down ? std::floor(units) : std::floor(units + 0.5));
}

struct Layout
{
    const char *what;
    std::vector<QRect> monitors;
};

// Two monitors side by side or stacked, at even, odd and usual origins.
const Layout layouts[] = {
    { "one monitor", { QRect(0, 0, 1920, 1080) } },
    { "right of a 1280", { QRect(0, 0, 1280, 1024), QRect(1280, 0, 1280, 1024) } },
    { "right of a 1366", { QRect(0, 0, 1366, 768), QRect(1366, 0, 1920, 1080) } },
    { "right of a 1920", { QRect(0, 0, 1920, 1080), QRect(1920, 0, 1920, 1080) } },
    { "at an odd origin", { QRect(0, 0, 1281, 1024), QRect(1281, 0, 1280, 1024) } },
    { "below, lower down", { QRect(0, 0, 1280, 1024), QRect(0, 1024, 1280, 1024) } },
    { "right and lower, odd", { QRect(0, 0, 1280, 1024), QRect(1280, 311, 1600, 900) } },
};

// Two controls side by side, Alpha then Bravo, 150 by 40 units each, in a
// window on the last monitor of a layout, its client at an odd or even pixel
// of that monitor; the application reports them in its own units, counted
// from its corner. Every pixel across the window: a control is held for
// certain only on its own pixels, and every pixel but the few at each edge
// is held for certain. The X rectangles come with the corners of the monitors
// they lie on, as the click lookup gives them.
TEST(SmallPromisesScaledOnAnyMonitorTest, APixelIsCertainOnlyInsideItsOwnControlOnEveryMonitor)
{
    const int width = 150, height = 40;
    int cases = 0;
    for (const Layout &layout : layouts) {
        const QRect monitor = layout.monitors.back();
        for (const double factor : { 1.0, 1.5, 2.0, 3.0 }) {
            for (const QPoint inset : { QPoint(41, 61), QPoint(40, 60), QPoint(302, 61), QPoint(303, 62) }) {
                for (const Counts counts : { Counts::fromScreen, Counts::fromMonitor }) {
                    for (const Rounding rounding : { Rounding::down, Rounding::up }) {
                        std::ostringstream what;
                        what << layout.what << ", factor " << factor << ", client at +" << inset.x() << "+"
                             << inset.y() << (counts == Counts::fromMonitor ? ", from the monitor" : "")
                             << (rounding == Rounding::up ? ", rounded up" : ", rounded down");
                        const QPoint client = monitor.topLeft() + inset;
                        const QPoint corner
                            = counts == Counts::fromMonitor ? monitor.topLeft() : QPoint(0, 0);
                        const QPoint reported = corner
                            + QPoint(rounded((client.x() - corner.x()) / factor, rounding),
                                rounded((client.y() - corner.y()) / factor, rounding));
                        const QRect window(reported, QSize(2 * width, height));
                        const QRect clientRect(client, QSize(int(2 * width * factor), int(height * factor)));
                        std::vector<AccessibleScale::OnScreen> onScreen { { clientRect, std::nullopt, {} },
                            { clientRect.adjusted(-1, -21, 1, 5), std::nullopt, {} } };
                        for (AccessibleScale::OnScreen &rect : onScreen) {
                            for (const QRect &each : layout.monitors) {
                                if (each.intersects(rect.rect))
                                    rect.monitorCorners.push_back(each.topLeft());
                            }
                        }
                        const auto scale = AccessibleScale::between(window, onScreen);
                        ASSERT_TRUE(scale) << what.str() << ": no factor fits";
                        EXPECT_DOUBLE_EQ(scale->factor(), factor) << what.str();
                        const QRect alpha(reported, QSize(width, height));
                        const QRect bravo(reported + QPoint(width, 0), QSize(width, height));
                        const int seam = client.x() + int(width * factor);
                        const int middle = client.y() + int(height * factor / 2);
                        const int edge = int(std::ceil(3 * factor)) + 2;
                        for (int x = clientRect.left(); x <= clientRect.right(); ++x) {
                            const QPoint at(x, middle);
                            const bool onAlpha = x < seam;
                            const bool alphaCertain = scale->holdsCertainly(alpha, at);
                            const bool bravoCertain = scale->holdsCertainly(bravo, at);
                            ASSERT_FALSE(alphaCertain && !onAlpha)
                                << what.str() << ": pixel " << x << " is Bravo's";
                            ASSERT_FALSE(bravoCertain && onAlpha)
                                << what.str() << ": pixel " << x << " is Alpha's";
                            const bool nearAnEdge = std::abs(x - seam) <= edge
                                || x - clientRect.left() <= edge || clientRect.right() - x <= edge;
                            if (!nearAnEdge) {
                                ASSERT_TRUE(onAlpha ? alphaCertain : bravoCertain)
                                    << what.str() << ": pixel " << x << " is not named";
                            }
                        }
                        ++cases;
                    }
                }
            }
        }
    }
    std::printf("%d windows tried\n", cases);
}

// A Qt window across the seam of two monitors counts from the corner of the
// one Qt put it on; the other monitor's corner fits no place, so the window
// is still told. Where the monitors' corners lie so close that two would fit
// differently, nothing is named.
TEST(SmallPromisesScaledOnAnyMonitorTest, AWindowAcrossTwoMonitorsCountsFromTheOneThatFits)
{
    const QRect client(1180, 200, 600, 280); // 300 by 140 units at 2, on 0,0 and on 1280,0
    const std::vector<QPoint> corners { QPoint(0, 0), QPoint(1280, 0) };
    const auto fromRight
        = AccessibleScale::between(QRect(1280 - 50, 100, 300, 140), { { client, std::nullopt, corners } });
    ASSERT_TRUE(fromRight);
    EXPECT_TRUE(fromRight->countsFromMonitor());
    EXPECT_EQ(fromRight->toApplication(QPoint(1380, 300)), QPoint(1330, 150));
    const auto fromLeft
        = AccessibleScale::between(QRect(590, 100, 300, 140), { { client, std::nullopt, corners } });
    ASSERT_TRUE(fromLeft);
    EXPECT_FALSE(fromLeft->countsFromMonitor());
    EXPECT_EQ(fromLeft->toApplication(QPoint(1380, 300)), QPoint(690, 150));

    // Corners 2 pixels apart: either could be meant.
    EXPECT_FALSE(AccessibleScale::between(QRect(1280 + 10, 100, 300, 140),
        { { QRect(1300, 200, 600, 280), std::nullopt, { QPoint(1280, 0), QPoint(1282, 0) } } }));
    // Without the monitors said, a window counted from a monitor's corner is no window.
    EXPECT_FALSE(AccessibleScale::between(QRect(1280 - 50, 100, 300, 140), { { client, std::nullopt, {} } }));
}

} // namespace
