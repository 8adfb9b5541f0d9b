#pragma once

#include <ctime>

// The system's uptime in seconds, the clock of the evidence admission.
namespace MonotonicClock {
inline double uptimeSeconds()
{
    timespec now {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}
} // namespace MonotonicClock
