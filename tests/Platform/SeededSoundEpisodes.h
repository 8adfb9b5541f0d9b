#pragma once

#include "Platform/WallClockTrack.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>

namespace tandrel::test {

// One drawn episode of a sound track: its own generator and a fresh track.
struct SoundEpisode
{
    static constexpr int rate = 48000;
    // Where every episode's wall clock begins.
    static constexpr int64_t zeroUs = 1700000000000000;

    std::mt19937 random;
    WallClockTrack track;

    int64_t draw(int64_t from, int64_t to) { return std::uniform_int_distribution<int64_t>(from, to)(random); }
};

// Plays seeds 1 to `seeds`, each an episode of its own; a failure names its
// seed, and a fatal one ends the run there.
template <typename Play> void playSeededEpisodes(uint32_t seeds, int64_t toleranceUs, Play play)
{
    for (uint32_t seed = 1; seed <= seeds; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        SoundEpisode episode { std::mt19937(seed), WallClockTrack(SoundEpisode::rate, toleranceUs) };
        play(episode);
        if (::testing::Test::HasFatalFailure())
            return;
    }
}

} // namespace tandrel::test
