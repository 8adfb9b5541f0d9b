#pragma once

#include <cstdint>

// What processing one companion frame holds in memory, for the frame budget.
// Decoding costs a few bytes per byte of the frame (its bytes, the decoded
// JSON, a UTF-16 copy of its longest text). Page text is scrubbed only as far
// as it is kept (a window of its start, some tens of kilobytes), but parsing
// markup costs tens of bytes per byte, so that window's parse is charged
// besides. The PinMemoryBounded test measures frames against it.
namespace CompanionFrameFootprint {

constexpr std::int64_t kPerByte = 4;
constexpr std::int64_t kScrubbedMarkupBytes = 64 * 1024;
constexpr std::int64_t kMarkupPerByte = 48;

constexpr std::int64_t ofFrame(std::uint32_t length)
{
    const std::int64_t bytes = length;
    return bytes * kPerByte + (bytes < kScrubbedMarkupBytes ? bytes : kScrubbedMarkupBytes) * kMarkupPerByte;
}

} // namespace CompanionFrameFootprint
