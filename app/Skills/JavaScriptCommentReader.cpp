#include "Skills/JavaScriptCommentReader.h"

#include <cstring>
#include <string_view>

struct JavaScriptCommentReader::Scan
{
    const unsigned char *p;
    qsizetype n;
    qsizetype i;
    bool live;
    bool comment;
    // The line ended on a backslash inside a string: the string goes on.
    bool continued;
};

namespace {

bool isAsciiWordByte(unsigned char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '$';
}

bool isDigit(unsigned char c)
{
    return c >= '0' && c <= '9';
}

// U+2028 and U+2029 end a line for JavaScript, though not for the scanner.
bool isSeparatorAt(const unsigned char *p, qsizetype n, qsizetype i)
{
    return i + 2 < n && p[i] == 0xE2 && p[i + 1] == 0x80 && (p[i + 2] == 0xA8 || p[i + 2] == 0xA9);
}

// Where the next line end inside a scanner line begins, or n.
qsizetype nextSeparator(const unsigned char *p, qsizetype n, qsizetype from)
{
    while (from < n) {
        const void *hit = std::memchr(p + from, 0xE2, static_cast<size_t>(n - from));
        if (!hit)
            return n;
        from = static_cast<const unsigned char *>(hit) - p;
        if (isSeparatorAt(p, n, from))
            return from;
        ++from;
    }
    return n;
}

enum class WordKind : std::uint8_t { identifier, value, head, keyword, contextual };

WordKind kindOf(std::string_view w)
{
    // Primary expressions: a slash after them divides.
    static constexpr std::string_view values[] = { "this", "super", "null", "true", "false" };
    // Heads whose parenthesis is followed by a statement.
    static constexpr std::string_view heads[] = { "if", "while", "for", "with" };
    // Reserved everywhere, never a name but after a dot: an expression (or
    // nothing valid) follows them.
    static constexpr std::string_view keywords[] = { "break", "case", "catch", "class", "const", "continue",
        "debugger", "default", "delete", "do", "else", "enum", "export", "extends", "finally", "function",
        "import", "in", "instanceof", "new", "return", "switch", "throw", "try", "typeof", "var", "void" };
    // Names in one place, keywords in another: the grammar decides.
    static constexpr std::string_view contextual[] = { "await", "yield", "let", "static", "implements",
        "interface", "package", "private", "protected", "public", "async", "of", "get", "set", "as", "from",
        "target", "meta", "accessor", "using", "source", "defer" };
    if (w.size() < 2 || w.size() > 10)
        return WordKind::identifier;
    for (auto v : values)
        if (v == w)
            return WordKind::value;
    for (auto v : heads)
        if (v == w)
            return WordKind::head;
    for (auto v : keywords)
        if (v == w)
            return WordKind::keyword;
    for (auto v : contextual)
        if (v == w)
            return WordKind::contextual;
    return WordKind::identifier;
}

} // namespace

