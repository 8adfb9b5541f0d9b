#include "Platform/SilenceSplitter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

constexpr std::size_t kRate = 16000;

// Loud tone with quiet gaps at the given seconds (each gap 0.8 s long).
std::vector<int16_t> toneWithGaps(double seconds, const std::vector<double> &gapStarts)
{
    std::vector<int16_t> samples(static_cast<std::size_t>(seconds * kRate));
    for (std::size_t n = 0; n < samples.size(); ++n)
        samples[n] = static_cast<int16_t>(8000 * std::sin(n * 0.05));
    for (double start : gapStarts)
        for (std::size_t n = std::size_t(start * kRate); n < std::size_t((start + 0.8) * kRate); ++n)
            samples[n] = static_cast<int16_t>(n % 3) - 1;
    return samples;
}

TEST(SilenceSplitter, CutsInTheGapsAndCoversTheWholeStream)
{
    const std::vector<double> gaps { 7.0, 16.0, 23.5, 31.0 };
    const auto samples = toneWithGaps(40.0, gaps);
    const auto pieces = SilenceSplitter::split(samples.data(), samples.size(), 8 * kRate, kRate);
    ASSERT_GE(pieces.size(), 3u);
    EXPECT_EQ(pieces.front().begin, 0u);
    EXPECT_EQ(pieces.back().end, samples.size());
    for (std::size_t n = 1; n < pieces.size(); ++n) {
        EXPECT_EQ(pieces[n].begin, pieces[n - 1].end);
        const double cut = double(pieces[n].begin) / kRate;
        bool inGap = false;
        for (double start : gaps)
            inGap = inGap || (cut >= start && cut <= start + 0.8);
        EXPECT_TRUE(inGap) << "cut at " << cut << " s";
    }
}

TEST(SilenceSplitter, ShortStreamsStayWhole)
{
    const struct
    {
        double seconds;
        std::size_t target;
    } cases[] = { { 10.0, 8 * kRate }, { 0.0, 8 * kRate }, { 30.0, 0 }, { 30.0, kRate / 2 } };
    for (const auto &c : cases) {
        const auto samples = toneWithGaps(c.seconds, {});
        const auto pieces = SilenceSplitter::split(samples.data(), samples.size(), c.target, kRate);
        ASSERT_EQ(pieces.size(), 1u) << c.seconds;
        EXPECT_EQ(pieces[0], (SpeechPiece { 0, samples.size() }));
    }
}

// Each piece aims at a share of what is left: they shrink toward the end,
// still cut in gaps and covering the stream.
TEST(SilenceSplitter, ShareOfTheRestShrinksThePiecesTowardTheEnd)
{
    std::vector<double> gaps;
    for (double start = 2.0; start < 118.0; start += 2.5)
        gaps.push_back(start);
    const auto samples = toneWithGaps(120.0, gaps);
    const auto pieces = SilenceSplitter::split(
        samples.data(), samples.size(),
        [](std::size_t remaining) { return std::max<std::size_t>(5 * kRate, remaining / 4); }, kRate);
    ASSERT_GE(pieces.size(), 5u);
    EXPECT_EQ(pieces.front().begin, 0u);
    EXPECT_EQ(pieces.back().end, samples.size());
    for (std::size_t n = 1; n < pieces.size(); ++n) {
        EXPECT_EQ(pieces[n].begin, pieces[n - 1].end);
        const double cut = double(pieces[n].begin) / kRate;
        EXPECT_TRUE(std::any_of(
            gaps.begin(), gaps.end(), [cut](double start) { return cut >= start && cut <= start + 0.8; }))
            << "cut at " << cut << " s";
    }
    // A quarter of 120 s first, then of what is left; the last ones near the 5 s floor.
    EXPECT_NEAR(double(pieces.front().size()) / kRate, 30.0, 2.5);
    EXPECT_LT(pieces[pieces.size() - 2].size(), 9 * kRate);
    for (std::size_t n = 1; n + 1 < pieces.size(); ++n)
        EXPECT_LE(pieces[n].size(), pieces[n - 1].size() + 5 * kRate / 2) << n;
}

} // namespace
