#include "Platform/RecordingSize.h"

#include <cmath>

namespace {

constexpr int maximumWidth = 1920;

int atLeastTwo(long long value)
{
    return value < 3 ? 2 : static_cast<int>(value);
}

// Chroma is subsampled 2x2, so an odd side would be refused by the encoder.
int evenAtLeastTwo(int value)
{
    return value < 3 ? 2 : value & ~1;
}

} // namespace

RecordingSize RecordingSize::forDisplay(int displayWidth, int displayHeight)
{
    long long width = atLeastTwo(displayWidth);
    long long height = atLeastTwo(displayHeight);
    if (width > maximumWidth) {
        height = atLeastTwo(
            std::llround(static_cast<double>(height) * maximumWidth / static_cast<double>(width)));
        width = maximumWidth;
    }
    return { evenAtLeastTwo(static_cast<int>(width)), evenAtLeastTwo(static_cast<int>(height)) };
}