LineReading JavaScriptCommentReader::read(QByteArrayView line, SourceLineEnd)
{
    if (m_mode == Mode::lost)
        return LineReading::lost;
    Scan s { reinterpret_cast<const unsigned char *>(line.data()), line.size(), 0,
        m_mode == Mode::singleQuoted || m_mode == Mode::doubleQuoted || m_mode == Mode::template_,
        m_mode == Mode::blockComment, false };

    if (m_firstLine) {
        m_firstLine = false;
        if (s.n >= 3 && s.p[0] == 0xEF && s.p[1] == 0xBB && s.p[2] == 0xBF)
            s.i = 3;
        // A byte order mark before it is stripped by a module and by a browser,
        // and makes the line an error in a CommonJS script: nothing runs there.
        if (s.n - s.i >= 2 && s.p[s.i] == '#' && s.p[s.i + 1] == '!') {
            s.comment = true;
            s.i = nextSeparator(s.p, s.n, s.i + 2);
        }
    }

    while (s.i < s.n) {
        switch (m_mode) {
        case Mode::code:
            if (!scanCode(s))
                m_mode = Mode::lost;
            break;
        case Mode::blockComment: {
            const qsizetype close = QByteArrayView(s.p + s.i, s.n - s.i).indexOf(QByteArrayView("*/", 2));
            if (close < 0) {
                s.i = s.n;
            } else {
                s.i += close + 2;
                m_mode = Mode::code;
            }
            break;
        }
        case Mode::singleQuoted:
        case Mode::doubleQuoted: {
            const unsigned char quote = m_mode == Mode::singleQuoted ? '\'' : '"';
            while (s.i < s.n) {
                const unsigned char c = s.p[s.i];
                if (c == quote) {
                    ++s.i;
                    m_mode = Mode::code;
                    m_before = Before::operand;
                    break;
                }
                if (c == '\\') {
                    if (s.i + 1 == s.n)
                        s.continued = true;
                    s.i += 2;
                } else {
                    ++s.i;
                }
            }
            break;
        }
        case Mode::template_:
            while (s.i < s.n) {
                const unsigned char c = s.p[s.i];
                if (c == '`') {
                    ++s.i;
                    m_mode = Mode::code;
                    m_before = Before::operand;
                    break;
                }
                if (c == '\\') {
                    s.i += 2;
                } else if (c == '$' && s.i + 1 < s.n && s.p[s.i + 1] == '{') {
                    s.i += 2;
                    if (!open(Opened::substitution)) {
                        m_mode = Mode::lost;
                        break;
                    }
                    m_mode = Mode::code;
                    m_before = Before::operator_;
                    break;
                } else {
                    ++s.i;
                }
            }
            break;
        case Mode::lost:
            return LineReading::lost;
        }
        if (m_mode == Mode::lost)
            return LineReading::lost;
    }

    // A string ends on its line unless a backslash continues it.
    if ((m_mode == Mode::singleQuoted || m_mode == Mode::doubleQuoted) && !s.continued) {
        m_mode = Mode::lost;
        return LineReading::lost;
    }
    // A comment inside a function's or a class's text comes back from
    // String(f), which the program may run: only one outside them lowers.
    if (s.live || !s.comment || m_depth > 0 || m_inFunctionText)
        return LineReading::live;
    return LineReading::comment;
}

