#pragma once

#include <cstdint>

// What processing one companion frame holds in memory, for the frame budget.
// Decoding costs a few bytes per byte of the frame (its bytes, the decoded
// JSON, a UTF-16 copy of its longest text). Page text is scrubbed only as far
// as it is kept (a window of its start, some tens of kilobytes), but parsing
// markup costs tens of bytes per byte, so that window's parse is charged
// besides. That is the charge, known from the length alone.
//
// What a frame really costs also depends on its shape, so before it is parsed
// its shape is read (one pass, no parse) and its cost reckoned; a frame that
// would cost more than its charge is refused. Parsing costs per JSON value
// (the decoded element, then the fields read from it) whatever its size; every
// string is copied whole once as UTF-16; and the start of each string, up to
// the longest text any field keeps, is copied again where it is scrubbed, kept
// and written out (style maps, titles). So many values, long keys or values
// cost more than their bytes, and the frame's bytes themselves are charged
// only as far as nothing else pays for them. A string holding anything but
// ASCII is decoded as UTF-16: two bytes for each of its ASCII letters, where
// an ASCII string takes one (its other letters take no more than their bytes).
//
// What a frame may cost and what the budget is debited for it are one number
// (chargeOf): never more than one frame may hold (the budget less the share
// kept for small frames), never less than what any small frame may cost. A
// frame costing more is refused, so the memory it takes stays within what was
// debited, and all frames together within the budget. The PinMemoryBounded
// and FramesChargedForValues tests measure frames of every shape against it.
namespace CompanionFrameFootprint {

constexpr std::int64_t kPerByte = 4;
constexpr std::int64_t kScrubbedMarkupBytes = 64 * 1024;
constexpr std::int64_t kMarkupPerByte = 48;

// The frame's bytes and their decoded form.
constexpr std::int64_t kParsePerByte = 2;
constexpr std::int64_t kPerValue = 512;
// A whole UTF-16 copy of every string.
constexpr std::int64_t kPerStringByte = 2;
// A string with any other letter is decoded as UTF-16, not as Latin-1: its
// plain ASCII letters take two bytes each.
constexpr std::int64_t kPerWideStringByte = 1;
// The start of each string kept, scrubbed and written out again: the longest
// text a field keeps is 500 characters, up to 6 bytes each as \u escapes.
constexpr std::int64_t kKeptStringBytes = 3000;
constexpr std::int64_t kPerKeptStringByte = 3;
// Any frame may cost this much (and is charged as much): a hello or a small
// pin is never refused for its shape, and a few of them fit together in the
// budget's small-frame reserve.
constexpr std::int64_t kAlwaysCovered = 2048 * kPerValue;

constexpr std::int64_t ofFrame(std::uint32_t length)
{
    const std::int64_t bytes = length;
    return bytes * kPerByte + (bytes < kScrubbedMarkupBytes ? bytes : kScrubbedMarkupBytes) * kMarkupPerByte;
}

// What a frame holds, read from its JSON text without parsing it.
struct Shape
{
    // Values and keys: each one begins after a "[", "{", "," or ":" outside strings.
    std::int64_t values = 0;
    // The bytes inside strings, and those within the kept start of each.
    std::int64_t stringBytes = 0;
    std::int64_t keptStringBytes = 0;
    // The plain ASCII letters of strings that hold a letter past ASCII (or a \u escape).
    std::int64_t wideStringBytes = 0;
};

// Malformed text is read the same way (its parse fails later, or sooner).
inline Shape shapeOf(const char *data, std::int64_t size)
{
    Shape shape;
    bool inString = false;
    bool wide = false;
    std::int64_t asciiLetters = 0;
    std::int64_t stringStart = 0;
    const auto endString = [&](std::int64_t end) {
        const std::int64_t length = end - stringStart;
        shape.stringBytes += length;
        shape.keptStringBytes += length < kKeptStringBytes ? length : kKeptStringBytes;
        if (wide)
            shape.wideStringBytes += asciiLetters;
    };
    for (std::int64_t i = 0; i < size; ++i) {
        const char c = data[i];
        if (inString) {
            if (c == '\\') {
                if (i + 1 < size && data[i + 1] == 'u')
                    wide = true;
                ++i;
            } else if (static_cast<unsigned char>(c) >= 0x80) {
                wide = true;
            } else if (c == '"') {
                inString = false;
                endString(i);
            } else {
                ++asciiLetters;
            }
        } else if (c == '"') {
            inString = true;
            wide = false;
            asciiLetters = 0;
            stringStart = i + 1;
        } else if (c == '[' || c == '{' || c == ',' || c == ':') {
            ++shape.values;
        }
    }
    if (inString)
        endString(size);
    return shape;
}

inline std::int64_t countValues(const char *data, std::int64_t size)
{
    return shapeOf(data, size).values;
}

// What parsing and holding a frame of this length and shape costs.
constexpr std::int64_t costOf(std::uint32_t length, const Shape &shape)
{
    return std::int64_t(length) * kParsePerByte + shape.values * kPerValue
        + shape.stringBytes * kPerStringByte + shape.wideStringBytes * kPerWideStringByte
        + shape.keptStringBytes * kPerKeptStringByte;
}

// The companion's frames share this much memory; one frame may hold all of it
// but the share kept for small frames (a sixteenth).
constexpr std::int64_t kBudget = 64LL * 1024 * 1024;
constexpr std::int64_t largestChargeWithin(std::int64_t budget)
{
    return budget - budget / 16;
}

// What a frame of this length is charged, given the most one frame may be
// charged: what it may cost to be processed, and what the budget is debited
// for it once it is whole.
constexpr std::int64_t chargeOf(
    std::uint32_t length, std::int64_t largestCharge = largestChargeWithin(kBudget))
{
    const std::int64_t charge = ofFrame(length) > kAlwaysCovered ? ofFrame(length) : kAlwaysCovered;
    return charge < largestCharge ? charge : largestCharge;
}

// The most a frame of this length may cost to be processed: its charge.
constexpr std::int64_t costAllowed(
    std::uint32_t length, std::int64_t largestCharge = largestChargeWithin(kBudget))
{
    return chargeOf(length, largestCharge);
}

} // namespace CompanionFrameFootprint
