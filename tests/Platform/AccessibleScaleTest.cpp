#include "Platform/AccessibleScale.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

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
    { "a Qt window: its client", QRect(40, 60, 800, 600),
        { QRect(40, 60, 800, 600), QRect(39, 40, 802, 621) }, 1.0, QPoint(41, 61), QPoint(41, 61) },
    { "a window off the screen's left edge", QRect(-50, 10, 300, 200), { QRect(-50, 10, 300, 200) }, 1.0,
        QPoint(0, 20), QPoint(0, 20) },
    { "one and a half", QRect(100, 100, 400, 300), { QRect(150, 150, 600, 450) }, 1.5, QPoint(301, 301),
        QPoint(200, 200) },
    { "an odd factor measured (1.3)", QRect(100, 100, 1000, 500), { QRect(130, 130, 1300, 650) }, 1.3,
        QPoint(260, 260), QPoint(200, 200) },
    { "GTK 4: counted from its window's corner", QRect(0, 0, 300, 140),
        { QRect(534, 341, 300, 140), QRect(533, 321, 302, 161) }, 1.0, QPoint(584, 441), QPoint(50, 100),
        true },
    { "GTK 4 at GDK_SCALE=2", QRect(0, 0, 300, 140), { QRect(384, 271, 600, 280), QRect(383, 251, 602, 301) },
        2.0, QPoint(484, 471), QPoint(50, 100), true },
    { "a window truly at the screen's corner counts from the screen", QRect(0, 0, 400, 300),
        { QRect(0, 0, 400, 300) }, 1.0, QPoint(10, 10), QPoint(10, 10), false },
    { "the same size elsewhere: another window", QRect(100, 40, 600, 150),
        { QRect(719, 220, 1200, 300), QRect(718, 200, 1202, 305) }, std::nullopt, {}, {} },
    { "scaled one way only", QRect(359, 100, 600, 280), { QRect(718, 200, 1200, 280) }, std::nullopt, {},
        {} },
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
    const auto scale = AccessibleScale::between(QRect(359, 100, 601, 153), { QRect(718, 200, 1202, 305) });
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

// How an application that scales itself may place its window in its own
// units: GTK 3 floors half a unit, Qt rounds it up.
enum class Rounding { down, up };

struct SeamCase
{
    const char *what;
    double factor;
    // Where X shows the client's corner, in the server's pixels.
    QPoint client;
    Rounding rounding;
};

void PrintTo(const SeamCase &c, std::ostream *out)
{
    *out << c.what;
}

int rounded(double units, Rounding rounding)
{
    return int(rounding == Rounding::down ? std::floor(units) : std::ceil(units));
}

class ClickNamedWhenCertainSeamTest : public ::testing::TestWithParam<SeamCase>
{
};

