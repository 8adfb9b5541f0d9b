#include "Platform/SoundBufferPlacement.h"
#include "Platform/WallClockTrack.h"

#include "Platform/SeededSoundEpisodes.h"

#include <gtest/gtest.h>

// A stream of 40 ms buffers as a sound server hands them on, drawn from a
// seed: a steady beat with the scheduler's jitter, suspensions (nothing
// sampled; the buffer kept at the start handed on at the wake, the server's
// time for it missing, stale or right), stalls (nothing handed on; what was
// sampled meanwhile handed on at once after) and wakes followed at once by a
// stall. Placed through the track, every buffer's first sample stands within
// the jitter of where it was sampled, and the track never ends later than the
// last buffer came.
namespace {

using tandrel::test::SoundEpisode;

constexpr int rate = SoundEpisode::rate;
constexpr int64_t jitterUs = 100000;
constexpr int64_t bufferUs = 40000;

TEST(SoundBufferPlacementTest, EveryBufferStandsWhereItWasSampled)
{
    tandrel::test::playSeededEpisodes(300, jitterUs, [](SoundEpisode &episode) {
        auto draw = [&](int64_t from, int64_t to) { return episode.draw(from, to); };
        const SoundBufferPlacement placement(jitterUs);
        WallClockTrack &track = episode.track;
        // Where the next buffer's first sample was taken, and when the last read returned.
        int64_t sampledUs = SoundEpisode::zeroUs;
        int64_t readUs = sampledUs;
        const int64_t originUs = sampledUs;
        bool first = true;
        auto hand = [&](int64_t arrivedUs, std::optional<int64_t> serverUs, const char *what, bool timed = true) {
            const int64_t askedUs = std::min(readUs, arrivedUs);
            const SoundBufferPlacement::Placed placed = first
                ? SoundBufferPlacement::Placed { sampledUs, 0 }
                : placement.place({ askedUs, arrivedUs, bufferUs, serverUs }, track.endUs());
            first = false;
            // A buffer going on from the track's end adds no silence, and
            // moves nothing.
            if (placed.startUs > track.endUs())
                track.wrote(track.silenceBefore(placed.startUs, arrivedUs));
            if (timed) {
                EXPECT_NEAR(double(track.endUs()), double(sampledUs + placed.droppedUs), double(jitterUs))
                << what << " buffer sampled " << (arrivedUs - sampledUs) / 1000 << " ms before it came; placed at " << (track.endUs() - sampledUs) / 1000 << " ms, waited " << (arrivedUs - askedUs) / 1000;
            }
            track.wrote(int64_t(rate) * (bufferUs - placed.droppedUs) / 1000000);
            // Never more samples than time: the track ends no later than the buffer came.
            EXPECT_LE(originUs + track.durationUs(track.samplesWritten()), arrivedUs + jitterUs)
                << what << " buffer left the track ahead of the clock";
            sampledUs += bufferUs;
            readUs = arrivedUs;
        };
        for (int step = 0; step < 120; ++step) {
            const int kind = int(draw(0, 24));
            if (kind == 0) {
                // Suspended after this buffer was sampled: handed on at the wake.
                const int64_t heldUs = draw(300000, 3500000);
                const int64_t wakeUs = sampledUs + bufferUs + heldUs;
                const int server = int(draw(0, 2));
                const std::optional<int64_t> serverUs = server == 0 ? std::nullopt
                    : server == 1 ? std::optional<int64_t>(wakeUs - draw(0, bufferUs))
                                  : std::optional<int64_t>(sampledUs);
                hand(wakeUs + draw(0, 3000), serverUs, "held over a suspension");
                sampledUs = wakeUs;
            } else if (kind == 1) {
                // A stall: what was sampled meanwhile comes at once after it.
                const int64_t stallUs = draw(50000, 2000000);
                const int64_t resumeUs = sampledUs + bufferUs + stallUs;
                while (sampledUs + bufferUs <= resumeUs)
                    hand(resumeUs + draw(0, 500), std::nullopt, "held over a stall");
            } else if (kind == 2) {
                // A wake followed at once by a stall: the buffer kept at the
                // start and what was sampled after the wake come after the
                // stall, the backlog in pieces a few milliseconds apart. Without
                // the server's time for them nothing tells where the gap was.
                const int64_t wakeUs = sampledUs + bufferUs + draw(300000, 3500000);
                const int64_t resumeUs = wakeUs + draw(300000, 2000000);
                hand(resumeUs + draw(0, 3000), std::nullopt, "held over a suspension and a stall");
                sampledUs = wakeUs;
                const bool timed = draw(0, 2) > 0;
                int64_t pieceUs = resumeUs;
                while (sampledUs + bufferUs <= pieceUs) {
                    pieceUs += draw(0, bufferUs / 2 - 1000);
                    hand(pieceUs, timed ? std::optional<int64_t>(sampledUs) : std::nullopt,
                        "sampled after a wake, held over a stall", timed);
                }
            } else {
                hand(sampledUs + bufferUs + draw(0, 15000), std::nullopt, "steady");
            }
        }
    });
}

} // namespace
