#pragma once

#include <cstdint>

// A language whose comment lines the scanner can tell for certain. Every
// other language is none: its comment lines are read as code.
enum class CommentLanguage : std::uint8_t {
    none,
    python,
    // POSIX shell as bash and dash both read it.
    shell,
    javascript,
    // Prose is never a comment; fenced blocks are read in their own language.
    markdown,
};
