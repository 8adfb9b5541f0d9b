#include "Platform/ReceivedSound.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <utility>

namespace {

// The first and last sample above silence, by index; none when all are silent.
template<typename Sample, typename Loud>
std::optional<std::pair<size_t, size_t>> loudSpan(const void *data, size_t count, Loud loud)
{
    auto at = [&](size_t i) {
        Sample sample;
        // The buffer need not be aligned for the sample's type.
        std::memcpy(&sample, static_cast<const char *>(data) + i * sizeof(Sample), sizeof sample);
        return loud(sample);
    };
    size_t first = 0;
    while (first < count && !at(first))
        ++first;
    if (first == count)
        return std::nullopt;
    size_t last = count - 1;
    while (last > first && !at(last))
        --last;
    return std::make_pair(first, last);
}

// The span of loud samples as a share of the buffer, with the count of samples.
struct Span
{
    size_t first = 0;
    size_t last = 0;
    size_t count = 0;
};

std::optional<Span> loudSamples(const void *data, size_t bytes, ReceivedSound::Format format)
{
    if (!data)
        return std::nullopt;
    constexpr int steps = ReceivedSound::silentSteps;
    auto spanOf = [](size_t count, auto found) -> std::optional<Span> {
        if (!found)
            return std::nullopt;
        return Span { found->first, found->second, count };
    };
    switch (format) {
    case ReceivedSound::Format::u8:
        // An 8-bit step is 256 16-bit steps: any step off the middle is sound.
        return spanOf(bytes, loudSpan<uint8_t>(data, bytes, [](uint8_t sample) { return sample != 128; }));
    case ReceivedSound::Format::s16:
        return spanOf(bytes / 2,
            loudSpan<int16_t>(data, bytes / 2, [](int16_t sample) { return std::abs(int(sample)) > steps; }));
    case ReceivedSound::Format::s32:
        return spanOf(bytes / 4, loudSpan<int32_t>(data, bytes / 4, [](int32_t sample) {
            return std::llabs(static_cast<long long>(sample)) > (int64_t(steps) << 16);
        }));
    case ReceivedSound::Format::f32:
        return spanOf(bytes / 4, loudSpan<float>(data, bytes / 4, [](float sample) {
            // NaN is not silence: fail towards sound, which ends nothing.
            return !(std::fabs(sample) <= float(steps) / 32768.0f);
        }));
    }
    return std::nullopt;
}

} // namespace

bool ReceivedSound::holdsSound(const void *data, size_t bytes, Format format)
{
    return loudSamples(data, bytes, format).has_value();
}

void ReceivedSound::heard(const void *data, size_t bytes, Format format, int64_t fromUs, int64_t untilUs)
{
    const std::optional<Span> loud = loudSamples(data, bytes, format);
    if (!loud)
        return;
    const int64_t lengthUs = std::max<int64_t>(0, untilUs - fromUs);
    auto timeOf = [&](size_t index) { return fromUs + int64_t(double(lengthUs) * double(index) / double(loud->count)); };
    soundBetween(timeOf(loud->first), timeOf(loud->last + 1));
}

void ReceivedSound::heardUnread(int64_t fromUs, int64_t untilUs)
{
    soundBetween(fromUs, untilUs);
}

void ReceivedSound::soundBetween(int64_t firstUs, int64_t lastUs)
{
    const int64_t before = m_lastSoundUs.load();
    if (before == 0 || firstUs - before >= runBreakUs)
        m_soundSinceUs.store(firstUs);
    int64_t last = before;
    while (lastUs > last && !m_lastSoundUs.compare_exchange_weak(last, lastUs)) {
    }
}
