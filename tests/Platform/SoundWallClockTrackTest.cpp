#include "Platform/WallClockTrack.h"

#include "Platform/SeededSoundEpisodes.h"

#include <gtest/gtest.h>

// A track fed drawn buffers: some arrive with a jitter under the tolerance,
// some after a pause of the source. Whatever the sequence, the track's end
// follows the clock within the tolerance, and silence is added exactly where
// a pause was, never for jitter alone.
namespace {

using tandrel::test::SoundEpisode;

constexpr int rate = SoundEpisode::rate;
constexpr int64_t toleranceUs = 100000;

TEST(SoundWallClockTrackTest, DrawnPausesBecomeSilenceAndJitterNever)
{
    tandrel::test::playSeededEpisodes(200, toleranceUs, [](SoundEpisode &episode) {
        std::mt19937 &random = episode.random;
        WallClockTrack &track = episode.track;
        const int64_t zeroUs = SoundEpisode::zeroUs;
        track.openAt(zeroUs);
        // The source's own clock: where the next sample really stands.
        int64_t sampledUs = zeroUs;
        int64_t silence = 0;
        int64_t paused = 0;
        int pauses = 0;
        for (int packet = 0; packet < 300; ++packet) {
            if (random() % 40 == 0) {
                const int64_t pauseUs = 200000 + int64_t(random() % 3000000);
                sampledUs += pauseUs;
                paused += pauseUs;
                ++pauses;
            }
            const int64_t samples = 480 + int64_t(random() % 1500);
            // Seen up to 60 ms late, never early.
            const int64_t seenUs = sampledUs + int64_t(random() % 60000);
            const int64_t gap = track.silenceBefore(seenUs, seenUs + track.durationUs(samples));
            track.wrote(gap);
            silence += gap;
            track.wrote(samples);
            sampledUs += track.durationUs(samples);
            ASSERT_LE(track.endUs() - sampledUs, toleranceUs) << "the track ran ahead of the clock";
            ASSERT_GE(track.endUs() - sampledUs, -toleranceUs) << "the track fell behind the clock";
        }
        // Every pause is in the track, each (and the first buffer's place) give or take the jitter.
        EXPECT_NEAR(double(track.durationUs(silence)), double(paused), (pauses + 1) * 60000.0 + 1000.0);
        if (paused == 0) {
            EXPECT_LE(track.durationUs(silence), 60000) << "jitter alone was taken for a pause";
        }
    });
}

TEST(SoundWallClockTrackTest, NothingIsAddedPastThePresent)
{
    WallClockTrack track(rate, toleranceUs);
    track.openAt(1000000);
    track.wrote(rate);
    // A time from the future (a clock stepped) adds silence only up to now.
    EXPECT_EQ(track.silenceBefore(3600000000, 3000000), int64_t(rate));
    EXPECT_EQ(track.silenceUntil(3600000000, 2500000), int64_t(rate) / 2);
    // The first buffer stands exactly where it was sampled.
    WallClockTrack fresh(rate, toleranceUs);
    fresh.openAt(0);
    EXPECT_EQ(fresh.silenceBefore(50000, 50000), int64_t(rate) / 20);
}

} // namespace
