#pragma once

#include <cstdint>
#include <optional>

// When PulseAudio says each buffer read through libavdevice's pulse input
// was captured: the read's moment less the stream's latency, as the server
// reckons it. libavdevice hands that moment on only smoothed by its
// delay-locked loop (bandwidth 1.5e-6 per sample period, 1000 periods),
// which closes up a stall or a suspension over seconds; the loop is known
// and each of its steps is undone here, packet by packet from the first.
class PulseCaptureTimes
{
public:
    explicit PulseCaptureTimes(int sampleRate);

    // The server's moment for the first sample of a packet of `samples`
    // whose smoothed time is `pts`, read back at `arrivedUs`. None when the
    // packet carries no time, or the time undone cannot be the server's (after
    // its own arrival, or long before it): the caller then goes by arrival.
    std::optional<int64_t> captured(std::optional<int64_t> pts, int samples, int64_t arrivedUs);

    // Packets given a time, and packets that could not be given one.
    int64_t timed() const { return m_timed; }
    int64_t untimed() const { return m_untimed; }

private:
    double m_feedback2;
    double m_feedback3;
    double m_period;
    double m_cycle = 0;
    int64_t m_count = 0;
    int m_lastSamples = 0;
    int64_t m_timed = 0;
    int64_t m_untimed = 0;
};
