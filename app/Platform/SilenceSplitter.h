#pragma once

#include "Platform/SpeechPiece.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// Cuts a stream of speech samples into consecutive pieces of about a target
// length, each cut in the quietest half second near where the piece would
// end, so that no spoken word straddles two pieces.
namespace SilenceSplitter {

// Pieces covering [0, count) in order; one piece when the stream is shorter
// than one and a half targets. targetSamples of 0 gives one piece.
std::vector<SpeechPiece> split(
    const int16_t *samples, std::size_t count, std::size_t targetSamples, std::size_t sampleRate);

} // namespace SilenceSplitter
