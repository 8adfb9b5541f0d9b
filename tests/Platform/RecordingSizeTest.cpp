#include "Platform/RecordingSize.h"

#include <gtest/gtest.h>

namespace {

struct SizeCase
{
    int displayWidth;
    int displayHeight;
    RecordingSize expected;
};

class RecordingSizeTable : public ::testing::TestWithParam<SizeCase>
{
};

TEST_P(RecordingSizeTable, CapsTheWidthKeepsTheAspectAndRoundsToEvenSides)
{
    const SizeCase c = GetParam();
    const RecordingSize size = RecordingSize::forDisplay(c.displayWidth, c.displayHeight);
    EXPECT_EQ(size.width, c.expected.width) << c.displayWidth << "x" << c.displayHeight;
    EXPECT_EQ(size.height, c.expected.height) << c.displayWidth << "x" << c.displayHeight;
    EXPECT_EQ(size.width % 2, 0);
    EXPECT_EQ(size.height % 2, 0);
}

INSTANTIATE_TEST_SUITE_P(Displays, RecordingSizeTable,
    ::testing::Values(SizeCase { 1920, 1080, { 1920, 1080 } }, SizeCase { 2560, 1440, { 1920, 1080 } },
        // 1247 after scaling: odd, so one row less
        SizeCase { 3024, 1964, { 1920, 1246 } }, SizeCase { 3440, 1440, { 1920, 804 } },
        SizeCase { 1512, 982, { 1512, 982 } }, SizeCase { 1920, 1200, { 1920, 1200 } },
        SizeCase { 1921, 1081, { 1920, 1080 } }, SizeCase { 1, 1, { 2, 2 } }, SizeCase { 0, 0, { 2, 2 } },
        SizeCase { 1001, 601, { 1000, 600 } }, SizeCase { 1280, 1024, { 1280, 1024 } },
        SizeCase { 3, 3, { 2, 2 } }, SizeCase { 5, 7, { 4, 6 } }, SizeCase { 7680, 2, { 1920, 2 } }));

} // namespace
