#pragma once

#include "Skills/CommentReader.h"

#include <QByteArrayView>

#include <array>
#include <cstdint>
#include <string_view>

// Comment lines of a POSIX shell script, as bash 5.2 and dash 0.5.12 both read
// it (a .sh file may be run by either): "#" at the start of a token, to the end
// of the shell line. A lone CR is an ordinary character of the shell line, so
// a comment or a word runs on into the next scanner line.
//
// Followed exactly: blanks and operators ending words, backslash escapes and
// backslash-newline joins outside single quotes and comments, '' and ""
// strings across lines, $(...) nested with its own quotes, ${...} and $((...))
// of the plain POSIX forms on one line, simple `...` without quotes or
// expansions, here-documents (<<, <<-, quoted and partly quoted words, several
// on one line, the body ending only at a line equal to the word, CR included)
// and here-strings. Words are followed far enough to know the command names,
// because a command may change how the shell reads the lines after it.
//
// Lost for the rest of the file: bash-only lexing that dash reads otherwise
// ($'...' with a backslash, [[, ((, <( and >(, extended globs, a=( arrays,
// $[...]); a comment, here-document or `case` inside $(...); any other form of
// ${...}, $((...)) or `...`; a backslash-newline after an operator; a string
// or here-document left open across a line while another here-document
// waits; a zero byte; and every command that can change the reading of later
// lines or the script's own read position: alias, shopt, eval, source, ".",
// enable, builtin, command (except -v/-V), mapfile, readarray, fc, coproc, a
// trap other than on EXIT, set with options beyond the plain ones, read -u,
// a descriptor above 9 duplicated, a variable named by an expansion (read,
// printf -v, declare and its kin, getopts, declare -n), the names
// POSIXLY_CORRECT, BASH_ALIASES and BASH_COMPAT, and a command word that is an
// expansion without a "/" in it (it may name any of these).
class ShellCommentReader final : public CommentReader
{
public:
    LineReading read(QByteArrayView line, SourceLineEnd end) override;

private:
    static constexpr int maxFrames = 12;
    static constexpr int maxHereDocuments = 8;
    static constexpr int maxDelimiter = 64;
    static constexpr int wordPrefix = 16;

    // One word being read, with what the shell may make of it: its text
    // after quote removal (the first bytes only) and whether expansions in it
    // leave its value unknown.
    struct Word
    {
        bool active = false;
        bool quoted = false;
        bool expanded = false;
        bool slash = false;
        bool brace = false;
        bool bracket = false;
        // Longer than the prefix kept: its value is known, but not all held.
        bool overflow = false;
        bool assignment = false;
        bool equalsSeen = false;
        bool expandedBeforeEquals = false;
        // 0: nothing yet, 1: begins with the byte in first, 2: begins with an expansion.
        std::uint8_t start = 0;
        // 0: a name so far, 1: a name and "+", 2: no name.
        std::uint8_t name = 0;
        std::uint8_t length = 0;
        char first = 0;
        char last = 0;
        std::array<char, wordPrefix> text {};

        void add(char c, bool isQuoted);
        // Bytes without meaning of their own here (see isPlainWordByte), or quoted.
        void addRun(const char *p, qsizetype n, bool isQuoted);
        void addExpansion();
        void beginQuote();
        // No expansion leaves the value to the time the command runs.
        bool known() const { return active && !expanded; }
        std::string_view value() const { return { text.data(), length }; }
        bool is(std::string_view s) const { return known() && !overflow && value() == s; }
        bool isPlain(std::string_view s) const { return is(s) && !quoted; }
    };

    enum class Kind : std::uint8_t { command, substitution, doubleQuote, singleQuote, dollarQuote };

    // What the words after a command name are to it.
    enum class Expect : std::uint8_t {
        none,
        caseSubject,
        caseIn,
        casePattern,
        functionName,
        timeOption,
        setOptions,
        setOptionName,
        commandOption,
        trapAction,
        trapConditions,
        readOptions,
        readOptionValue,
        readArrayName,
        readNames,
        printfFirst,
        printfName,
        declareArguments,
        getoptsSpec,
        getoptsName,
    };

    enum class Redirect : std::uint8_t { none, file, duplicate };

    struct Frame
    {
        Kind kind = Kind::command;
        // For a quote: the frame whose word it is part of.
        std::uint8_t owner = 0;
        std::uint8_t parens = 0;
        std::uint8_t caseDepth = 0;
        bool commandPosition = true;
        Expect expect = Expect::none;
        Redirect redirect = Redirect::none;
        Word word;
    };

    struct HereDocument
    {
        std::array<char, maxDelimiter> delimiter {};
        std::uint8_t length = 0;
        bool stripTabs = false;
        bool quoted = false;
    };

    enum class Place : std::uint8_t { command, doubleQuote, hereBody };

    int at(qsizetype i) const;
    void markCode(qsizetype i);
    qsizetype step(qsizetype i);
    qsizetype comment(qsizetype i);
    qsizetype command(qsizetype i);
    qsizetype singleQuote(qsizetype i, bool dollar);
    qsizetype doubleQuote(qsizetype i);
    qsizetype hereBody(qsizetype i);
    qsizetype escape(qsizetype i, Word *word, bool afterOperatorMatters);
    qsizetype dollar(qsizetype i, Word *word, Place place);
    qsizetype parameter(qsizetype i);
    qsizetype arithmetic(qsizetype i);
    qsizetype backquote(qsizetype i);
    qsizetype operatorAt(qsizetype i);
    qsizetype hereWord(qsizetype i, bool stripTabs);
    bool push(Kind kind);
    void separator(Frame &frame);
    void newline(Frame &frame);
    void endWord(Frame &frame, int terminator);
    void commandWord(Frame &frame, const Word &word);
    void lose() { m_lost = true; }
    Frame &top() { return m_frames[m_depth - 1]; }
    bool hereDocumentWaits() const { return m_hereCount > 0 && m_hereIndex < 0; }

    std::array<Frame, maxFrames> m_frames {};
    int m_depth = 1;
    std::array<HereDocument, maxHereDocuments> m_here {};
    int m_hereCount = 0;
    // The here-document whose body is being read, -1 for none.
    int m_hereIndex = -1;
    int m_match = 0;
    bool m_mismatch = false;
    bool m_bodyLineStart = true;
    bool m_inComment = false;
    bool m_afterOperator = false;
    bool m_lost = false;

    // The line being read, and the characters its end stands for.
    const char *m_bytes = nullptr;
    qsizetype m_size = 0;
    qsizetype m_total = 0;
    std::array<char, 2> m_tail {};
    SourceLineEnd m_end = SourceLineEnd::lf;
    bool m_code = false;
    bool m_commentBytes = false;
};
