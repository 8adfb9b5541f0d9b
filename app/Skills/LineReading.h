#pragma once

#include <cstdint>

// What a language's comment reader makes of one line of a file.
enum class LineReading : std::uint8_t {
    // Code, or inside a string, here-document or continued line, or blank:
    // anything the interpreter may run.
    live,
    // Every byte of the line lies in a comment, for certain.
    comment,
    // The reader met something its model does not place for certain: the line
    // is live, and so is every later line of the file.
    lost,
};
