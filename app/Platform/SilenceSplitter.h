#pragma once

#include "Platform/SpeechPiece.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

// Cuts a stream of speech samples into consecutive pieces of about a target
// length, each cut in a pause (one of the quietest half seconds) near where the
// piece would end, so that no spoken word straddles two pieces.
namespace SilenceSplitter {

// The length in samples the next piece aims at, given the samples from its
// start to the end of the stream.
using TargetLength = std::function<std::size_t(std::size_t remainingSamples)>;

// Pieces covering [0, count) in order, each aiming at the target for what is
// left when it starts; a rest shorter than one and a half targets stays one
// piece. A target under a second ends the cutting.
std::vector<SpeechPiece> split(
    const int16_t *samples, std::size_t count, const TargetLength &target, std::size_t sampleRate);

// Pieces covering [0, count) in order; one piece when the stream is shorter
// than one and a half targets. targetSamples of 0 gives one piece.
std::vector<SpeechPiece> split(
    const int16_t *samples, std::size_t count, std::size_t targetSamples, std::size_t sampleRate);

} // namespace SilenceSplitter
