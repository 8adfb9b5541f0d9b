#pragma once

#include "Skills/CommentReader.h"

#include <array>
#include <cstdint>

// Comment lines of JavaScript, as node reads a file (as a CommonJS script and
// as an ES module) and as a browser reads a script.
//
// Followed exactly: `//` and `/* */` comments, a `#!` line at the very start
// (after a byte order mark too), the line ends LF, CR, CR LF, U+2028 and
// U+2029 (a `//` comment ends at the last two, inside a scanner line), '' and
// "" strings with their escapes and continued lines, template literals across
// lines with `${}` nested up to a fixed depth, and regular expressions told
// from division by the token before the slash: after a name, a literal, `]`
// or the `)` of a call or group it divides; after an operator, a keyword or
// the `)` of an if, while, for or with head it starts a regular expression.
//
// A comment inside a function's or class's text (within any bracket, or
// between `function`, `class` or `=>` and the `;` or `}` that ends it at the
// top level) is live: String(f) gives the program that text, comments and all.
//
// Lost for the rest of the file: a slash after `}`, `++`, `--`, a contextual
// keyword (await, yield, let, of, async, get, set, static, ...), a word with a
// character beyond ASCII, or a `)` whose `(` followed one of those; any `<!--`
// or `-->` outside comments and strings (an HTML-like comment in a script,
// code in a module); a backslash or `@` in code; control characters; a string
// or regular expression left open at a line's end; brackets that do not
// match; nesting deeper than the limit.
class JavaScriptCommentReader final : public CommentReader
{
public:
    LineReading read(QByteArrayView line, SourceLineEnd end) override;
    CommentLanguage languageOfLastLine() const override { return CommentLanguage::javascript; }

private:
    enum class Mode : std::uint8_t { code, blockComment, singleQuoted, doubleQuoted, template_, lost };

    // What the last token says about a following slash.
    enum class Before : std::uint8_t {
        operand, // an identifier, literal or `]`: the slash divides
        operator_, // a punctuator, keyword or the start: a regular expression
        statementHead, // if, while, for, with: a regular expression, and its `(` closes a statement head
        member, // `.` or `?.`: a property name follows, never a slash
        unsure, // the grammar decides: a slash makes the reader lost
    };

    enum class Opened : std::uint8_t { plainParen, headParen, unsureParen, bracket, brace, substitution };

    struct Scan;

    bool scanCode(Scan &s);
    bool scanRegularExpression(Scan &s);
    void scanWord(Scan &s);
    void scanNumber(Scan &s);
    bool open(Opened kind);
    bool close(Opened &kind);

    Mode m_mode = Mode::code;
    Before m_before = Before::operator_;
    bool m_firstLine = true;
    std::uint16_t m_depth = 0;
    // At the top level, after `function`, `class` or `=>` and before the end
    // of what it began.
    bool m_inFunctionText = false;
    std::array<Opened, 256> m_opened {};
};
