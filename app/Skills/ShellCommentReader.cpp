#include "Skills/ShellCommentReader.h"

#include <array>
#include <cstring>
#include <initializer_list>

namespace {

bool isBlank(int c)
{
    return c == ' ' || c == '\t';
}

bool isDigit(int c)
{
    return c >= '0' && c <= '9';
}

bool isNameStart(int c)
{
    return c == '_' || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool isNameChar(int c)
{
    return isNameStart(c) || isDigit(c);
}

bool isName(std::string_view s)
{
    if (s.empty() || !isNameStart(s.front()))
        return false;
    for (char c : s)
        if (!isNameChar(c))
            return false;
    return true;
}

bool oneOf(int c, const char *set)
{
    return c > 0 && std::strchr(set, c) != nullptr;
}

bool isAnyOf(std::string_view s, std::initializer_list<std::string_view> names)
{
    for (std::string_view name : names)
        if (s == name)
            return true;
    return false;
}

// Variables that change how bash reads what follows: POSIX mode (aliases
// expanded), aliases defined without the alias command, older parsers.
bool namesReadingVariable(std::string_view s)
{
    return s.find("POSIXLY_CORRECT") != std::string_view::npos
        || s.find("BASH_ALIASES") != std::string_view::npos
        || s.find("BASH_COMPAT") != std::string_view::npos;
}

// Options of set that leave the reading of the script as it is.
bool plainSetLetter(char c)
{
    return oneOf(c, "abBCeEfhkmnpPtTuvx");
}

bool plainSetName(std::string_view s)
{
    return isAnyOf(s,
        { "allexport", "braceexpand", "errexit", "errtrace", "functrace", "hashall", "keyword", "monitor",
            "noclobber", "noexec", "noglob", "nolog", "notify", "nounset", "onecmd", "physical", "pipefail",
            "privileged", "verbose", "xtrace" });
}

// Characters of the word in ${name<op>word} that both shells take as they are.
bool plainParameterWordChar(int c)
{
    return isNameChar(c) || oneOf(c, "./:+=%#*?~@,^!-[]");
}

bool plainArithmeticChar(int c)
{
    return isNameChar(c) || oneOf(c, " \t+*/%<>=!&|^~?:,-");
}

// Bytes that are only part of a word wherever they stand in one: no quote,
// expansion, glob, brace, operator, blank, "=", "+" or "#".
constexpr std::array<bool, 256> plainWordBytes = [] {
    std::array<bool, 256> table {};
    for (int c = 0; c < 256; ++c)
        table[static_cast<size_t>(c)] = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')
            || (c >= '0' && c <= '9') || c == '_' || c == '-' || c == '.' || c == '/' || c == ':' || c == ','
            || c == '@' || c == '%' || c == '^' || c == '~' || c >= 0x80;
    return table;
}();

bool isPlainWordByte(char c)
{
    return plainWordBytes[static_cast<unsigned char>(c)];
}

bool plainBackquoteChar(int c)
{
    return isNameChar(c) || oneOf(c, " \t./=:,+@%-|");
}

} // namespace

void ShellCommentReader::Word::add(char c, bool isQuoted)
{
    if (!active)
        active = true;
    if (start == 0) {
        start = 1;
        first = c;
    }
    if (length < wordPrefix)
        text[length++] = c;
    else
        overflow = true;
    if (c == '/')
        slash = true;
    if (isQuoted) {
        quoted = true;
        if (!equalsSeen)
            name = 2;
    } else {
        if (c == '=' && !equalsSeen) {
            equalsSeen = true;
            expandedBeforeEquals = expanded;
            assignment = (name == 0 || name == 1) && length > 1 && !quoted && !expanded;
        } else if (!equalsSeen) {
            if (name == 0 && !(isNameChar(c) && !(length == 1 && isDigit(c))))
                name = (c == '+' && length > 1) ? 1 : 2;
            else if (name == 1)
                name = 2;
        }
        // A glob: "*", "?", or "[" with a "]" after it.
        if (c == '*' || c == '?' || (c == ']' && bracket))
            expanded = true;
        if (c == '[')
            bracket = true;
        if (c == '{' || c == '}')
            brace = true;
    }
    last = c;
}

void ShellCommentReader::Word::addRun(const char *p, qsizetype n, bool isQuoted)
{
    if (n <= 0)
        return;
    active = true;
    if (start == 0) {
        start = 1;
        first = p[0];
        if (!isQuoted && isDigit(p[0]) && !equalsSeen)
            name = 2;
    }
    const qsizetype room = wordPrefix - length;
    const qsizetype kept = n < room ? n : room;
    std::memcpy(text.data() + length, p, static_cast<size_t>(kept));
    length = static_cast<std::uint8_t>(length + kept);
    if (n > kept)
        overflow = true;
    if (std::memchr(p, '/', static_cast<size_t>(n)))
        slash = true;
    if (isQuoted) {
        quoted = true;
        if (!equalsSeen)
            name = 2;
    } else if (!equalsSeen && name != 2) {
        if (name == 1)
            name = 2;
        for (qsizetype k = 0; k < n && name == 0; ++k)
            if (!isNameChar(p[k]))
                name = 2;
    }
    last = p[n - 1];
}

void ShellCommentReader::Word::addExpansion()
{
    active = true;
    if (start == 0)
        start = 2;
    expanded = true;
    if (!equalsSeen)
        name = 2;
    last = '$';
}

void ShellCommentReader::Word::beginQuote()
{
    active = true;
    quoted = true;
    if (!equalsSeen)
        name = 2;
}

int ShellCommentReader::at(qsizetype i) const
{
    if (i < m_size)
        return static_cast<unsigned char>(m_bytes[i]);
    i -= m_size;
    const qsizetype tail = m_total - m_size;
    return i < tail ? m_tail[static_cast<size_t>(i)] : -1;
}

void ShellCommentReader::markCode(qsizetype i)
{
    if (i < m_size)
        m_code = true;
}

LineReading ShellCommentReader::read(QByteArrayView line, SourceLineEnd end)
{
    if (m_lost)
        return LineReading::lost;
    // Both shells drop zero bytes before reading, which could join what the
    // scanner sees apart.
    if (line.contains('\0')) {
        m_lost = true;
        return LineReading::lost;
    }
    m_bytes = line.data();
    m_size = line.size();
    m_end = end;
    switch (end) {
    case SourceLineEnd::lf:
        m_tail = { '\n', 0 };
        m_total = m_size + 1;
        break;
    case SourceLineEnd::crLf:
        m_tail = { '\r', '\n' };
        m_total = m_size + 2;
        break;
    case SourceLineEnd::loneCr:
        m_tail = { '\r', 0 };
        m_total = m_size + 1;
        break;
    }
    m_code = false;
    const bool startedInComment = m_inComment;
    m_commentBytes = false;

    qsizetype i = 0;
    while (i < m_total && !m_lost)
        i = step(i);
    if (!m_lost && m_code && line.contains('_')
        && namesReadingVariable(std::string_view(line.data(), static_cast<size_t>(line.size()))))
        m_lost = true;

    if (m_lost)
        return LineReading::lost;
    if (m_commentBytes && !m_code)
        return LineReading::comment;
    if (line.isEmpty() && startedInComment)
        return LineReading::comment;
    return LineReading::live;
}

qsizetype ShellCommentReader::step(qsizetype i)
{
    if (m_inComment)
        return comment(i);
    if (m_hereIndex >= 0)
        return hereBody(i);
    switch (top().kind) {
    case Kind::command:
    case Kind::substitution:
        return command(i);
    case Kind::doubleQuote:
        return doubleQuote(i);
    case Kind::singleQuote:
        return singleQuote(i, false);
    case Kind::dollarQuote:
        return singleQuote(i, true);
    }
    return m_total;
}

qsizetype ShellCommentReader::comment(qsizetype i)
{
    // A comment runs to the newline; a CR before it, lone or not, is part of it.
    if (i < m_size) {
        m_commentBytes = true;
        i = m_size;
    }
    if (at(i) == '\r')
        ++i;
    if (at(i) == '\n')
        m_inComment = false;
    return i;
}

qsizetype ShellCommentReader::command(qsizetype i)
{
    Frame &frame = top();
    const int c = at(i);
    if (isBlank(c)) {
        endWord(frame, c);
        m_afterOperator = false;
        ++i;
        while (i < m_size && isBlank(m_bytes[i]))
            ++i;
        return i;
    }
    if (c == '\n') {
        endWord(frame, c);
        newline(frame);
        m_afterOperator = false;
        return i + 1;
    }
    if (c == '#' && !frame.word.active) {
        if (frame.kind == Kind::substitution) {
            lose();
            return i;
        }
        m_inComment = true;
        return i;
    }
    markCode(i);
    switch (c) {
    case ';':
    case '&':
    case '|':
    case '(':
    case ')':
    case '<':
    case '>':
        return operatorAt(i);
    case '\'':
        frame.word.beginQuote();
        m_afterOperator = false;
        push(Kind::singleQuote);
        return i + 1;
    case '"':
        frame.word.beginQuote();
        m_afterOperator = false;
        push(Kind::doubleQuote);
        return i + 1;
    case '\\':
        return escape(i, &frame.word, true);
    case '$':
        m_afterOperator = false;
        return dollar(i, &frame.word, Place::command);
    case '`':
        m_afterOperator = false;
        frame.word.addExpansion();
        return backquote(i);
    default:
        m_afterOperator = false;
        if (i < m_size && isPlainWordByte(m_bytes[i])) {
            qsizetype j = i + 1;
            while (j < m_size && isPlainWordByte(m_bytes[j]))
                ++j;
            frame.word.addRun(m_bytes + i, j - i, false);
            return j;
        }
        frame.word.add(static_cast<char>(c), false);
        return i + 1;
    }
}

qsizetype ShellCommentReader::escape(qsizetype i, Word *word, bool afterOperatorMatters)
{
    markCode(i);
    if (i + 1 < m_size) {
        if (word)
            word->add(m_bytes[i + 1], true);
        if (afterOperatorMatters)
            m_afterOperator = false;
        return i + 2;
    }
    if (m_end == SourceLineEnd::lf) {
        // Backslash-newline is removed before anything else is read. After an
        // operator character it could join two into one ("<" "<"): not followed.
        if (afterOperatorMatters && m_afterOperator)
            lose();
        return i + 2;
    }
    // A backslash before CR quotes the CR, an ordinary character.
    if (word)
        word->add('\r', true);
    if (afterOperatorMatters)
        m_afterOperator = false;
    return i + 2;
}

qsizetype ShellCommentReader::singleQuote(qsizetype i, bool dollar)
{
    Word &word = m_frames[top().owner].word;
    if (i < m_size) {
        markCode(i);
        const char *from = m_bytes + i;
        const auto *quote
            = static_cast<const char *>(std::memchr(from, '\'', static_cast<size_t>(m_size - i)));
        const qsizetype stop = quote ? quote - m_bytes : m_size;
        // bash reads escapes in $'...', dash reads '...' after a "$".
        if (dollar && std::memchr(from, '\\', static_cast<size_t>(stop - i))) {
            lose();
            return i;
        }
        word.addRun(from, stop - i, true);
        if (quote) {
            --m_depth;
            return stop + 1;
        }
        i = stop;
    }
    for (; i < m_total; ++i) {
        const int c = at(i);
        if (c == '\n' && hereDocumentWaits()) {
            lose();
            return i;
        }
        word.add(static_cast<char>(c), true);
    }
    return i;
}

qsizetype ShellCommentReader::doubleQuote(qsizetype i)
{
    Word &word = m_frames[top().owner].word;
    markCode(i);
    while (i < m_total) {
        if (i < m_size) {
            qsizetype j = i;
            while (j < m_size && !oneOf(m_bytes[j], "\"\\$`"))
                ++j;
            word.addRun(m_bytes + i, j - i, true);
            i = j;
            if (i >= m_total)
                break;
        }
        const int c = at(i);
        switch (c) {
        case '"':
            --m_depth;
            return i + 1;
        case '\\':
            i = escape(i, &word, false);
            continue;
        case '$':
            return dollar(i, &word, Place::doubleQuote);
        case '`':
            word.addExpansion();
            return backquote(i);
        case '\n':
            if (hereDocumentWaits()) {
                lose();
                return i;
            }
            break;
        default:
            break;
        }
        word.add(static_cast<char>(c), true);
        ++i;
    }
    return i;
}

qsizetype ShellCommentReader::dollar(qsizetype i, Word *word, Place place)
{
    markCode(i);
    if (word)
        word->addExpansion();
    const int next = at(i + 1);
    if (next == '(') {
        if (at(i + 2) == '(')
            return arithmetic(i + 3);
        // dash parses a substitution in a here-document body while reading
        // the body, bash only when it expands it.
        if (place == Place::hereBody) {
            lose();
            return i;
        }
        if (!push(Kind::substitution))
            return i;
        // "$(" then a joined line starting with "(" is "$((".
        m_afterOperator = true;
        return i + 2;
    }
    if (next == '{')
        return parameter(i + 2);
    if (next == '\'' && place == Place::command) {
        push(Kind::dollarQuote);
        return i + 2;
    }
    if (next == '"' && place == Place::command) {
        push(Kind::doubleQuote);
        return i + 2;
    }
    if (next == '[' || next == '\\') {
        lose();
        return i;
    }
    if (isNameStart(next)) {
        qsizetype j = i + 2;
        while (isNameChar(at(j)))
            ++j;
        markCode(j - 1);
        return j;
    }
    if (isDigit(next) || oneOf(next, "@*#?-$!"))
        return i + 2;
    return i + 1;
}

qsizetype ShellCommentReader::parameter(qsizetype i)
{
    // ${#}, ${#name}, ${name}, ${name<op>word} with a POSIX operator, all on
    // this line and without quotes, blanks or nested expansions.
    markCode(i);
    qsizetype close = i;
    while (close < m_size && m_bytes[close] != '}')
        ++close;
    if (close >= m_size) {
        lose();
        return i;
    }
    const std::string_view s(m_bytes + i, static_cast<size_t>(close - i));
    size_t k = 0;
    bool length = false;
    if (!s.empty() && s[0] == '#') {
        if (s.size() == 1)
            return close + 1;
        length = true;
        k = 1;
    }
    if (k < s.size() && isNameStart(s[k])) {
        while (k < s.size() && isNameChar(s[k]))
            ++k;
    } else if (k < s.size() && isDigit(s[k])) {
        while (k < s.size() && isDigit(s[k]))
            ++k;
    } else if (k < s.size() && oneOf(s[k], "@*#?-!")) {
        ++k;
    } else {
        lose();
        return i;
    }
    if (k == s.size())
        return close + 1;
    if (length) {
        lose();
        return i;
    }
    if (s[k] == ':') {
        if (k + 1 >= s.size() || !oneOf(s[k + 1], "-=?+")) {
            lose();
            return i;
        }
        k += 2;
    } else if (oneOf(s[k], "-=?+")) {
        k += 1;
    } else if (s[k] == '%' || s[k] == '#') {
        const char op = s[k];
        k += (k + 1 < s.size() && s[k + 1] == op) ? 2 : 1;
    } else {
        lose();
        return i;
    }
    for (; k < s.size(); ++k)
        if (!plainParameterWordChar(s[k])) {
            lose();
            return i;
        }
    return close + 1;
}

qsizetype ShellCommentReader::arithmetic(qsizetype i)
{
    markCode(i);
    int depth = 0;
    for (qsizetype j = i; j < m_size; ++j) {
        const int c = at(j);
        if (c == '(') {
            ++depth;
        } else if (c == ')') {
            if (depth > 0) {
                --depth;
                continue;
            }
            if (at(j + 1) == ')' && j + 1 < m_size)
                return j + 2;
            break;
        } else if (c == '$') {
            if (!isNameStart(at(j + 1)) && !isDigit(at(j + 1)))
                break;
        } else if (!plainArithmeticChar(c)) {
            break;
        }
    }
    lose();
    return i;
}

qsizetype ShellCommentReader::backquote(qsizetype i)
{
    for (qsizetype j = i + 1; j < m_size; ++j) {
        const int c = at(j);
        if (c == '`')
            return j + 1;
        if (!plainBackquoteChar(c))
            break;
    }
    lose();
    return i;
}

bool ShellCommentReader::push(Kind kind)
{
    if (m_depth >= maxFrames) {
        lose();
        return false;
    }
    const int owner = m_depth - 1;
    Frame &frame = m_frames[m_depth++];
    frame = Frame {};
    frame.kind = kind;
    // A quote belongs to the word of the command or substitution it is in.
    frame.owner = static_cast<std::uint8_t>(
        m_frames[owner].kind == Kind::command || m_frames[owner].kind == Kind::substitution
            ? owner
            : m_frames[owner].owner);
    return true;
}

qsizetype ShellCommentReader::operatorAt(qsizetype i)
{
    Frame &frame = top();
    const int c = at(i);
    const int c1 = at(i + 1);
    const int c2 = at(i + 2);
    m_afterOperator = true;
    switch (c) {
    case ';':
        endWord(frame, c);
        if (c1 == ';' || c1 == '&') {
            if (frame.caseDepth == 0 || frame.expect == Expect::casePattern) {
                lose();
                return i;
            }
            frame.expect = Expect::casePattern;
            frame.commandPosition = false;
            frame.redirect = Redirect::none;
            return i + ((c1 == ';' && c2 == '&') ? 3 : 2);
        }
        separator(frame);
        return i + 1;
    case '&':
        endWord(frame, c);
        separator(frame);
        if (c1 == '&')
            return i + 2;
        if (c1 == '>') {
            frame.redirect = Redirect::file;
            return i + (c2 == '>' ? 3 : 2);
        }
        return i + 1;
    case '|':
        endWord(frame, c);
        if (frame.expect == Expect::casePattern) {
            if (c1 == '|' || c1 == '&')
                lose();
            return i + 1;
        }
        separator(frame);
        return i + ((c1 == '|' || c1 == '&') ? 2 : 1);
    case '(':
        // a=( ... ) and extended globs like @( ... ) are bash's alone.
        if (frame.word.active && oneOf(frame.word.last, "@*+?!=")) {
            lose();
            return i;
        }
        endWord(frame, c);
        if (c1 == '(') {
            lose();
            return i;
        }
        if (frame.expect == Expect::casePattern)
            return i + 1;
        if (frame.kind == Kind::substitution) {
            if (frame.parens == 255) {
                lose();
                return i;
            }
            ++frame.parens;
        }
        separator(frame);
        return i + 1;
    case ')':
        endWord(frame, c);
        if (frame.kind == Kind::substitution) {
            if (frame.parens == 0) {
                --m_depth;
                m_afterOperator = false;
                return i + 1;
            }
            --frame.parens;
        }
        if (frame.expect == Expect::casePattern) {
            frame.expect = Expect::none;
            frame.commandPosition = true;
            frame.redirect = Redirect::none;
            return i + 1;
        }
        separator(frame);
        return i + 1;
    case '<':
        endWord(frame, c);
        if (c1 == '(') {
            lose();
            return i;
        }
        if (c1 == '<') {
            if (c2 == '<') {
                frame.redirect = Redirect::file;
                return i + 3;
            }
            if (frame.kind != Kind::command || m_depth != 1) {
                lose();
                return i;
            }
            const bool strip = c2 == '-';
            return hereWord(i + (strip ? 3 : 2), strip);
        }
        if (c1 == '&') {
            frame.redirect = Redirect::duplicate;
            return i + 2;
        }
        frame.redirect = Redirect::file;
        return i + (c1 == '>' ? 2 : 1);
    case '>':
        endWord(frame, c);
        if (c1 == '(') {
            lose();
            return i;
        }
        if (c1 == '&') {
            frame.redirect = Redirect::duplicate;
            return i + 2;
        }
        frame.redirect = Redirect::file;
        return i + ((c1 == '>' || c1 == '|') ? 2 : 1);
    default:
        return i + 1;
    }
}

qsizetype ShellCommentReader::hereWord(qsizetype i, bool stripTabs)
{
    if (m_hereCount >= maxHereDocuments) {
        lose();
        return i;
    }
    HereDocument &here = m_here[m_hereCount];
    here = HereDocument {};
    here.stripTabs = stripTabs;
    while (i < m_size && isBlank(m_bytes[i]))
        ++i;
    // After "<<" a "#" starts a comment, and the command fails.
    if (at(i) == '#') {
        lose();
        return i;
    }
    const auto append = [&](int c) {
        if (here.length >= maxDelimiter) {
            lose();
            return;
        }
        here.delimiter[here.length++] = static_cast<char>(c);
    };
    for (;;) {
        markCode(i);
        const int c = at(i);
        if (c < 0) {
            // The word runs on past a lone CR.
            lose();
            return i;
        }
        if (isBlank(c) || c == '\n' || oneOf(c, ";&|()<>"))
            break;
        if (c == '\'') {
            here.quoted = true;
            qsizetype j = i + 1;
            while (j < m_size && m_bytes[j] != '\'')
                append(m_bytes[j++]);
            if (j >= m_size) {
                lose();
                return i;
            }
            i = j + 1;
        } else if (c == '"') {
            here.quoted = true;
            qsizetype j = i + 1;
            while (j < m_size && m_bytes[j] != '"') {
                if (oneOf(m_bytes[j], "\\$`")) {
                    lose();
                    return i;
                }
                append(m_bytes[j++]);
            }
            if (j >= m_size) {
                lose();
                return i;
            }
            i = j + 1;
        } else if (c == '\\') {
            here.quoted = true;
            if (i + 1 >= m_size) {
                lose();
                return i;
            }
            append(m_bytes[i + 1]);
            i += 2;
        } else if (c == '$' || c == '`') {
            lose();
            return i;
        } else {
            append(c);
            ++i;
        }
        if (m_lost)
            return i;
    }
    if (here.length == 0 && !here.quoted) {
        lose();
        return i;
    }
    ++m_hereCount;
    m_afterOperator = false;
    return i;
}

qsizetype ShellCommentReader::hereBody(qsizetype i)
{
    while (i < m_total) {
        const HereDocument &here = m_here[m_hereIndex];
        const int c = at(i);
        if (c == '\n') {
            const bool ends = !m_mismatch && m_match == here.length;
            m_match = 0;
            m_mismatch = false;
            m_bodyLineStart = true;
            ++i;
            if (ends && ++m_hereIndex == m_hereCount) {
                m_hereIndex = -1;
                m_hereCount = 0;
                return i;
            }
            continue;
        }
        markCode(i);
        if (m_bodyLineStart && here.stripTabs && c == '\t') {
            ++i;
            continue;
        }
        m_bodyLineStart = false;
        if (!m_mismatch) {
            if (m_match < here.length && here.delimiter[static_cast<size_t>(m_match)] == static_cast<char>(c))
                ++m_match;
            else
                m_mismatch = true;
        }
        if (!here.quoted) {
            if (c == '\\') {
                m_mismatch = true;
                if (i + 1 >= m_size && m_end == SourceLineEnd::lf) {
                    // dash checks for the delimiter only after a real newline.
                    lose();
                    return i;
                }
                i += 2;
                continue;
            }
            if (c == '$' || c == '`') {
                m_mismatch = true;
                i = c == '$' ? dollar(i, nullptr, Place::hereBody) : backquote(i);
                if (m_lost)
                    return i;
                continue;
            }
        }
        ++i;
    }
    return i;
}

void ShellCommentReader::separator(Frame &frame)
{
    if (frame.expect == Expect::caseSubject || frame.expect == Expect::caseIn
        || frame.expect == Expect::casePattern)
        lose();
    frame.expect = Expect::none;
    frame.commandPosition = true;
    frame.redirect = Redirect::none;
}

void ShellCommentReader::newline(Frame &frame)
{
    if (frame.expect == Expect::caseSubject || frame.expect == Expect::caseIn)
        lose();
    if (frame.expect != Expect::casePattern)
        frame.expect = Expect::none;
    frame.commandPosition = true;
    frame.redirect = Redirect::none;
    if (m_hereCount > 0 && m_hereIndex < 0) {
        if (m_depth != 1) {
            lose();
            return;
        }
        m_hereIndex = 0;
        m_match = 0;
        m_mismatch = false;
        m_bodyLineStart = true;
    }
}

void ShellCommentReader::endWord(Frame &frame, int terminator)
{
    if (!frame.word.active)
        return;
    Word word = frame.word;
    frame.word = Word {};

    // 2> and {fd}> name a descriptor, not a command or an argument.
    if ((terminator == '<' || terminator == '>') && !word.quoted && !word.expanded && !word.overflow) {
        const std::string_view v = word.value();
        bool digits = !v.empty();
        for (char c : v)
            digits = digits && isDigit(c);
        if (digits
            || (v.size() > 2 && v.front() == '{' && v.back() == '}' && isName(v.substr(1, v.size() - 2))))
            return;
    }
    // Brace expansion makes {ali,}as into alias.
    if (word.brace && !(word.length == 1 && !word.quoted))
        word.expanded = true;
    if (!word.quoted && word.length >= 2 && word.text[0] == '[' && word.text[1] == '[') {
        lose();
        return;
    }
    if (namesReadingVariable(word.value())) {
        lose();
        return;
    }
    if (frame.redirect != Redirect::none) {
        // A descriptor above 9 may be bash's own hold on the script: moving its
        // offset moves where bash reads on.
        if (frame.redirect == Redirect::duplicate
            && !(word.known() && word.length == 1 && (isDigit(word.text[0]) || word.text[0] == '-')))
            lose();
        frame.redirect = Redirect::none;
        return;
    }
    commandWord(frame, word);
}

void ShellCommentReader::commandWord(Frame &frame, const Word &word)
{
    const std::string_view v = word.value();
    const bool startsUnknown = word.start == 2;
    const bool optionLike = word.start == 1 && (word.first == '-' || word.first == '+');
    switch (frame.expect) {
    case Expect::none:
        break;
    case Expect::timeOption:
        frame.expect = Expect::none;
        if (word.isPlain("-p"))
            return;
        break;
    case Expect::caseSubject:
        frame.expect = Expect::caseIn;
        return;
    case Expect::caseIn:
        if (!word.isPlain("in"))
            lose();
        frame.expect = Expect::casePattern;
        return;
    case Expect::casePattern:
        if (word.isPlain("esac")) {
            --frame.caseDepth;
            frame.expect = Expect::none;
            frame.commandPosition = true;
        }
        return;
    case Expect::functionName:
        frame.expect = Expect::none;
        frame.commandPosition = true;
        return;
    case Expect::setOptions:
        if (!word.known() || (optionLike && word.overflow)) {
            if (startsUnknown || optionLike)
                lose();
            frame.expect = Expect::none;
            return;
        }
        if (v == "--" || v == "-" || !optionLike) {
            frame.expect = Expect::none;
            return;
        }
        for (size_t k = 1; k < v.size(); ++k) {
            if (v[k] == 'o' && k + 1 == v.size()) {
                frame.expect = Expect::setOptionName;
                return;
            }
            if (!plainSetLetter(v[k])) {
                lose();
                return;
            }
        }
        return;
    case Expect::setOptionName:
        if (!word.known() || !plainSetName(v))
            lose();
        frame.expect = Expect::setOptions;
        return;
    case Expect::commandOption:
        if (!word.is("-v") && !word.is("-V"))
            lose();
        frame.expect = Expect::none;
        return;
    case Expect::trapAction:
        if (word.is("--"))
            return;
        frame.expect
            = (word.is("-p") || word.is("-l") || word.is("-")) ? Expect::none : Expect::trapConditions;
        return;
    case Expect::trapConditions:
        // Only a trap run as the shell exits, when nothing is read any more.
        if (!word.is("EXIT") && !word.is("0"))
            lose();
        return;
    case Expect::readOptions:
        if (!word.known() || (optionLike && word.overflow)) {
            lose();
            return;
        }
        if (v == "--") {
            frame.expect = Expect::readNames;
            return;
        }
        if (optionLike && v.size() > 1) {
            for (size_t k = 1; k < v.size(); ++k) {
                if (v[k] == 'u') {
                    lose();
                    return;
                }
                if (oneOf(v[k], "adinNpt")) {
                    if (k + 1 == v.size())
                        frame.expect = v[k] == 'a' ? Expect::readArrayName : Expect::readOptionValue;
                    else if (v[k] == 'a' && !isName(v.substr(k + 1)))
                        lose();
                    return;
                }
            }
            return;
        }
        frame.expect = Expect::readNames;
        return;
    case Expect::readOptionValue:
        frame.expect = Expect::readOptions;
        return;
    case Expect::readArrayName:
    case Expect::readNames:
        if (!word.known())
            lose();
        if (frame.expect == Expect::readArrayName)
            frame.expect = Expect::readOptions;
        return;
    case Expect::printfFirst:
        frame.expect = Expect::none;
        if (!word.known()) {
            if (startsUnknown || optionLike)
                lose();
            return;
        }
        if (v == "-v")
            frame.expect = Expect::printfName;
        return;
    case Expect::printfName:
        if (!word.known())
            lose();
        frame.expect = Expect::none;
        return;
    case Expect::declareArguments:
        if (startsUnknown) {
            lose();
            return;
        }
        if (optionLike) {
            if (!word.known() || word.overflow || v.find('n') != std::string_view::npos)
                lose();
            return;
        }
        if (word.equalsSeen ? word.expandedBeforeEquals : word.expanded)
            lose();
        return;
    case Expect::getoptsSpec:
        frame.expect = Expect::getoptsName;
        return;
    case Expect::getoptsName:
        if (!word.known())
            lose();
        frame.expect = Expect::none;
        return;
    }

    if (!frame.commandPosition)
        return;
    if (word.assignment)
        return;
    if (word.expanded) {
        // A path names no builtin; any other expansion may name alias or eval.
        if (!word.slash)
            lose();
        frame.commandPosition = false;
        return;
    }
    if (!word.quoted) {
        if (isAnyOf(v, { "if", "then", "else", "elif", "do", "while", "until", "!", "{", "}", "fi", "done" }))
            return;
        if (v == "time") {
            frame.expect = Expect::timeOption;
            return;
        }
        if (v == "esac") {
            if (frame.caseDepth > 0)
                --frame.caseDepth;
            return;
        }
        if (v == "case") {
            // Its patterns' ")" would close the substitution for a reader
            // that counts parentheses.
            if (frame.kind == Kind::substitution || frame.caseDepth == 255) {
                lose();
                return;
            }
            ++frame.caseDepth;
            frame.expect = Expect::caseSubject;
            frame.commandPosition = false;
            return;
        }
        if (v == "for" || v == "select") {
            frame.commandPosition = false;
            return;
        }
        if (v == "function") {
            frame.expect = Expect::functionName;
            frame.commandPosition = false;
            return;
        }
    }
    if (isAnyOf(v,
            { "alias", "shopt", "eval", "source", ".", "enable", "builtin", "mapfile", "readarray", "fc",
                "coproc" })) {
        lose();
        return;
    }
    frame.commandPosition = false;
    if (v == "trap")
        frame.expect = Expect::trapAction;
    else if (v == "command")
        frame.expect = Expect::commandOption;
    else if (v == "set")
        frame.expect = Expect::setOptions;
    else if (v == "read")
        frame.expect = Expect::readOptions;
    else if (v == "printf")
        frame.expect = Expect::printfFirst;
    else if (isAnyOf(v, { "declare", "typeset", "local", "export", "readonly" }))
        frame.expect = Expect::declareArguments;
    else if (v == "getopts")
        frame.expect = Expect::getoptsSpec;
}
