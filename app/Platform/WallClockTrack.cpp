#include "Platform/WallClockTrack.h"

#include <algorithm>

WallClockTrack::WallClockTrack(int sampleRate, int64_t toleranceUs)
    : m_rate(std::max(1, sampleRate))
    , m_toleranceUs(std::max<int64_t>(0, toleranceUs))
{
}

void WallClockTrack::openAt(int64_t us)
{
    m_open = true;
    m_baseUs = us;
    m_samples = 0;
}

int64_t WallClockTrack::durationUs(int64_t samples) const
{
    // Days of samples at 48 kHz times a million stay far inside 64 bits.
    return samples * 1000000 / m_rate;
}

int64_t WallClockTrack::samplesFor(int64_t us) const
{
    return us * m_rate / 1000000;
}

int64_t WallClockTrack::endUs() const
{
    return m_baseUs + durationUs(m_samples);
}

int64_t WallClockTrack::silenceBefore(int64_t startUs, int64_t nowUs)
{
    if (!m_open) {
        openAt(startUs);
        return 0;
    }
    const int64_t gapUs = std::min(startUs, nowUs) - endUs();
    if (gapUs < 0) {
        m_baseUs += gapUs;
        return 0;
    }
    if (m_samples > 0 && gapUs <= m_toleranceUs)
        return 0;
    return samplesFor(gapUs);
}

int64_t WallClockTrack::silenceUntil(int64_t endUs, int64_t nowUs) const
{
    if (!m_open)
        return 0;
    return std::max<int64_t>(0, samplesFor(std::min(endUs, nowUs) - this->endUs()));
}

void WallClockTrack::wrote(int64_t samples)
{
    m_samples += std::max<int64_t>(0, samples);
}