// Reads code until the line ends or another mode begins; false when lost.
bool JavaScriptCommentReader::scanCode(Scan &s)
{
    while (s.i < s.n) {
        const unsigned char c = s.p[s.i];
        const unsigned char next = s.i + 1 < s.n ? s.p[s.i + 1] : 0;
        switch (c) {
        case ' ':
        case '\t':
        case '\v':
        case '\f':
            ++s.i;
            continue;
        case '/':
            if (next == '/') {
                s.comment = true;
                const qsizetype end = nextSeparator(s.p, s.n, s.i + 2);
                s.i = end < s.n ? end + 3 : s.n;
                continue;
            }
            if (next == '*') {
                s.comment = true;
                s.i += 2;
                m_mode = Mode::blockComment;
                return true;
            }
            s.live = true;
            if (m_before == Before::operand) {
                ++s.i;
                m_before = Before::operator_;
                continue;
            }
            if (m_before == Before::operator_ || m_before == Before::statementHead) {
                if (!scanRegularExpression(s))
                    return false;
                continue;
            }
            return false;
        case '\'':
        case '"':
            s.live = true;
            ++s.i;
            m_mode = c == '\'' ? Mode::singleQuoted : Mode::doubleQuoted;
            return true;
        case '`':
            s.live = true;
            ++s.i;
            m_mode = Mode::template_;
            return true;
        case '(': {
            s.live = true;
            ++s.i;
            const Opened kind = m_before == Before::statementHead ? Opened::headParen
                : m_before == Before::unsure                      ? Opened::unsureParen
                                                                  : Opened::plainParen;
            if (!open(kind))
                return false;
            m_before = Before::operator_;
            continue;
        }
        case '[':
            s.live = true;
            ++s.i;
            if (!open(Opened::bracket))
                return false;
            m_before = Before::operator_;
            continue;
        case '{':
            s.live = true;
            ++s.i;
            if (!open(Opened::brace))
                return false;
            m_before = Before::operator_;
            continue;
        case ')':
        case ']':
        case '}': {
            s.live = true;
            ++s.i;
            Opened kind;
            if (!close(kind))
                return false;
            if (c == ')') {
                if (kind == Opened::plainParen)
                    m_before = Before::operand;
                else if (kind == Opened::headParen)
                    m_before = Before::operator_;
                else if (kind == Opened::unsureParen)
                    m_before = Before::unsure;
                else
                    return false;
            } else if (c == ']') {
                if (kind != Opened::bracket)
                    return false;
                m_before = Before::operand;
            } else if (kind == Opened::brace) {
                // A block or an object, a function or a class: the grammar decides.
                m_before = Before::unsure;
                if (m_depth == 0)
                    m_inFunctionText = false;
            } else if (kind == Opened::substitution) {
                m_mode = Mode::template_;
                return true;
            } else {
                return false;
            }
            continue;
        }
        case '.':
            s.live = true;
            if (isDigit(next)) {
                scanNumber(s);
                continue;
            }
            if (next == '.' && s.i + 2 < s.n && s.p[s.i + 2] == '.') {
                s.i += 3;
                m_before = Before::operator_;
                continue;
            }
            ++s.i;
            m_before = Before::member;
            continue;
        case '?':
            s.live = true;
            if (next == '.' && !(s.i + 2 < s.n && isDigit(s.p[s.i + 2]))) {
                s.i += 2;
                m_before = Before::member;
                continue;
            }
            ++s.i;
            m_before = Before::operator_;
            continue;
        case '+':
        case '-':
            s.live = true;
            if (next == c) {
                // `-->` starts a comment at a line's start in a script and is code
                // in a module.
                if (c == '-' && s.i + 2 < s.n && s.p[s.i + 2] == '>')
                    return false;
                s.i += 2;
                m_before = Before::unsure;
                continue;
            }
            ++s.i;
            m_before = Before::operator_;
            continue;
        case '<':
            s.live = true;
            // `<!--` starts a comment in a script and is code in a module.
            if (s.n - s.i >= 4 && next == '!' && s.p[s.i + 2] == '-' && s.p[s.i + 3] == '-')
                return false;
            ++s.i;
            m_before = Before::operator_;
            continue;
        case '=':
            s.live = true;
            if (next == '>') {
                s.i += 2;
                m_inFunctionText = m_inFunctionText || m_depth == 0;
                m_before = Before::operator_;
                continue;
            }
            ++s.i;
            m_before = Before::operator_;
            continue;
        case ';':
            s.live = true;
            ++s.i;
            if (m_depth == 0)
                m_inFunctionText = false;
            m_before = Before::operator_;
            continue;
        case ',':
        case ':':
        case '!':
        case '~':
        case '*':
        case '%':
        case '&':
        case '|':
        case '^':
        case '>':
            s.live = true;
            ++s.i;
            m_before = Before::operator_;
            continue;
        case '#':
            s.live = true;
            // A private name; a `#!` line is a comment only at the file's start.
            if (next < 0x80 && (!isAsciiWordByte(next) || isDigit(next)))
                return false;
            ++s.i;
            m_before = Before::member;
            scanWord(s);
            continue;
        default:
            if (c >= 0x80 && isSeparatorAt(s.p, s.n, s.i)) {
                s.i += 3;
                continue;
            }
            if (isDigit(c)) {
                s.live = true;
                scanNumber(s);
                continue;
            }
            if (isAsciiWordByte(c) || c >= 0x80) {
                s.live = true;
                scanWord(s);
                continue;
            }
            return false;
        }
    }
    return true;
}

