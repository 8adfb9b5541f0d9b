#pragma once

#include <cstdint>

// A language whose comment lines the scanner can tell for certain. Every
// other language is none: its comment lines are read as code. Shell is none
// too: a shell reads its script as it runs it, so a command (`head -c 1`
// with the script on standard input, an alias, `exec perl -x "$0"`) can
// change what the next line is.
enum class CommentLanguage : std::uint8_t {
    none,
    python,
    javascript,
    // Prose is never a comment; fenced blocks are read in their own language.
    markdown,
};

// A set of the languages above, one bit each.
using CommentLanguageSet = std::uint8_t;

constexpr CommentLanguageSet languageBit(CommentLanguage language)
{
    return static_cast<CommentLanguageSet>(1U << static_cast<unsigned>(language));
}
