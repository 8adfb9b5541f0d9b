#include "Platform/SilenceSplitter.h"

#include <algorithm>
#include <cstdlib>

namespace SilenceSplitter {

namespace {

// The energy of each 10 ms frame (sum of absolute sample values).
std::vector<uint64_t> frameEnergies(const int16_t *samples, std::size_t count, std::size_t frameSamples)
{
    std::vector<uint64_t> energies(count / frameSamples);
    for (std::size_t frame = 0; frame < energies.size(); ++frame) {
        uint64_t sum = 0;
        const int16_t *begin = samples + frame * frameSamples;
        for (std::size_t n = 0; n < frameSamples; ++n)
            sum += static_cast<uint64_t>(std::abs(int(begin[n])));
        energies[frame] = sum;
    }
    return energies;
}

// The middle of a quiet run of `width` frames starting in [first, last): of
// the runs about as quiet as the quietest (a quarter more energy at most,
// since pauses are seldom equally quiet), the one whose middle is nearest
// `aim`, so that pieces come out near their target length.
std::size_t quietMiddleNear(const std::vector<uint64_t> &energies, std::size_t first, std::size_t last,
    std::size_t width, std::size_t aim)
{
    last = std::min(last, energies.size() - std::min(energies.size(), width));
    if (first >= last)
        return first + width / 2;
    std::vector<uint64_t> windows(last - first);
    uint64_t window = 0;
    for (std::size_t n = first; n < first + width; ++n)
        window += energies[n];
    windows[0] = window;
    for (std::size_t start = first + 1; start < last; ++start) {
        window += energies[start + width - 1];
        window -= energies[start - 1];
        windows[start - first] = window;
    }
    const uint64_t quietest = *std::min_element(windows.begin(), windows.end());
    const uint64_t quietEnough = quietest + quietest / 4;
    std::size_t best = last;
    for (std::size_t start = first; start < last; ++start) {
        if (windows[start - first] > quietEnough)
            continue;
        const std::size_t middle = start + width / 2;
        const auto distance = [aim](std::size_t at) { return at > aim ? at - aim : aim - at; };
        if (best == last || distance(middle) < distance(best + width / 2))
            best = start;
    }
    return best + width / 2;
}

} // namespace

std::vector<SpeechPiece> split(
    const int16_t *samples, std::size_t count, const TargetLength &target, std::size_t sampleRate)
{
    const std::size_t frameSamples = std::max<std::size_t>(1, sampleRate / 100);
    const std::size_t quietFrames = 50; // half a second
    std::vector<SpeechPiece> pieces;
    std::vector<uint64_t> energies;
    std::size_t frame = 0;
    for (;;) {
        const std::size_t remaining = count - std::min(count, frame * frameSamples);
        const std::size_t targetFrames = target(remaining) / frameSamples;
        if (targetFrames < 2 * quietFrames || remaining / frameSamples < targetFrames + targetFrames / 2)
            break;
        if (energies.empty())
            energies = frameEnergies(samples, count, frameSamples);
        const std::size_t cut = quietMiddleNear(energies, frame + targetFrames / 2,
            frame + targetFrames + targetFrames / 2, quietFrames, frame + targetFrames);
        pieces.push_back({ frame * frameSamples, cut * frameSamples });
        frame = cut;
    }
    pieces.push_back({ frame * frameSamples, count });
    return pieces;
}

std::vector<SpeechPiece> split(
    const int16_t *samples, std::size_t count, std::size_t targetSamples, std::size_t sampleRate)
{
    return split(
        samples, count, [targetSamples](std::size_t) { return targetSamples; }, sampleRate);
}

} // namespace SilenceSplitter