// An identifier, keyword or private name (after `#`, read as after a dot).
void JavaScriptCommentReader::scanWord(Scan &s)
{
    const qsizetype start = s.i;
    bool ascii = true;
    while (s.i < s.n) {
        const unsigned char c = s.p[s.i];
        if (isAsciiWordByte(c)) {
            ++s.i;
        } else if (c >= 0x80 && !isSeparatorAt(s.p, s.n, s.i)) {
            // A letter of a name or a space: which one decides the next token.
            ascii = false;
            ++s.i;
        } else {
            break;
        }
    }
    if (!ascii) {
        m_before = Before::unsure;
        return;
    }
    if (m_before == Before::member) {
        m_before = Before::operand;
        return;
    }
    const std::string_view word(reinterpret_cast<const char *>(s.p + start), size_t(s.i - start));
    if (m_depth == 0 && (word == "function" || word == "class"))
        m_inFunctionText = true;
    switch (kindOf(word)) {
    case WordKind::identifier:
    case WordKind::value:
        m_before = Before::operand;
        break;
    case WordKind::head:
        m_before = Before::statementHead;
        break;
    case WordKind::keyword:
        m_before = Before::operator_;
        break;
    case WordKind::contextual:
        m_before = Before::unsure;
        break;
    }
}

// A numeric literal, exactly as far as the grammar takes it: what follows
// (`.name`, a word) is another token.
void JavaScriptCommentReader::scanNumber(Scan &s)
{
    const unsigned char *p = s.p;
    const qsizetype n = s.n;
    qsizetype i = s.i;
    const auto digits = [&] {
        while (i < n && (isDigit(p[i]) || p[i] == '_'))
            ++i;
    };
    const unsigned char radix = i + 1 < n ? p[i + 1] | 0x20 : 0;
    if (p[i] == '0' && (radix == 'x' || radix == 'o' || radix == 'b')) {
        i += 2;
        while (i < n && (isDigit(p[i]) || ((p[i] | 0x20) >= 'a' && (p[i] | 0x20) <= 'f') || p[i] == '_'))
            ++i;
    } else {
        digits();
        if (i < n && p[i] == '.') {
            ++i;
            digits();
        }
        if (i < n && (p[i] | 0x20) == 'e') {
            qsizetype j = i + 1;
            if (j < n && (p[j] == '+' || p[j] == '-'))
                ++j;
            if (j < n && isDigit(p[j])) {
                i = j;
                digits();
            }
        }
    }
    if (i < n && p[i] == 'n')
        ++i;
    s.i = i;
    m_before = Before::operand;
}

// A regular expression literal from its opening slash through its flags.
bool JavaScriptCommentReader::scanRegularExpression(Scan &s)
{
    qsizetype i = s.i + 1;
    bool inClass = false;
    for (;;) {
        if (i >= s.n || isSeparatorAt(s.p, s.n, i))
            return false;
        const unsigned char c = s.p[i];
        if (c == '\\') {
            if (i + 1 >= s.n || isSeparatorAt(s.p, s.n, i + 1))
                return false;
            i += 2;
            continue;
        }
        if (inClass) {
            if (c == ']')
                inClass = false;
        } else if (c == '[') {
            inClass = true;
        } else if (c == '/') {
            break;
        }
        ++i;
    }
    ++i;
    while (i < s.n && isAsciiWordByte(s.p[i]))
        ++i;
    if (i < s.n && s.p[i] >= 0x80 && !isSeparatorAt(s.p, s.n, i))
        return false;
    s.i = i;
    m_before = Before::operand;
    return true;
}

bool JavaScriptCommentReader::open(Opened kind)
{
    if (m_depth == m_opened.size())
        return false;
    m_opened[m_depth++] = kind;
    return true;
}

bool JavaScriptCommentReader::close(Opened &kind)
{
    if (m_depth == 0)
        return false;
    kind = m_opened[--m_depth];
    return true;
}
