#include "Platform/SoundClockPlacement.h"
#include "Platform/WallClockTrack.h"

#include "Platform/SeededSoundEpisodes.h"

#include <gtest/gtest.h>

#include <deque>

// A stream of 40 ms buffers as a sound server hands them on, drawn from a
// seed: a steady beat with the scheduler's jitter, suspensions (nothing
// sampled; the buffer kept at the start handed on at the wake), stalls
// (nothing handed on; what was sampled meanwhile handed on at once after),
// wakes followed at once by a stall, and a source that hands on a period's
// sound at once when the period has passed (a pipe written in bursts, a
// monitor of sound played in bursts). Placed through the track from the
// source's clock, every sample is kept, every buffer's first sample stands
// within the jitter of where it was sampled, and the track never ends later
// than the buffer came.
namespace {

using tandrel::test::SoundEpisode;

constexpr int rate = SoundEpisode::rate;
constexpr int64_t jitterUs = 100000;
constexpr int64_t bufferUs = 40000;
constexpr int64_t bufferSamples = rate * bufferUs / 1000000;

TEST(SoundClockPlacementTest, EverySampleStandsWhereItWasSampled)
{
    tandrel::test::playSeededEpisodes(300, jitterUs, [](SoundEpisode &episode) {
        auto draw = [&](int64_t from, int64_t to) { return episode.draw(from, to); };
        SoundClockPlacement placement(rate, jitterUs);
        WallClockTrack &track = episode.track;
        // Where the next buffer's first sample was taken, and when the last read returned.
        int64_t sampledUs = SoundEpisode::zeroUs;
        int64_t readUs = sampledUs;
        const int64_t originUs = sampledUs;
        struct Handed
        {
            int64_t sampledUs;
            int64_t arrivedUs;
            const char *what;
            bool timed;
        };
        std::deque<Handed> waiting;
        int64_t handedSamples = 0;
        auto placeReady = [&](bool all) {
            while (placement.ready(all)) {
                ASSERT_FALSE(waiting.empty());
                const Handed handed = waiting.front();
                waiting.pop_front();
                if (!track.isOpen())
                    track.openAt(originUs);
                const int64_t startUs = placement.placeNext(track.endUs());
                ASSERT_GE(startUs, track.endUs()) << handed.what << " buffer placed before the track's end";
                track.wrote(track.silenceUntil(startUs, readUs));
                if (handed.timed) {
                    EXPECT_NEAR(double(track.endUs()), double(handed.sampledUs), double(jitterUs))
                        << handed.what << " buffer sampled " << (handed.arrivedUs - handed.sampledUs) / 1000
                        << " ms before it came; placed " << (track.endUs() - handed.sampledUs) / 1000
                        << " ms after it was sampled";
                }
                track.wrote(bufferSamples);
                // Never more samples than time: the track ends no later than the buffer came.
                EXPECT_LE(track.endUs(), handed.arrivedUs + jitterUs)
                    << handed.what << " buffer left the track ahead of the clock";
            }
        };
        auto hand = [&](int64_t arrivedUs, const char *what, bool timed = true) {
            const int64_t askedUs = std::min(readUs, arrivedUs);
            const bool first = handedSamples == 0;
            placement.add({ askedUs, arrivedUs, bufferSamples, first ? std::optional<int64_t>(sampledUs) : std::nullopt });
            handedSamples += bufferSamples;
            waiting.push_back({ sampledUs, arrivedUs, what, timed });
            sampledUs += bufferUs;
            readUs = arrivedUs;
            placeReady(false);
        };
        for (int step = 0; step < 120; ++step) {
            const int kind = int(draw(0, 24));
            if (kind == 0) {
                // Suspended after this buffer was sampled: handed on at the wake.
                const int64_t heldUs = draw(300000, 3500000);
                const int64_t wakeUs = sampledUs + bufferUs + heldUs;
                hand(wakeUs + draw(0, 3000), "held over a suspension");
                sampledUs = wakeUs;
            } else if (kind == 1) {
                // A stall: what was sampled meanwhile comes at once after it.
                const int64_t stallUs = draw(50000, 2000000);
                const int64_t resumeUs = sampledUs + bufferUs + stallUs;
                while (sampledUs + bufferUs <= resumeUs)
                    hand(resumeUs + draw(0, 500), "held over a stall");
            } else if (kind == 2) {
                // A wake followed at once by a stall: the buffer kept at the
                // start and what was sampled after the wake come after the
                // stall, the backlog in pieces a few milliseconds apart.
                const int64_t wakeUs = sampledUs + bufferUs + draw(300000, 3500000);
                const int64_t resumeUs = wakeUs + draw(300000, 2000000);
                hand(resumeUs + draw(0, 3000), "held over a suspension and a stall");
                sampledUs = wakeUs;
                int64_t pieceUs = resumeUs;
                while (sampledUs + bufferUs <= pieceUs) {
                    pieceUs += draw(0, bufferUs / 2 - 1000);
                    hand(pieceUs, "sampled after a wake, held over a stall");
                }
            } else if (kind <= 5) {
                // Bursts: each period's sound handed on at once when the
                // period has passed, read a buffer at a time.
                const int64_t periodUs = bufferUs * draw(5, 25);
                for (int64_t bursts = draw(3, 8); bursts > 0; --bursts) {
                    int64_t pieceUs = sampledUs + periodUs + draw(0, 20000);
                    for (int64_t i = 0; i < periodUs / bufferUs; ++i) {
                        pieceUs += draw(0, 2000);
                        hand(pieceUs, "in a burst");
                    }
                }
            } else {
                hand(sampledUs + bufferUs + draw(0, 15000), "steady");
            }
            if (::testing::Test::HasFatalFailure())
                return;
        }
        placeReady(true);
        EXPECT_TRUE(waiting.empty()) << "buffers left unplaced";
    });
}

} // namespace
