#pragma once

#include <cstddef>

// A stretch of a sample stream, [begin, end) in samples from its start.
struct SpeechPiece
{
    std::size_t begin = 0;
    std::size_t end = 0;

    bool operator==(const SpeechPiece &) const = default;
    std::size_t size() const { return end - begin; }
};
