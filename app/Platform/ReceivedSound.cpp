#include "Platform/ReceivedSound.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

template<typename Sample, typename Loud>
bool anyLoud(const void *data, size_t bytes, Loud loud)
{
    const size_t count = bytes / sizeof(Sample);
    for (size_t i = 0; i < count; ++i) {
        Sample sample;
        // The buffer need not be aligned for the sample's type.
        std::memcpy(&sample, static_cast<const char *>(data) + i * sizeof(Sample), sizeof sample);
        if (loud(sample))
            return true;
    }
    return false;
}

} // namespace

bool ReceivedSound::holdsSound(const void *data, size_t bytes, Format format)
{
    if (!data)
        return false;
    switch (format) {
    case Format::u8:
        // An 8-bit step is 256 16-bit steps: any step off the middle is sound.
        return anyLoud<uint8_t>(data, bytes, [](uint8_t sample) { return sample != 128; });
    case Format::s16:
        return anyLoud<int16_t>(data, bytes, [](int16_t sample) { return std::abs(int(sample)) > silentSteps; });
    case Format::s32:
        return anyLoud<int32_t>(data, bytes,
            [](int32_t sample) { return std::llabs(static_cast<long long>(sample)) > (int64_t(silentSteps) << 16); });
    case Format::f32:
        return anyLoud<float>(data, bytes, [](float sample) {
            // NaN is not silence: fail towards sound, which ends nothing.
            return !(std::fabs(sample) <= float(silentSteps) / 32768.0f);
        });
    }
    return false;
}

void ReceivedSound::heard(const void *data, size_t bytes, Format format, int64_t atUs)
{
    if (holdsSound(data, bytes, format))
        heardUnread(atUs);
}

void ReceivedSound::heardUnread(int64_t atUs)
{
    int64_t last = m_lastSoundUs.load();
    while (atUs > last && !m_lastSoundUs.compare_exchange_weak(last, atUs)) {
    }
}
