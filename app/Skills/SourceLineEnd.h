#pragma once

#include <cstdint>

// How a line of a scanned file ended. The scanner splits lines at LF, CR LF
// and a lone CR; an interpreter that does not end lines at a lone CR (a shell)
// reads the next line as the same one, the CR a character of it.
enum class SourceLineEnd : std::uint8_t { lf, crLf, loneCr };
