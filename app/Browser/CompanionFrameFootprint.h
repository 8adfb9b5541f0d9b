#pragma once

#include <cstdint>

// What processing one companion frame holds in memory, for the frame budget.
// Decoding costs a few bytes per byte of the frame (its bytes, the decoded
// JSON, a UTF-16 copy of its longest text). Page text is scrubbed only as far
// as it is kept (a window of its start, some tens of kilobytes), but parsing
// markup costs tens of bytes per byte, so that window's parse is charged
// besides. Parsing also costs per JSON value (the decoded document's element,
// then the fields read from it), whatever the value's size: a frame of many small
// values costs far more than its bytes say. So a frame may hold only as many
// values as its charge covers, and one with more is refused before it is
// parsed. The PinMemoryBounded and FramesChargedForValues tests measure frames
// against it.
namespace CompanionFrameFootprint {

constexpr std::int64_t kPerByte = 4;
constexpr std::int64_t kScrubbedMarkupBytes = 64 * 1024;
constexpr std::int64_t kMarkupPerByte = 48;

constexpr std::int64_t kPerValue = 512;
// Any frame may hold this many values: a hello or a small pin is never refused
// for its shape, and their cost is within the budget's small-frame reserve.
constexpr std::int64_t kValuesAlwaysAllowed = 4096;

constexpr std::int64_t ofFrame(std::uint32_t length)
{
    const std::int64_t bytes = length;
    return bytes * kPerByte + (bytes < kScrubbedMarkupBytes ? bytes : kScrubbedMarkupBytes) * kMarkupPerByte;
}

// The JSON values (object members counted as key and value) a frame of
// `length` bytes may hold: what its charge covers.
constexpr std::int64_t valuesAllowed(std::uint32_t length)
{
    const std::int64_t covered = ofFrame(length) / kPerValue;
    return covered > kValuesAlwaysAllowed ? covered : kValuesAlwaysAllowed;
}

// The values and keys in JSON text, counted without parsing it: each one
// begins after a "[", "{", "," or ":" outside strings. Malformed text is
// counted the same way (its parse fails later, or sooner).
inline std::int64_t countValues(const char *data, std::int64_t size)
{
    std::int64_t values = 0;
    bool inString = false;
    for (std::int64_t i = 0; i < size; ++i) {
        const char c = data[i];
        if (inString) {
            if (c == '\\')
                ++i;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{' || c == ',' || c == ':') {
            ++values;
        }
    }
    return values;
}

} // namespace CompanionFrameFootprint