// Two controls side by side, Alpha then Bravo, 150 units wide each, in a
// window whose client starts at an odd or even pixel. The application reports
// them from its window's place rounded in its own units; the pixels each truly
// covers follow from the client's place in the server's. Every pixel across
// the window: an element is held for certain only on its own pixels, and all
// pixels but the few at each edge are held for certain.
TEST_P(ClickNamedWhenCertainSeamTest, APixelIsCertainOnlyInsideItsOwnControl)
{
    const SeamCase &c = GetParam();
    const int width = 150, height = 40;
    const QPoint reported(
        rounded(c.client.x() / c.factor, c.rounding), rounded(c.client.y() / c.factor, c.rounding));
    const QRect window(reported, QSize(2 * width, height));
    const QRect onScreen(c.client, QSize(int(2 * width * c.factor), int(height * c.factor)));
    const auto scale = AccessibleScale::between(window, { onScreen, onScreen.adjusted(-1, -21, 1, 5) });
    ASSERT_TRUE(scale) << c.what;
    const QRect alpha(reported, QSize(width, height));
    const QRect bravo(reported + QPoint(width, 0), QSize(width, height));
    const int seam = c.client.x() + int(width * c.factor);
    const int middle = c.client.y() + int(height * c.factor / 2);
    const int edge = int(std::ceil(3 * c.factor)) + 2;
    for (int x = onScreen.left(); x <= onScreen.right(); ++x) {
        const QPoint at(x, middle);
        const bool onAlpha = x < seam;
        const bool alphaCertain = scale->holdsCertainly(alpha, at);
        const bool bravoCertain = scale->holdsCertainly(bravo, at);
        EXPECT_FALSE(alphaCertain && !onAlpha) << c.what << ": pixel " << x << " is Bravo's";
        EXPECT_FALSE(bravoCertain && onAlpha) << c.what << ": pixel " << x << " is Alpha's";
        const bool nearAnEdge
            = std::abs(x - seam) <= edge || x - onScreen.left() <= edge || onScreen.right() - x <= edge;
        if (!nearAnEdge) {
            EXPECT_TRUE(onAlpha ? alphaCertain : bravoCertain)
                << c.what << ": pixel " << x << " is not named";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Windows, ClickNamedWhenCertainSeamTest,
    ::testing::Values(SeamCase { "GTK 3 at 2, odd corner", 2, QPoint(41, 61), Rounding::down },
        SeamCase { "GTK 3 at 2, even corner", 2, QPoint(40, 60), Rounding::down },
        SeamCase { "GTK 3 at 3, corner one past", 3, QPoint(301, 61), Rounding::down },
        SeamCase { "GTK 3 at 3, corner two past", 3, QPoint(302, 62), Rounding::down },
        SeamCase { "Qt at 2, odd corner", 2, QPoint(41, 61), Rounding::up },
        SeamCase { "Qt at 2, even corner", 2, QPoint(40, 60), Rounding::up },
        SeamCase { "Qt at 3, corner two past", 3, QPoint(302, 61), Rounding::up },
        SeamCase { "unscaled", 1, QPoint(41, 61), Rounding::down }),
    [](const ::testing::TestParamInfo<SeamCase> &info) {
        std::string name;
        for (const char *p = info.param.what; *p; ++p) {
            if (std::isalnum(static_cast<unsigned char>(*p)))
                name += *p;
        }
        return name;
    });

struct DrawnWindowCase
{
    const char *what;
    double factor;
    QRect client;
    std::optional<QMargins> drawnMargins;
    QRect accessible;
};

void PrintTo(const DrawnWindowCase &c, std::ostream *out)
{
    *out << c.what;
}

class ClickNamedWhenCertainDrawnWindowTest : public ::testing::TestWithParam<DrawnWindowCase>
{
};

// GTK 4 drawing its own decorations counts from the corner of what it shows
// as its window, inside the margins of its X window: said in
// _GTK_FRAME_EXTENTS under a window manager that asks for them (a shadow under
// a compositor), the same on every side where none does.
TEST_P(ClickNamedWhenCertainDrawnWindowTest, CountsFromTheCornerInsideTheMargins)
{
    const DrawnWindowCase &c = GetParam();
    const auto scale = AccessibleScale::between(c.accessible, { { c.client, c.drawnMargins } });
    ASSERT_TRUE(scale) << c.what;
    EXPECT_TRUE(scale->countsFromWindow());
    EXPECT_DOUBLE_EQ(scale->factor(), c.factor);
    const QPoint corner = c.client.topLeft()
        + (c.drawnMargins ? QPoint(c.drawnMargins->left(), c.drawnMargins->top())
                          : QPoint((c.client.width() - int(c.accessible.width() * c.factor)) / 2,
                              (c.client.height() - int(c.accessible.height() * c.factor)) / 2));
    EXPECT_EQ(scale->toApplication(corner), QPoint(0, 0)) << c.what;
    EXPECT_EQ(
        scale->toApplication(corner + QPoint(int(100 * c.factor), int(50 * c.factor))), QPoint(100, 50));
    // A button at 17,51 of 116 by 60 units: its centre is certain, the pixel at its edge not.
    const QRect button(17, 51, 116, 60);
    const QPoint centre = corner + QPoint(int(75 * c.factor), int(81 * c.factor));
    EXPECT_TRUE(scale->holdsCertainly(button, centre)) << c.what;
    EXPECT_FALSE(scale->holdsCertainly(button, corner + QPoint(int(17 * c.factor), int(81 * c.factor))));
}

INSTANTIATE_TEST_SUITE_P(Windows, ClickNamedWhenCertainDrawnWindowTest,
    ::testing::Values(DrawnWindowCase { "Shadow", 1, QRect(429, 449, 457, 162), QMargins(23, 20, 23, 26),
                          QRect(0, 0, 411, 116) },
        DrawnWindowCase {
            "ShadowAt2", 2, QRect(219, 386, 868, 278), QMargins(23, 20, 23, 26), QRect(0, 0, 411, 116) },
        DrawnWindowCase { "EvenBorder", 1, QRect(429, 449, 421, 126), std::nullopt, QRect(0, 0, 411, 116) },
        DrawnWindowCase {
            "EvenBorderAt2", 2, QRect(219, 386, 842, 252), std::nullopt, QRect(0, 0, 411, 116) }),
    [](const ::testing::TestParamInfo<DrawnWindowCase> &info) { return std::string(info.param.what); });

// Margins that do not fit are no window: a square window cannot tell its
// factor from an even border, and margins wider than any decoration are another window.
TEST(ClickNamedWhenCertainDrawnWindowTest, MarginsThatCannotBeToldNameNothing)
{
    EXPECT_FALSE(
        AccessibleScale::between(QRect(0, 0, 200, 200), { { QRect(10, 10, 220, 220), std::nullopt } }));
    EXPECT_FALSE(
        AccessibleScale::between(QRect(0, 0, 300, 100), { { QRect(10, 10, 700, 500), std::nullopt } }));
    EXPECT_FALSE(
        AccessibleScale::between(QRect(0, 0, 300, 100), { { QRect(10, 10, 321, 126), std::nullopt } }));
}

} // namespace
