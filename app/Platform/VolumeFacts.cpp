#include "Platform/VolumeFacts.h"

bool VolumeFacts::isSameVolume(const VolumeFacts &other) const
{
    if (device == other.device)
        return true;
    // Pseudo sources ("tmpfs", "none") name no device: every tmpfs shares one.
    const bool namesDevice = source.contains(QLatin1Char('/'));
    return namesDevice && source == other.source;
}
