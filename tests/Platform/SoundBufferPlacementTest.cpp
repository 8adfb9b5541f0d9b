#include "Platform/SoundBufferPlacement.h"
#include "Platform/WallClockTrack.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

// A stream of 40 ms buffers as a sound server hands them on, drawn from a
// seed: a steady beat with the scheduler's jitter, suspensions (nothing
// sampled; the buffer kept at the start handed on at the wake, the server's
// time for it missing, stale or right) and stalls (nothing handed on; what was
// sampled meanwhile handed on at once after). Placed through the track, every
// buffer's first sample stands within the jitter of where it was sampled.
namespace {

constexpr int rate = 48000;
constexpr int64_t jitterUs = 100000;
constexpr int64_t bufferUs = 40000;

TEST(SoundBufferPlacementTest, EveryBufferStandsWhereItWasSampled)
{
    for (uint32_t seed = 1; seed <= 300; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937 random(seed);
        auto draw = [&](int64_t from, int64_t to) { return std::uniform_int_distribution<int64_t>(from, to)(random); };
        const SoundBufferPlacement placement(jitterUs);
        WallClockTrack track(rate, jitterUs);
        // Where the next buffer's first sample was taken, and when the last read returned.
        int64_t sampledUs = 1700000000000000;
        int64_t readUs = sampledUs;
        bool first = true;
        auto hand = [&](int64_t arrivedUs, std::optional<int64_t> serverUs, const char *what) {
            const int64_t askedUs = std::min(readUs, arrivedUs);
            const int64_t startUs = first ? sampledUs
                                          : placement.startOf({ askedUs, arrivedUs, bufferUs, serverUs }, track.endUs());
            first = false;
            track.wrote(track.silenceBefore(startUs, arrivedUs));
            EXPECT_NEAR(double(track.endUs()), double(sampledUs), double(jitterUs))
                << what << " buffer sampled " << (arrivedUs - sampledUs) / 1000 << " ms before it came; placed at " << (track.endUs() - sampledUs) / 1000 << " ms, waited " << (arrivedUs - askedUs) / 1000;
            track.wrote(int64_t(rate) * bufferUs / 1000000);
            sampledUs += bufferUs;
            readUs = arrivedUs;
        };
        for (int step = 0; step < 120; ++step) {
            const int kind = int(draw(0, 19));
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
            } else {
                hand(sampledUs + bufferUs + draw(0, 15000), std::nullopt, "steady");
            }
        }
    }
}

} // namespace
