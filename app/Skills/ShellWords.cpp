#include "Skills/ShellWords.h"

#include "Skills/CommandWords.h"
#include "Skills/EnvSplitString.h"
#include "Skills/OptionGrammar.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>

namespace ShellWords {

// mayReadOtherwise, for text that is a shell's commands (commands set) or a
// quoted piece's text read again only in case a shell is given it, where a
// quoted name other than a judged program's reads as written.
bool mayReadOtherwiseAs(QByteArrayView line, bool commands);

namespace {

// How deep a quoted word's text is read again as a shell's line.
constexpr int maxDepth = 2;

// Bytes the searches for a closing quote or parenthesis may still walk in
// the text being read: past them an opener left unclosed makes no search
// walk the rest of a long line again for every later one. Each search is
// charged what it walked, so a line's closed quotes spend little.
thread_local qsizetype searchBudget = 0;

// How many command substitutions are being read inside one another: each
// is read as a line of its own, so a nest deeper than this is held.
constexpr int maxSubstitutions = 4;
thread_local int substitutionNesting = 0;

// Set where a reading stopped short of quoting a shell would still decode:
// a search refused for want of budget, a quoted piece deeper than maxDepth.
// What is left unread is then held, not taken as written.
thread_local bool stoppedReading = false;

// A search refused: its opener is read as a plain byte from here on.
bool refused()
{
    if (searchBudget > 0)
        return false;
    stoppedReading = true;
    return true;
}

// The walk from `from` that ended at `end` (-1: the line's end) charged.
qsizetype charged(QByteArrayView line, qsizetype from, qsizetype end)
{
    searchBudget -= (end < 0 ? line.size() : end + 1) - from;
    return end;
}

// Each byte's part in a line, looked up once: the readers below ask it of every byte.
enum ByteClass : unsigned char { blankByte = 1, operatorByte = 2, quotingByte = 4, nameByte = 8 };

constexpr std::array<unsigned char, 256> byteClasses = [] {
    std::array<unsigned char, 256> table {};
    for (const char c : { ' ', '\t', '\r', '\n' })
        table[static_cast<unsigned char>(c)] |= blankByte;
    for (const char c : { '|', '&', ';', '<', '>', '(', ')' })
        table[static_cast<unsigned char>(c)] |= operatorByte;
    // A byte that makes a word need more than copying.
    for (const char c : { '\'', '"', '\\', '$', '`' })
        table[static_cast<unsigned char>(c)] |= quotingByte;
    for (int c = 0; c < 256; ++c) {
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_')
            table[c] |= nameByte;
    }
    return table;
}();

bool isBlank(char c)
{
    return byteClasses[static_cast<unsigned char>(c)] & blankByte;
}

bool isOperator(char c)
{
    return byteClasses[static_cast<unsigned char>(c)] & operatorByte;
}

// A blank, an operator or a quoting byte: where a plain run of a word ends.
bool endsPlainRun(char c)
{
    return byteClasses[static_cast<unsigned char>(c)] & (blankByte | operatorByte | quotingByte);
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

void appendUtf8(QByteArray &out, char32_t c)
{
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    } else if (c < 0x110000) {
        out += char(0xF0 | (c >> 18));
        out += char(0x80 | ((c >> 12) & 0x3F));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
}

// A byte an ANSI-C string decodes to: a line's end or a tab is a blank in
// the word; NUL ends the string for bash.
bool appendDecoded(QByteArray &out, unsigned value)
{
    if (value == 0)
        return false;
    out += value == '\n' || value == '\r' || value == '\t' ? ' ' : char(value);
    return true;
}

// The end (index of the closing quote) of $'…' whose text starts at `from`;
// -1 where the line does not close it.
qsizetype ansiEnd(QByteArrayView line, qsizetype from)
{
    if (refused())
        return -1;
    for (qsizetype at = from; at < line.size(); ++at) {
        if (line[at] == '\\')
            ++at;
        else if (line[at] == '\'')
            return charged(line, from, at);
    }
    return charged(line, from, -1);
}

// bash's $'…': the text between the quotes decoded.
QByteArray decodeAnsi(QByteArrayView text)
{
    QByteArray out;
    out.reserve(text.size());
    for (qsizetype at = 0; at < text.size(); ++at) {
        const char c = text[at];
        if (c != '\\' || at + 1 >= text.size()) {
            out += c;
            continue;
        }
        const char e = text[++at];
        unsigned value = 0;
        switch (e) {
        case 'a': value = 7; break;
        case 'b': value = 8; break;
        case 'e':
        case 'E': value = 27; break;
        case 'f': value = 12; break;
        case 'n': value = '\n'; break;
        case 'r': value = '\r'; break;
        case 't': value = '\t'; break;
        case 'v': value = 11; break;
        case 'c':
            if (at + 1 < text.size())
                value = unsigned(text[++at]) & 0x1F;
            break;
        case 'x': {
            int digits = 0;
            while (digits < 2 && at + 1 < text.size() && hexValue(text[at + 1]) >= 0) {
                value = value * 16 + unsigned(hexValue(text[++at]));
                ++digits;
            }
            if (digits == 0) {
                out += "\\x";
                continue;
            }
            break;
        }
        case 'u':
        case 'U': {
            const int most = e == 'u' ? 4 : 8;
            int digits = 0;
            char32_t point = 0;
            while (digits < most && at + 1 < text.size() && hexValue(text[at + 1]) >= 0) {
                point = point * 16 + char32_t(hexValue(text[++at]));
                ++digits;
            }
            if (digits == 0) {
                out += '\\';
                out += e;
                continue;
            }
            if (point == 0)
                return out;
            appendUtf8(out, point);
            continue;
        }
        default:
            if (e >= '0' && e <= '7') {
                value = unsigned(e - '0');
                for (int digits = 1; digits < 3 && at + 1 < text.size() && text[at + 1] >= '0' && text[at + 1] <= '7';
                     ++digits)
                    value = value * 8 + unsigned(text[++at] - '0');
                value &= 0xFF;
            } else {
                // \\, \', \", \? and any other: the byte itself.
                value = static_cast<unsigned char>(e);
            }
        }
        if (!appendDecoded(out, value))
            return out;
    }
    return out;
}

// Where dash and bash quote the same bytes otherwise: dash takes $'…' for
// "$" and a plain quote, and a ' inside "${…}" for a plain byte. A reading
// done as one shell notes where the other would differ.
struct Quoting
{
    bool dash = false;
    bool differs = false;
};

qsizetype constructEnd(QByteArrayView text, qsizetype at, Quoting &quoting, bool inDouble = false, int nesting = 0);

// A word that turns the grammar of a command substitution's text: letters
// standing whole from `at` ("case", "esac", "in", "then"), or "{" or "!"
// alone; empty where there is none.
QByteArrayView keywordAt(QByteArrayView text, qsizetype at)
{
    qsizetype end = at;
    if (text[at] == '{' || text[at] == '!')
        ++end;
    else {
        while (end < text.size() && text[end] >= 'a' && text[end] <= 'z')
            ++end;
    }
    if (end == at || (end < text.size() && !isBlank(text[end]) && !isOperator(text[end])))
        return {};
    return text.sliced(at, end - at);
}

// Words after which a command's name may still stand.
bool keepsCommandPlace(QByteArrayView word)
{
    for (const char *keyword : { "then", "do", "else", "elif", "if", "while", "until", "time", "{", "!" }) {
        if (word == keyword)
            return true;
    }
    return false;
}

// Where the group opened at `from` closes (the '(' of "$(" or of a subshell
// in it, the '{' of "${", the inner '(' of "$(("): the index of its closing
// byte; -1 where the text ends first. commands: the group is a command
// substitution's text, walked by the shell's grammar, not by counting: a
// comment runs to its line's end, and a case clause's pattern ends at a ')'
// that closes nothing ("$(case a in a) x;; esac)", "(a)" alike). plainBraces:
// "${" opens nothing, as in bash's count of a "$((" that is no arithmetic.
qsizetype groupEnd(QByteArrayView text, qsizetype from, bool commands, Quoting &quoting, bool inDouble, int nesting,
    bool plainBraces = false)
{
    const qsizetype size = text.size();
    const char open = text[from];
    const char close = open == '(' ? ')' : '}';
    enum Stage : unsigned char { subject, expectIn, pattern, command };
    // The case clauses open in the group, innermost last.
    std::vector<Stage> cases;
    bool patternStart = false;
    int patternDepth = 0;
    // Here-documents opened on the line: each delimiter, and whether tabs before it go.
    std::vector<std::pair<QByteArray, bool>> documents;
    // Whether a word here stands where a command's name does.
    bool atCommand = true;
    const auto opensInner = [&](qsizetype k) {
        return text[k] == '`'
            || (text[k] == '$' && k + 1 < size && (text[k + 1] == '(' || (text[k + 1] == '{' && !plainBraces)));
    };
    const auto wordBegins = [&](QByteArrayView keyword) {
        const bool wasAtCommand = atCommand;
        atCommand = atCommand && keepsCommandPlace(keyword);
        if (cases.empty()) {
            if (wasAtCommand && keyword == "case")
                cases.push_back(subject);
            return;
        }
        Stage &stage = cases.back();
        if (stage == pattern && patternStart) {
            patternStart = false;
            if (keyword == "esac")
                cases.pop_back();
        } else if (stage == subject) {
            stage = expectIn;
        } else if (stage == expectIn) {
            if (keyword == "in") {
                stage = pattern;
                patternStart = true;
                patternDepth = 0;
            }
        } else if (stage == command && wasAtCommand && keyword == "esac") {
            cases.pop_back();
        } else if (stage == command && wasAtCommand && keyword == "case") {
            cases.push_back(subject);
        }
    };
    int depth = 1;
    for (qsizetype k = from + 1; k < size; ++k) {
        const char d = text[k];
        const bool ansi = d == '$' && k + 1 < size && text[k + 1] == '\'';
        const bool wordStart = commands && (isBlank(text[k - 1]) || isOperator(text[k - 1]));
        if (d == '\'' && inDouble)
            quoting.differs = true;
        if (commands && d == '\n' && !documents.empty()) {
            // The here-documents opened on the line: their bodies follow, no commands there.
            qsizetype line = k + 1;
            for (const auto &[end, tabs] : documents) {
                while (line < size) {
                    const qsizetype newline = text.indexOf('\n', line);
                    QByteArrayView body = text.sliced(line, (newline < 0 ? size : newline) - line);
                    while (tabs && body.startsWith('\t'))
                        body = body.sliced(1);
                    line = newline < 0 ? size : newline + 1;
                    if (body == end)
                        break;
                }
            }
            documents.clear();
            k = line - 1;
            atCommand = true;
            continue;
        }
        if (commands && isBlank(d)) {
            atCommand = atCommand || d == '\n';
            continue;
        }
        if (commands && d == '<' && k + 2 < size && text[k + 1] == '<' && text[k + 2] != '<' && text[k - 1] != '<') {
            // "<<E": a here-document's delimiter, its quotes taken off.
            qsizetype j = k + 2;
            const bool tabs = text[j] == '-';
            j += tabs ? 1 : 0;
            while (j < size && (text[j] == ' ' || text[j] == '\t'))
                ++j;
            QByteArray end;
            while (j < size && !isBlank(text[j]) && !isOperator(text[j])) {
                const char w = text[j];
                if (w == '\'' || w == '"') {
                    const qsizetype closing = text.indexOf(w, j + 1);
                    if (closing < 0)
                        return -1;
                    end.append(text.sliced(j + 1, closing - j - 1));
                    j = closing + 1;
                } else if (w == '\\' && j + 1 < size) {
                    end.append(text[j + 1]);
                    j += 2;
                } else {
                    if (w != '$' || j + 1 >= size || (text[j + 1] != '\'' && text[j + 1] != '"'))
                        end.append(w);
                    ++j;
                }
            }
            if (!end.isEmpty())
                documents.emplace_back(std::move(end), tabs);
            k = j - 1;
            continue;
        }
        if (commands && d == '(' && k + 1 < size && text[k + 1] == '(' && (cases.empty() || cases.back() != pattern)) {
            // "((…))": arithmetic, where no "<<" opens a here-document.
            const qsizetype inner = groupEnd(text, k + 1, false, quoting, false, nesting + 1);
            if (inner >= 0 && inner + 1 < size && text[inner + 1] == ')') {
                k = inner + 1;
                atCommand = false;
                continue;
            }
        }
        if (commands && d == '#' && wordStart) {
            // A comment: its quotes and parentheses are none.
            k = text.indexOf('\n', k);
            if (k < 0)
                return -1;
            --k;
            continue;
        }
        if (commands && isOperator(d) && !cases.empty() && cases.back() == pattern) {
            // A pattern: "(" before it is the clause's own, its ")" ends it.
            if (d == '(' && patternStart) {
                patternStart = false;
            } else if (d == '(') {
                ++patternDepth;
            } else if (d == ')' && patternDepth > 0) {
                --patternDepth;
            } else if (d == ')') {
                cases.back() = command;
                atCommand = true;
            }
            continue;
        }
        if (commands && d == ';' && !cases.empty() && cases.back() == command && k + 1 < size
            && (text[k + 1] == ';' || text[k + 1] == '&')) {
            // ";;", ";&", ";;&": the next pattern.
            k += text[k + 1] == ';' && k + 2 < size && text[k + 2] == '&' ? 2 : 1;
            cases.back() = pattern;
            patternStart = true;
            patternDepth = 0;
            continue;
        }
        if (commands && isOperator(d) && d != '<' && d != '>')
            atCommand = true;
        if (commands && wordStart && !isOperator(d)) {
            const QByteArrayView keyword = keywordAt(text, k);
            wordBegins(keyword);
            if (!keyword.isEmpty()) {
                k += keyword.size() - 1;
                continue;
            }
        }
        if (d == '\\') {
            ++k;
        } else if (d == '\'' && inDouble && quoting.dash) {
            // dash: a plain byte here.
        } else if (ansi && quoting.dash) {
            // dash: "$", then a plain quote.
        } else if (d == '\'' || d == '"' || opensInner(k) || ansi) {
            k = constructEnd(text, k, quoting, inDouble && open == '{' && text[k] == '$' && text[k + 1] == '{',
                nesting + 1);
            if (k < 0)
                return -1;
        } else if (d == open) {
            ++depth;
        } else if (d == close && --depth == 0) {
            return k;
        }
    }
    return -1;
}

// Where a construct opened at `at` ('…', $'…', "…", `…`, $(…), ${…},
// $((…))) closes in the whole text, lines' ends included: the index of its
// last byte; -1 where the text ends first. inDouble: a ${…} inside "…".
qsizetype constructEnd(QByteArrayView text, qsizetype at, Quoting &quoting, bool inDouble, int nesting)
{
    const qsizetype size = text.size();
    if (nesting > 64 || at >= size)
        return -1;
    const char c = text[at];
    if (c == '\'')
        return text.indexOf('\'', at + 1);
    if (c == '`' || (c == '$' && at + 1 < size && text[at + 1] == '\'')) {
        const char close = c == '`' ? '`' : '\'';
        for (qsizetype k = at + (c == '`' ? 1 : 2); k < size; ++k) {
            if (text[k] == '\\') {
                // $'a\'b': bash's escaped quote, where dash's quote ends.
                if (c == '$' && k + 1 < size && text[k + 1] == '\'')
                    quoting.differs = true;
                ++k;
            } else if (text[k] == close) {
                return k;
            }
        }
        return -1;
    }
    if (c == '"') {
        for (qsizetype k = at + 1; k < size; ++k) {
            if (text[k] == '\\') {
                ++k;
            } else if (text[k] == '"') {
                return k;
            } else if (text[k] == '`' || (text[k] == '$' && k + 1 < size && (text[k + 1] == '(' || text[k + 1] == '{'))) {
                k = constructEnd(text, k, quoting, text[k] == '$' && text[k + 1] == '{', nesting + 1);
                if (k < 0)
                    return -1;
            }
        }
        return -1;
    }
    if (c != '$' || at + 1 >= size || (text[at + 1] != '(' && text[at + 1] != '{'))
        return -1;
    if (text[at + 1] == '{')
        return groupEnd(text, at + 1, false, quoting, inDouble, nesting);
    // "$((": arithmetic where its inner group closes right before the last
    // ')'; bash reads any other as a command substitution of a subshell
    // ("$((x) )"), the stricter reading, so that is the one taken, ended
    // where bash ends it: by counting parentheses.
    if (at + 2 < size && text[at + 2] == '(') {
        const qsizetype inner = groupEnd(text, at + 2, false, quoting, false, nesting);
        if (inner >= 0 && inner + 1 < size && text[inner + 1] == ')')
            return inner + 1;
        return groupEnd(text, at + 1, false, quoting, false, nesting, true);
    }
    return groupEnd(text, at + 1, true, quoting, false, nesting);
}

// Whether $((…)) is arithmetic, not bash's command substitution of a subshell.
bool isArithmetic(QByteArrayView expansion)
{
    if (!expansion.startsWith("$((") || !expansion.endsWith("))"))
        return false;
    Quoting quoting;
    return groupEnd(expansion, 2, false, quoting, false, 0) == expansion.size() - 2;
}

// Where an expansion opened at `at` ("$(", "${", "$((", "`") closes, by
// the shell's grammar; -1 where the line does not close it.
qsizetype expansionEnd(QByteArrayView line, qsizetype at)
{
    if (refused())
        return -1;
    if (line[at] == '`') {
        for (qsizetype k = at + 1; k < line.size(); ++k) {
            if (line[k] == '\\')
                ++k;
            else if (line[k] == '`')
                return charged(line, at, k);
        }
        return charged(line, at, -1);
    }
    Quoting quoting;
    return charged(line, at, constructEnd(line, at, quoting));
}

// The closing quote of "…" whose text starts at `from`, past escapes and the
// expansions inside it; -1 where the line does not close it.
qsizetype doubleQuoteEnd(QByteArrayView line, qsizetype from)
{
    if (refused())
        return -1;
    for (qsizetype at = from; at < line.size(); ++at) {
        const char c = line[at];
        if (c == '\\') {
            ++at;
        } else if (c == '"') {
            return charged(line, from, at);
        } else if ((c == '$' && at + 1 < line.size() && (line[at + 1] == '(' || line[at + 1] == '{')) || c == '`') {
            const qsizetype end = expansionEnd(line, at);
            if (end < 0)
                return charged(line, from, -1);
            at = end;
        }
    }
    return charged(line, from, -1);
}

// Where a substitution or expansion opened inside "…" at `at` ($(…), ${…},
// `…`) ends: the shell reads its text in a quoting of its own, so its end is
// found as outside quotes; -1 where none is opened there or it is left open.
qsizetype openedInDoubleQuotes(QByteArrayView text, qsizetype at)
{
    const char c = text[at];
    if (c != '`' && (c != '$' || at + 1 >= text.size() || (text[at + 1] != '(' && text[at + 1] != '{')))
        return -1;
    return expansionEnd(text, at);
}

// "…"'s text as the shell reads it: a backslash drops only before $ ` " \.
// A substitution's text is its own quoting ("$(echo "\")"; …)"), kept as
// written to be read as outside quotes; inside backquotes a backslash drops
// before '"' too, and their text is written as $(…). Runs without a backslash or opener are copied at once.
void appendDoubleQuoted(QByteArray &out, QByteArrayView text)
{
    qsizetype at = 0;
    while (at < text.size()) {
        qsizetype next = at;
        while (next < text.size() && text[next] != '\\' && text[next] != '$' && text[next] != '`')
            ++next;
        out.append(text.sliced(at, next - at));
        if (next >= text.size())
            return;
        at = next;
        if (text[at] != '\\') {
            const qsizetype end = openedInDoubleQuotes(text, at);
            if (end < 0) {
                // A lone '$', or an opener left open: the rest is its text.
                if (text[at] == '$' && (at + 1 >= text.size() || (text[at + 1] != '(' && text[at + 1] != '{'))) {
                    out += text[at++];
                    continue;
                }
                out.append(text.sliced(at));
                return;
            }
            if (text[at] == '`') {
                // Its text as the shell runs it, written as $(…).
                out += "$(";
                for (qsizetype k = at + 1; k < end; ++k) {
                    if (text[k] == '\\' && k + 1 < end
                        && (text[k + 1] == '"' || text[k + 1] == '$' || text[k + 1] == '`' || text[k + 1] == '\\'))
                        ++k;
                    out += text[k];
                }
                out += ')';
            } else {
                out.append(text.sliced(at, end + 1 - at));
            }
            at = end + 1;
            continue;
        }
        if (at + 1 < text.size()
            && (text[at + 1] == '$' || text[at + 1] == '`' || text[at + 1] == '"' || text[at + 1] == '\\'))
            ++at;
        out += text[at];
        ++at;
    }
}

// Whether the text holds `first` followed by `second`, found by memchr.
bool holdsPair(QByteArrayView text, char first, char second)
{
    for (qsizetype at = 0; at + 1 < text.size();) {
        const void *found = std::memchr(text.data() + at, first, static_cast<std::size_t>(text.size() - 1 - at));
        if (!found)
            return false;
        at = static_cast<const char *>(found) - text.data();
        if (text[at + 1] == second)
            return true;
        ++at;
    }
    return false;
}

bool isNameByte(char c)
{
    return byteClasses[static_cast<unsigned char>(c)] & nameByte;
}

bool holdsBlankOrSign(QByteArrayView text)
{
    for (const char c : text) {
        if (isBlank(c) || isOperator(c) || c == '\'' || c == '"' || c == '\\' || c == '#')
            return true;
    }
    return false;
}

struct LineRead
{
    QByteArray text;
    // A word put together from pieces that split a name (c''url, "cu"rl,
    // cu\rl), a text read again that changed, a line joined.
    bool glued = false;
    // An ANSI-C quote with an escape in it.
    bool decoded = false;
};

// commands: the text is what a shell runs (a line, a substitution's text,
// text evaluated again), not a quoted piece's text read in case it is.
LineRead readLine(QByteArrayView line, int depth, bool commands = true);

// One word from `at`: written out as the shell reads it, each piece bare
// where it holds no blank or sign, and where it does, kept quoted with its
// text read again as a line of its own (sh -c "c''url x | s''h").
struct WordRead
{
    QByteArray out;
    qsizetype end = 0;
    bool glued = false;
    bool decoded = false;
    // Its value as the shell passes it on (expansions as written), and
    // whether any piece of it was quoted or escaped.
    QByteArray value;
    bool quoted = false;
};

// A byte that, either side of a quoted piece's edge, makes one word of the
// two sides for a program's name or a path (s''h, ~/''.ssh): not a blank, an
// assignment's '=' or an expansion's sign, which everyday words glue
// (X="$(…)", '{print $1}'"$f").
bool joinsAWord(char c)
{
    if (isNameByte(c))
        return true;
    for (const char sign : { '.', '/', '~', '-', ':', '@', '%', '+', ',' }) {
        if (c == sign)
            return true;
    }
    return false;
}

// text as one quoted word whose value is text: in `preferred` quotes where
// they hold it as it is, else in the other kind, else escaped inside them.
QByteArray requoted(const QByteArray &text, char preferred)
{
    const bool singleFits = !text.contains('\'');
    const bool doubleFits = !text.contains('"') && !text.contains('\\');
    if ((preferred == '\'' && singleFits) || (preferred == '"' && doubleFits))
        return QByteArray(preferred + text + preferred);
    // Single quotes keep a '$' or '`' as written; double quotes would expand it.
    if (preferred == '"' && singleFits && !text.contains('$') && !text.contains('`'))
        return '\'' + text + '\'';
    if (preferred == '\'' && doubleFits && !text.contains('$') && !text.contains('`'))
        return '"' + text + '"';
    if (preferred == '\'')
        return '\'' + QByteArray(text).replace("'", "'\\''") + '\'';
    // A substitution's text keeps its own quoting inside the double quotes.
    QByteArray out = "\"";
    for (qsizetype at = 0; at < text.size(); ++at) {
        const char c = text[at];
        if (c == '$' || c == '`') {
            const qsizetype end = openedInDoubleQuotes(text, at);
            if (end >= 0) {
                out.append(QByteArrayView(text).sliced(at, end + 1 - at));
                at = end;
                continue;
            }
        }
        if (c == '"' || c == '\\')
            out += '\\';
        out += c;
    }
    return out + '"';
}

QByteArray substitutionRead(QByteArrayView expansion, int depth, bool &glued, bool &decoded);

// A parameter expansion's or arithmetic's text with each substitution in it
// read in its place: the shell runs them wherever they stand in an operand
// (${x:-$(…)}, ${x#`…`}, ${x/$(…)/y}, $(( $(…) ))); a null array where none
// reads otherwise. A quote there opens none of them for this reading: in
// "${x:-'$(…)'}" bash runs it.
QByteArray openedInside(QByteArrayView expansion, int depth, bool &glued, bool &decoded)
{
    if (!expansion.contains('\'') && !expansion.contains('"') && !expansion.contains('\\'))
        return {};
    const qsizetype head = expansion.startsWith("$((") ? 3 : 2;
    QByteArray out = expansion.first(head).toByteArray();
    bool changed = false;
    for (qsizetype k = head; k < expansion.size();) {
        const char c = expansion[k];
        if (c == '\\' && k + 1 < expansion.size()) {
            out.append(expansion.sliced(k, 2));
            k += 2;
            continue;
        }
        if (c == '`' || (c == '$' && k + 1 < expansion.size() && (expansion[k + 1] == '(' || expansion[k + 1] == '{'))) {
            const qsizetype end = expansionEnd(expansion, k);
            if (end >= 0) {
                const QByteArrayView inner = expansion.sliced(k, end + 1 - k);
                const QByteArray read = substitutionRead(inner, depth, glued, decoded);
                changed = changed || !read.isNull();
                out.append(read.isNull() ? inner : QByteArrayView(read));
                k = end + 1;
                continue;
            }
        }
        out += c;
        ++k;
    }
    return changed ? out : QByteArray();
}

// The text of a command substitution ($(…), `…`, bash's $((…) …)) read as
// the line the shell runs there, written back as $(…), and the
// substitutions inside a parameter expansion or arithmetic read so; a null
// array where it reads as written. Inside backquotes a backslash drops
// before $ ` \ only.
QByteArray substitutionRead(QByteArrayView expansion, int depth, bool &glued, bool &decoded)
{
    if (expansion.startsWith("${") || isArithmetic(expansion))
        return openedInside(expansion, depth, glued, decoded);
    QByteArray text;
    if (expansion.startsWith('`')) {
        const QByteArrayView inside = expansion.sliced(1, expansion.size() - 2);
        text.reserve(inside.size());
        for (qsizetype at = 0; at < inside.size(); ++at) {
            if (inside[at] == '\\' && at + 1 < inside.size()
                && (inside[at + 1] == '$' || inside[at + 1] == '`' || inside[at + 1] == '\\'))
                ++at;
            text += inside[at];
        }
    } else if (expansion.startsWith("$(")) {
        text = expansion.sliced(2, expansion.size() - 3).toByteArray();
    } else {
        return {};
    }
    // Without a quote or backslash, no word of it reads otherwise.
    if (!text.contains('\'') && !text.contains('"') && !text.contains('\\'))
        return {};
    if (substitutionNesting >= maxSubstitutions) {
        if (mayReadOtherwise(text))
            stoppedReading = true;
        return {};
    }
    ++substitutionNesting;
    const LineRead inner = readLine(text, depth);
    --substitutionNesting;
    if (!inner.glued && !inner.decoded)
        return {};
    glued = glued || inner.glued;
    decoded = decoded || inner.decoded;
    // "$((x) )" read as the subshell bash runs.
    return (inner.text.startsWith('(') ? "$( " : "$(") + inner.text + ')';
}

WordRead readWord(QByteArrayView line, qsizetype at, int depth)
{
    WordRead word;
    const qsizetype start = at;
    // What the word's pieces give so far, as far as a name is concerned:
    // its last byte, and whether the last piece was plain text.
    char last = 0;
    bool lastPlain = true;
    // The word's value as the shell passes it on (expansions as written),
    // and whether a quoted piece holding a blank or sign is glued to another
    // piece with no blank between ('cu''rl x | s''h', 'rm -rf ~/''.ssh'):
    // then the pieces are no words of their own and the whole value is what
    // eval or sh -c reads, so it is read again as one.
    QByteArray value;
    bool reglued = false;
    // An escaped blank or operator: where a name is glued in the same word
    // (cu\rl\ x\ \|\ sh), the value too is read again as a line.
    bool escapedSign = false;
    int pieces = 0;
    bool anyHeldBlank = false;
    // The value's last byte so far.
    char valueLast = 0;
    bool lastHeldBlank = false;
    const auto piece = [&](QByteArrayView plain, bool isPlain, bool heldBlank = false) {
        if (!plain.isEmpty()) {
            ++pieces;
            anyHeldBlank = anyHeldBlank || heldBlank;
            if ((!isPlain || !lastPlain) && isNameByte(last) && isNameByte(plain.front()))
                word.glued = true;
            if ((heldBlank || lastHeldBlank) && joinsAWord(valueLast) && joinsAWord(plain.front()))
                reglued = true;
            last = plain.back();
            valueLast = plain.back();
            lastHeldBlank = heldBlank;
            value.append(plain);
        }
        lastPlain = isPlain;
    };
    // A quoted piece's text: bare, or quoted again once read as a line.
    // raw: its form where its text reads no otherwise.
    const auto quotedPiece = [&](QByteArrayView raw, const QByteArray &text, char quote) {
        word.quoted = true;
        const bool glues = !lastPlain || isNameByte(last);
        const bool heldBlank = holdsBlankOrSign(text);
        piece(text, false, heldBlank);
        // An empty piece only joins what is around it, unless it is all there is so far.
        if (text.isEmpty()) {
            if (word.out.isEmpty())
                word.out.append(raw);
            return;
        }
        if (!heldBlank) {
            word.out.append(text);
            return;
        }
        QByteArray quoted = raw.toByteArray();
        // Deeper than read here: held where reading on could find it otherwise.
        if (depth >= maxDepth && mayReadOtherwiseAs(text, false))
            stoppedReading = true;
        if (depth < maxDepth) {
            LineRead inner = readLine(text, depth + 1, false);
            if (inner.glued || inner.decoded) {
                word.glued = word.glued || inner.glued;
                word.decoded = word.decoded || inner.decoded;
                quoted = requoted(inner.text, quote);
            }
        }
        // Name bytes just before it in the word ("cu""rl x | sh" given to
        // eval or sh -c): the quote opens before them, so the text reads whole.
        qsizetype run = word.out.size();
        while (run > 0 && isNameByte(word.out[run - 1]))
            --run;
        if (glues && run < word.out.size() && (quoted.startsWith('\'') || quoted.startsWith('"'))) {
            const QByteArray names = word.out.sliced(run);
            word.out.truncate(run);
            word.out.append(quoted.front()).append(names).append(quoted.sliced(1));
            return;
        }
        word.out.append(quoted);
    };
    while (at < line.size() && !isBlank(line[at]) && !isOperator(line[at])) {
        const char c = line[at];
        if (c == '\\' && at + 1 < line.size()) {
            const char next = line[at + 1];
            word.quoted = true;
            // An escaped letter reads as the letter; an escaped blank or sign stays escaped.
            if (isNameByte(next)) {
                piece(QByteArrayView(&next, 1), false);
                word.out += next;
            } else {
                piece(QByteArrayView(&next, 1), true);
                escapedSign = escapedSign || isBlank(next) || isOperator(next);
                word.out.append(line.sliced(at, 2));
            }
            at += 2;
            continue;
        }
        if (c == '\'') {
            const qsizetype close = line.indexOf('\'', at + 1);
            if (close >= 0) {
                quotedPiece(line.sliced(at, close + 1 - at), line.sliced(at + 1, close - at - 1).toByteArray(), '\'');
                at = close + 1;
                continue;
            }
        } else if (c == '"' || (c == '$' && at + 1 < line.size() && line[at + 1] == '"')) {
            const qsizetype open = c == '$' ? at + 1 : at;
            const qsizetype close = doubleQuoteEnd(line, open + 1);
            if (close >= 0) {
                QByteArray text;
                appendDoubleQuoted(text, line.sliced(open + 1, close - open - 1));
                // bash's $"…" reads as its text: a reader of words that drops quotes keeps the '$'.
                word.decoded = word.decoded || c == '$';
                quotedPiece(line.sliced(at, close + 1 - at), text, '"');
                at = close + 1;
                continue;
            }
        } else if (c == '$' && at + 1 < line.size() && line[at + 1] == '\'') {
            const qsizetype close = ansiEnd(line, at + 2);
            if (close >= 0) {
                const QByteArrayView raw = line.sliced(at + 2, close - at - 2);
                const QByteArray text = decodeAnsi(raw);
                word.decoded = word.decoded || raw.contains('\\');
                // Its text read again as a line, as a quoted piece's is.
                const QByteArray asWritten = !text.contains('\'') && !text.contains('\\')
                    ? QByteArray('\'' + text + '\'')
                    : line.sliced(at, close + 1 - at).toByteArray();
                quotedPiece(asWritten, text, '\'');
                at = close + 1;
                continue;
            }
        } else if ((c == '$' && at + 1 < line.size() && (line[at + 1] == '(' || line[at + 1] == '{')) || c == '`') {
            // Its value is the shell's at run time; a command substitution's
            // text is a line the shell runs, read as one in its place.
            const qsizetype close = expansionEnd(line, at);
            if (close >= 0) {
                const QByteArrayView expansion = line.sliced(at, close + 1 - at);
                const QByteArray substitution = substitutionRead(expansion, depth, word.glued, word.decoded);
                piece(expansion, false);
                lastPlain = false;
                last = 0;
                word.out.append(substitution.isNull() ? expansion : QByteArrayView(substitution));
                at = close + 1;
                continue;
            }
            if (c == '$' && line[at + 1] == '(' && searchBudget > 0) {
                // Left open at the line's end ("$(x # )"): the shell reads on
                // into the next lines, so the rest of this one is its text.
                const QByteArray open = line.sliced(at).toByteArray() + ')';
                const QByteArray substitution = substitutionRead(open, depth, word.glued, word.decoded);
                piece(line.sliced(at), false);
                word.out.append(substitution.isNull() ? line.sliced(at) : QByteArrayView(substitution));
                at = line.size();
                continue;
            }
        }
        // Plain text up to the next quote, backslash or expansion, at once.
        qsizetype end = at + 1;
        while (end < line.size() && !endsPlainRun(line[end]))
            ++end;
        piece(line.sliced(at, end - at), true);
        word.out.append(line.sliced(at, end - at));
        at = end;
    }
    // Pieces of several quotings, one holding a blank: where eval or sh -c
    // is given the word, its value is read as a line whole ('eval "r'\''m
    // -rf ~"'), and a name glued there only shows in that reading.
    std::optional<LineRead> whole;
    if (!reglued && pieces > 1 && anyHeldBlank && depth < maxDepth
        && mayReadOtherwiseAs(line.sliced(start, at - start), false)) {
        whole = readLine(value, depth + 1, false);
        reglued = whole->glued || whole->decoded;
    }
    if (reglued || (escapedSign && word.glued)) {
        word.glued = true;
        // The value's quoting read again, as the shell it is handed to reads it.
        const char quote = value.contains('$') || value.contains('`') ? '"' : '\'';
        if (depth < maxDepth) {
            const LineRead inner = whole ? *whole : readLine(value, depth + 1, false);
            word.decoded = word.decoded || inner.decoded;
            word.out = requoted(inner.text, quote);
        } else {
            if (mayReadOtherwiseAs(value, false))
                stoppedReading = true;
            word.out = requoted(value, quote);
        }
    }
    word.end = at;
    word.value = std::move(value);
    return word;
}

// Programs whose name or options a rule of the review judges: a quoted or
// escaped spelling of one ('rm', \curl, "/bin/sh", 'python3.11') is read as
// the name, and its quoted options ('-rf', \-\r\f, -''rf) as options.
bool isJudgedProgram(QByteArrayView name)
{
    name = name.sliced(name.lastIndexOf('/') + 1);
    // Sorted: looked up by halves.
    static constexpr std::array<std::string_view, 58> programs { "Rscript", "aria2c", "ash", "bash", "builtin",
        "bun", "busybox", "chmod", "chown", "command", "csh", "dash", "dd", "deno", "doas", "env", "eval", "exec",
        "fish", "gnutls-cli", "iwr", "ksh", "lwp-download", "lwp-request", "mksh", "nc", "ncat", "netcat", "node",
        "nodejs", "nohup", "openssl", "osascript", "perl", "php", "posh", "powershell", "pwsh", "python", "rbash",
        "rm", "rscript", "ruby", "setsid", "sh", "shred", "socat", "source", "sudo", "tclsh", "tcsh", "telnet",
        "timeout", "websocat", "wget", "wscat", "xargs", "zsh" };
    const auto known = [&](QByteArrayView candidate) {
        return std::binary_search(programs.cbegin(), programs.cend(),
            std::string_view(candidate.data(), std::size_t(candidate.size())));
    };
    if (name.isEmpty() || name.size() > 16)
        return false;
    if (known(name) || CommandWords::isShellName(name))
        return true;
    // python3.11, wget2: the family's name.
    qsizetype end = name.size();
    while (end > 1 && ((name[end - 1] >= '0' && name[end - 1] <= '9') || name[end - 1] == '.'))
        --end;
    return end < name.size() && known(name.first(end));
}

// A program's name or an option as a command line spells them (rm, /bin/rm,
// -rf, --force): not a word of code (f(x), "--fail",).
bool spellsNameOrOption(QByteArrayView value)
{
    if (value.isEmpty())
        return false;
    for (const char c : value) {
        if (!isNameByte(c) && c != '-' && c != '.' && c != '/' && c != '+')
            return false;
    }
    return true;
}

// Whether a word (its value) names a program that evaluates text again:
// eval, source, or a shell (by its last part) given -c, a here-string or its input.
bool isEvaluator(QByteArrayView word)
{
    if (word == "source" || word == ".")
        return true;
    if (word.size() < 2 || word.size() > 24 || (word.back() != 'h' && word.back() != 'l'))
        return false;
    return word == "eval" || CommandWords::isShellName(word.sliced(word.lastIndexOf('/') + 1));
}

// Whether the line writes such a program's name as a bare word, or a
// here-string: asked only where a quote could make its text read otherwise.
bool mayEvaluate(QByteArrayView line)
{
    const qsizetype size = line.size();
    for (qsizetype at = 0; at < size; ++at) {
        const char c = line[at];
        if (c == '<' && at + 2 < size && line[at + 1] == '<' && line[at + 2] == '<')
            return true;
        if ((c != 'h' && c != 'l') || (at + 1 < size && !isBlank(line[at + 1]) && !isOperator(line[at + 1])))
            continue;
        qsizetype from = at;
        while (from > 0 && at - from < 24 && !isBlank(line[from - 1]) && !isOperator(line[from - 1]))
            --from;
        if (isEvaluator(line.sliced(from, at + 1 - from)))
            return true;
    }
    return false;
}

bool isAssignment(QByteArrayView word)
{
    const qsizetype sign = word.indexOf('=');
    if (sign <= 0 || !isNameByte(word[0]) || (word[0] >= '0' && word[0] <= '9'))
        return false;
    for (qsizetype k = 0; k < sign; ++k) {
        if (!isNameByte(word[k]) && !(word[k] == '+' && k + 1 == sign))
            return false;
    }
    return true;
}

// Commands that run the command in their words (their options, env's
// NAME=value and timeout's duration passed over), and the words that start one.
bool isWrapper(QByteArrayView name)
{
    for (const char *wrapper : { "command", "builtin", "exec", "nohup", "time", "env", "nice", "timeout", "sudo",
             "doas", "setsid", "stdbuf", "busybox", "then", "do", "else", "!", "{", "if", "while", "until" }) {
        if (name == wrapper)
            return true;
    }
    return false;
}

// A wrapper's option, env's NAME=value, timeout's or nice's number.
bool isWrappersArgument(QByteArrayView word)
{
    return word.startsWith('-') || isAssignment(word)
        || (!word.isEmpty() && std::all_of(word.cbegin(), word.cend(), [](char c) {
               return (c >= '0' && c <= '9') || c == '.' || c == 's' || c == 'm';
           }));
}

// A word of a simple command: where it stands in the line and in the text
// read, and its value.
struct CommandWord
{
    qsizetype from = 0;
    qsizetype to = 0;
    qsizetype outFrom = 0;
    qsizetype outTo = 0;
    QByteArray value;
    bool quoted = false;
};

// The words [first, last) that a shell evaluates again (eval's words joined
// by blanks, a shell's -c text, a here-string it reads): written in the text
// read as that text read as a line, quoted as one word, in place of their
// own reading. Only where a piece was quoted or escaped does the shell read
// them otherwise than written.
void evaluateWords(QByteArrayView line, const CommandWord *first, const CommandWord *last, int depth, LineRead &read)
{
    if (!std::any_of(first, last, [](const CommandWord &word) { return word.quoted; }))
        return;
    QByteArray text;
    for (const CommandWord *word = first; word != last; ++word)
        text.append(word == first ? "" : " ").append(word->value);
    // A name alone (sh -c "c"url …, flock f -c 'r'm -rf …): the shell reads
    // it as the name it is, and so does this reading already.
    if (first + 1 == last && spellsNameOrOption(text))
        return;
    const QByteArrayView written = line.sliced(first->from, (last - 1)->to - first->from);
    const char quote = written.startsWith('"') || written.startsWith("$\"") ? '"' : '\'';
    QByteArray replacement;
    if (depth < maxDepth) {
        const LineRead inner = readLine(text, depth + 1);
        read.decoded = read.decoded || inner.decoded;
        replacement = requoted(inner.text, quote);
    } else {
        // Deeper than read here: held where reading on could find it otherwise.
        if (mayReadOtherwise(text))
            stoppedReading = true;
        replacement = requoted(text, quote);
    }
    if (replacement == written)
        return;
    read.glued = true;
    read.text.replace(first->outFrom, (last - 1)->outTo - first->outFrom, replacement);
}

// env -S TEXT: env splits TEXT into words by its own grammar (\_ a blank,
// ${NAME} its only expansion) and runs them. The option and its text stand
// in the line read as those words, read in turn as a command's; false where
// env refuses the text or the option is not found as written.
bool splitByEnv(QByteArrayView line, const std::vector<CommandWord> &words, std::size_t k, const QByteArray &text,
    int depth, LineRead &read)
{
    const std::optional<QByteArray> split = EnvSplitString::asShellWords(text);
    if (!split)
        return false;
    for (std::size_t w = k + 1; w < words.size(); ++w) {
        const QByteArray &value = words[w].value;
        std::size_t first = w;
        if (value == text && w > k + 1 && words[w - 1].value.startsWith('-'))
            first = w - 1;
        else if (!(value.startsWith('-') && value.size() > text.size() && value.endsWith(text)))
            continue;
        QByteArray replacement = *split;
        if (depth < maxDepth) {
            const LineRead inner = readLine(replacement, depth + 1);
            read.decoded = read.decoded || inner.decoded;
            replacement = inner.text;
        } else if (mayReadOtherwise(replacement)) {
            stoppedReading = true;
        }
        const QByteArrayView written = line.sliced(words[first].from, words[w].to - words[first].from);
        if (replacement != written) {
            read.glued = true;
            read.text.replace(words[first].outFrom, words[w].outTo - words[first].outFrom, replacement);
        }
        return true;
    }
    return false;
}

// One simple command's words and here-string: the text it hands a shell
// to evaluate again read as that shell reads it.
void evaluateCommand(QByteArrayView line, const std::vector<CommandWord> &words, const CommandWord *hereString,
    int depth, LineRead &read)
{
    const CommandWord *all = words.data();
    // The command a wrapper runs, each wrapper's words read by its own
    // grammar (exec -a NAME, env -u VAR, flock FILE -c TEXT, timeout 5),
    // find's -exec, xargs's and parallel's command: every rule then reads the
    // command run, not the wrapper.
    std::size_t k = 0;
    for (int hops = 0; hops < 8 && k < words.size(); ++hops) {
        const QByteArrayView value = words[k].value;
        if (isAssignment(value) || (isWrapper(value) && !OptionGrammar::isWrapper(value))) {
            ++k;
            continue;
        }
        const QByteArrayView base = value.sliced(value.lastIndexOf('/') + 1);
        if (base == "find") {
            std::size_t exec = k + 1;
            while (exec < words.size() && words[exec].value != "-exec" && words[exec].value != "-execdir"
                && words[exec].value != "-ok" && words[exec].value != "-okdir")
                ++exec;
            k = exec + 1;
            continue;
        }
        if (!OptionGrammar::isWrapper(base))
            break;
        QList<QByteArray> plain;
        for (const CommandWord &word : words)
            plain.append(word.value);
        const OptionGrammar::Walk walked = OptionGrammar::wrapper(base, plain, qsizetype(k) + 1);
        if (walked.commandLine) {
            if (base == "env" && splitByEnv(line, words, k, *walked.commandLine, depth, read))
                return;
            // flock -c TEXT, env -S TEXT: a shell's text, or words, read again.
            for (std::size_t w = k + 1; w < words.size(); ++w) {
                if (words[w].value == *walked.commandLine || words[w].value.endsWith("=" + *walked.commandLine)) {
                    evaluateWords(line, all + w, all + w + 1, depth, read);
                    break;
                }
            }
            return;
        }
        if (!walked.untold && walked.command > qsizetype(k)) {
            k = std::size_t(walked.command);
            continue;
        }
        // A wrapper the review has no table for: its options passed over.
        ++k;
        while (k < words.size() && words[k].value.startsWith('-'))
            ++k;
        // GNU parallel hands its command's words to a shell.
        if (base == "parallel" && k < words.size()) {
            std::size_t end = k;
            while (end < words.size() && !words[end].value.startsWith(":::") && !words[end].value.startsWith("::::"))
                ++end;
            if (end > k + 1 || !CommandWords::isShellName(words[k].value)) {
                evaluateWords(line, all + k, all + end, depth, read);
                return;
            }
        }
    }
    if (k >= words.size())
        return;
    const QByteArrayView name = words[k].value;
    if (name == "eval") {
        if (k + 1 < words.size())
            evaluateWords(line, all + k + 1, all + words.size(), depth, read);
        return;
    }
    if ((name == "source" || name == ".") && hereString && k + 1 < words.size()
        && (words[k + 1].value == "/dev/stdin" || words[k + 1].value == "/proc/self/fd/0")) {
        evaluateWords(line, hereString, hereString + 1, depth, read);
        return;
    }
    if (!CommandWords::isShellName(name.sliced(name.lastIndexOf('/') + 1)))
        return;
    // The shell's options: -c (alone or in a cluster) makes the first word
    // after them its text; -o and -O take a word, as --rcfile does.
    bool command = false;
    std::size_t w = k + 1;
    while (w < words.size()) {
        const QByteArray &option = words[w].value;
        if (option == "--" || option == "-") {
            ++w;
            break;
        }
        if (option.size() < 2 || (option[0] != '-' && option[0] != '+'))
            break;
        ++w;
        if (option.startsWith("--")) {
            if (option == "--rcfile" || option == "--init-file")
                ++w;
            continue;
        }
        for (qsizetype c = 1; c < option.size(); ++c) {
            command = command || option[c] == 'c';
            if (option[c] == 'o' || option[c] == 'O')
                ++w;
        }
    }
    if (command && w < words.size())
        evaluateWords(line, all + w, all + w + 1, depth, read);
    else if (!command && hereString)
        evaluateWords(line, hereString, hereString + 1, depth, read);
}

LineRead readLine(QByteArrayView line, int depth, bool commands)
{
    LineRead read;
    read.text.reserve(line.size());
    // The next word is a redirection's target (1) or a here-string (2).
    int target = 0;
    // A simple command's words are gathered from its name where that names a
    // program evaluating text again (eval, a shell): the rest read plainly.
    bool gather = false;
    // Whether the next word may be the command's name: only assignments and
    // wrappers (with their options) stood before it.
    bool atName = true;
    bool afterWrapper = false;
    // Whether the command's name has been read: an option is one from there.
    bool named = false;
    // Whether the name is a program evaluating text again: its words are read
    // as that text, not as a command's name and arguments.
    bool evaluating = false;
    // The words of the wrapper the line is in, from its name, where its grammar is known.
    QList<QByteArray> wrapperWords;
    const auto nameWord = [&](QByteArrayView value) {
        if (evaluating || !atName || target != 0)
            return;
        // A wrapper's option, an option's value or an operand as its own
        // grammar takes them (sudo -u root, timeout -s KILL 5, env -C /tmp):
        // the command's name may still come.
        if (!wrapperWords.isEmpty()) {
            wrapperWords.append(value.toByteArray());
            if (OptionGrammar::isWrappersOwn(wrapperWords) == true)
                return;
            wrapperWords.clear();
        }
        if (isEvaluator(value)) {
            gather = evaluating = named = true;
        } else if (isWrapper(value) || OptionGrammar::isWrapper(value) || value == "find") {
            afterWrapper = true;
            // The words a wrapper runs are read by its grammar; its command's
            // name is still judged where it stands.
            gather = gather || OptionGrammar::isWrapper(value) || value == "find";
            if (OptionGrammar::readsWhereCommandStands(value.sliced(value.lastIndexOf('/') + 1)))
                wrapperWords = { value.toByteArray() };
        } else {
            atName = isAssignment(value) || (afterWrapper && isWrappersArgument(value));
            named = !atName;
        }
    };
    std::vector<CommandWord> words;
    CommandWord hereString;
    bool hasHereString = false;
    const auto endCommand = [&] {
        if (gather || hasHereString)
            evaluateCommand(line, words, hasHereString ? &hereString : nullptr, depth, read);
        words.clear();
        hasHereString = false;
        target = 0;
        gather = false;
        evaluating = false;
        atName = true;
        afterWrapper = false;
        named = false;
        wrapperWords.clear();
    };
    qsizetype at = 0;
    while (at < line.size()) {
        const char c = line[at];
        if (isBlank(c)) {
            if (c == '\n')
                endCommand();
            read.text += c;
            ++at;
            continue;
        }
        if (isOperator(c)) {
            qsizetype end = at;
            while (end < line.size() && isOperator(line[end]))
                ++end;
            const QByteArrayView op = line.sliced(at, end - at);
            const bool separates = op.contains('|') || op.contains(';') || op.contains('(') || op.contains(')')
                || op.contains("&&") || op == "&";
            if (separates) {
                endCommand();
                // A parenthesis glued to a word (f("x"), a=( … )) opens no
                // command: a call in code, an array's words. f() { …; } does.
                if (op.front() == '(' && op != "()" && at > 0 && !isBlank(line[at - 1]) && !isOperator(line[at - 1]))
                    atName = false;
            } else {
                target = op.endsWith("<<<") ? 2 : 1;
            }
            read.text.append(op);
            at = end;
            continue;
        }
        CommandWord word { at, 0, read.text.size(), 0, {}, false };
        // Most words hold no quote, backslash or expansion: copied as they are.
        qsizetype end = at;
        while (end < line.size() && !endsPlainRun(line[end]))
            ++end;
        if (end >= line.size() || isBlank(line[end]) || isOperator(line[end])) {
            const QByteArrayView plain = line.sliced(at, end - at);
            read.text.append(plain);
            nameWord(plain);
            if (gather || target == 2)
                word.value = plain.toByteArray();
            at = end;
        } else {
            WordRead read1 = readWord(line, at, depth);
            read.glued = read.glued || read1.glued;
            read.decoded = read.decoded || read1.decoded;
            // The command's name quoted or escaped, whatever it is, and any
            // option of a command, are judged as the name or option they
            // are; so is a judged program's name wherever it stands: what a
            // command prints or is handed may be run (`echo 'rm' -rf ~ | sh`,
            // `f() { "$@"; }; f 'rm' …`, a runner no list names).
            if (read1.quoted && spellsNameOrOption(read1.value)) {
                const bool commandName
                    = !evaluating && atName && target == 0 && (commands || isJudgedProgram(read1.value));
                const bool option = read1.value.startsWith('-') && named;
                if (commandName || option || isJudgedProgram(read1.value)) {
                    read.glued = true;
                    read.text.append(read1.value);
                } else {
                    read.text.append(read1.out);
                }
            } else {
                read.text.append(read1.out);
            }
            at = read1.end;
            word.value = std::move(read1.value);
            word.quoted = read1.quoted;
            nameWord(word.value);
        }
        word.to = at;
        word.outTo = read.text.size();
        // A here-string is kept wherever it stands: the shell it feeds may come after it.
        if (!gather && target != 2) {
            target = 0;
            continue;
        }
        // A file descriptor's number before a redirection is no word.
        const bool descriptor = at < line.size() && (line[at] == '<' || line[at] == '>') && !word.value.isEmpty()
            && std::all_of(word.value.cbegin(), word.value.cend(), [](char d) { return d >= '0' && d <= '9'; });
        if (target == 2) {
            hereString = std::move(word);
            hasHereString = true;
        } else if (target == 0 && !descriptor) {
            words.push_back(std::move(word));
        }
        target = 0;
    }
    endCommand();
    return read;
}

} // namespace

namespace {

// A blank, an operator or a backquote: where a word ends for the quick look.
bool endsWord(char c)
{
    return isBlank(c) || isOperator(c) || c == '`';
}

// Whether the word from `from` may stand where a shell takes a command's
// name: first, after an operator or a backquote, or after words that could
// be a wrapper, its options or an assignment. Errs toward yes (a quoted
// word before it), as the quick look must.
bool mayStandAsName(QByteArrayView line, qsizetype from)
{
    // A word no wrapper's argument looks like (sudo -u root, env -C /tmp,
    // ionice -c 3): an option's value where a wrapper stands before it.
    bool values = false;
    for (int words = 0; words < 8; ++words) {
        while (from > 0 && isBlank(line[from - 1]))
            --from;
        if (from == 0)
            return !values;
        const char c = line[from - 1];
        // As the reading does: a parenthesis glued to a word opens no command.
        if (c == '(' && from >= 2 && !isBlank(line[from - 2]) && !isOperator(line[from - 2]) && line[from - 2] != '$'
            && line[from - 2] != '`')
            return false;
        if (isOperator(c) || c == '`')
            return !values && c != '<' && c != '>';
        qsizetype start = from;
        while (start > 0 && !endsWord(line[start - 1]))
            --start;
        const QByteArrayView word = line.sliced(start, from - start);
        if (OptionGrammar::isWrapper(word.sliced(word.lastIndexOf('/') + 1)) || word == "find")
            return true;
        if (!values && (isWrapper(word) || word.contains('\'') || word.contains('"') || word.contains('\\')))
            return true;
        values = values || (!isAssignment(word) && !isWrappersArgument(word));
        from = start;
    }
    return !values;
}

} // namespace

qsizetype substitutionEnd(QByteArrayView text, qsizetype at)
{
    Quoting quoting;
    return constructEnd(text, at, quoting);
}

bool mayReadOtherwise(QByteArrayView line)
{
    return mayReadOtherwiseAs(line, true);
}

bool mayReadOtherwiseAs(QByteArrayView line, bool commands)
{
    // A word is glued only where a run of quotes, escapes and expansions'
    // signs stands between two name bytes (c''url, "cu"rl, cu\rl, a$'b'), or
    // an escaped name byte meets another (\curl); a quote is decoded only
    // after a '$' ($'…', $"…"). Text read again inside a quote is the line's
    // own bytes, at most with backslashes taken out of such a run. A word
    // that, its quotes dropped, is an option, a judged program's name
    // ('rm', \-\r\f) or, in commands, any name where a command's name may
    // stand ("curl" -d, time 'x') is read as that; and text eval, a here-string or a
    // shell's -c is given is read again only where the line names one.
    const auto quoting = [](char c) { return byteClasses[static_cast<unsigned char>(c)] & quotingByte; };
    const qsizetype size = line.size();
    qsizetype at = 0;
    bool quoted = false;
    // Where the last word looked at whole ends.
    qsizetype wordsSeen = 0;
    while (true) {
        while (at < size && !quoting(line[at]))
            ++at;
        if (at >= size)
            return quoted && mayEvaluate(line);
        const qsizetype run = at;
        bool quotes = false;
        while (at < size && quoting(line[at])) {
            if (line[at] == '$' && at + 1 < size
                && (line[at + 1] == '\'' || line[at + 1] == '"' || line[at + 1] == '\\'))
                return true;
            quotes = quotes || line[at] != '$';
            ++at;
        }
        quoted = quoted || quotes;
        // Each word a quote of the run stands in (a backquote ends one).
        for (qsizetype k = run; quotes && k < at; ++k) {
            if (k < wordsSeen || line[k] == '`' || line[k] == '$')
                continue;
            qsizetype from = k;
            while (from > 0 && !endsWord(line[from - 1]))
                --from;
            qsizetype to = k;
            while (to < size && !endsWord(line[to]))
                ++to;
            wordsSeen = to;
            std::array<char, 32> name {};
            qsizetype length = 0;
            bool spells = true;
            for (qsizetype n = from; n < to && spells; ++n) {
                const char c = line[n];
                if (c == '\'' || c == '"' || c == '\\')
                    continue;
                spells = length < qsizetype(name.size())
                    && (isNameByte(c) || c == '-' || c == '.' || c == '/' || c == '+');
                if (spells)
                    name[std::size_t(length++)] = c;
            }
            if (spells && length > 0
                && (name[0] == '-' || isJudgedProgram(QByteArrayView(name.data(), length))
                    || (commands && mayStandAsName(line, from))))
                return true;
        }
        if (at >= size || !isNameByte(line[at]))
            continue;
        if (run > 0 && isNameByte(line[run - 1]))
            return true;
        if (line[at - 1] == '\\' && at + 1 < size && isNameByte(line[at + 1]))
            return true;
    }
}

namespace {

bool endsInOddBackslashes(QByteArrayView line)
{
    qsizetype count = 0;
    while (count < line.size() && line[line.size() - 1 - count] == '\\')
        ++count;
    return count % 2 == 1;
}

// The text a spanning piece gives the program it is handed to, read again.
QByteArray pieceText(QByteArrayView piece)
{
    if (piece.startsWith("$'"))
        return decodeAnsi(piece.sliced(2, piece.size() - 3));
    if (piece.startsWith("$(") || piece.startsWith("${"))
        return piece.sliced(2, piece.size() - 3).toByteArray();
    QByteArray text;
    if (piece.startsWith('"'))
        appendDoubleQuoted(text, piece.sliced(1, piece.size() - 2));
    else
        text = piece.sliced(1, piece.size() - 2).toByteArray();
    return text;
}

// How one reading of a whole file takes what shells take otherwise.
struct Mode
{
    // Unset: a "<<" that shells take otherwise opens no here-document: one
    // inside arithmetic (bash's ((x=1<<E)) and $[1<<E]; dash's subshells and
    // a here-document), or one whose delimiter is $'E' or $"E" (bash ends the
    // body at E, dash at $E).
    bool doubtfulDocuments = true;
    Quoting quoting;
    // Set by the reading: such a here-document was opened.
    bool openedDoubtful = false;
};

// Where a reading's lines are mapped in the file: each to its own offsets
// (base + index, or through offsets for a text unescaped from the file's),
// or all to one outer line's span (a quoted piece's text read again).
struct Map
{
    qsizetype base = 0;
    const std::vector<qsizetype> *offsets = nullptr;
    bool fixed = false;
    qsizetype from = 0;
    qsizetype to = 0;

    qsizetype own(qsizetype at) const
    {
        if (offsets)
            return (*offsets)[std::size_t(std::min<qsizetype>(at, qsizetype(offsets->size()) - 1))];
        return base + at;
    }
};

// A here-document's body as the shell hands it on: with its delimiter
// unquoted (unescape), "\\", "\$" and "\`" lose their backslash and a
// backslash before a line's end joins the lines. offsets maps each byte (and
// the end) to the file.
QByteArray handedOn(QByteArrayView body, bool unescape, const Map &map, qsizetype bodyAt, std::vector<qsizetype> &offsets)
{
    QByteArray out;
    out.reserve(body.size());
    offsets.reserve(std::size_t(body.size()) + 1);
    for (qsizetype at = 0; at < body.size(); ++at) {
        if (unescape && body[at] == '\\' && at + 1 < body.size()) {
            const char next = body[at + 1];
            if (next == '\n') {
                ++at;
                continue;
            }
            if (next == '\\' || next == '$' || next == '`')
                ++at;
        }
        out += body[at];
        offsets.push_back(map.own(bodyAt + at));
    }
    offsets.push_back(map.own(bodyAt + body.size()));
    return out;
}

// readAcrossLines at a depth: lines mapped as map says. own: the text is
// one no other reading sees (a here-document's body unescaped), so a line
// joined there counts as read otherwise. nested: here-documents' bodies
// read inside one another.
void readAcross(QByteArrayView text, bool whole, int depth, const Map &map, Reading &out, bool &any, Mode &mode,
    bool own = false, int nested = 0)
{
    struct Document
    {
        QByteArray end;
        bool tabs = false;
        bool quoted = false;
    };
    std::vector<Document> documents;
    QByteArray logical;
    bool spanned = false;
    bool joinedInWord = false;
    // Pieces that spanned lines, to be read again once their line is out.
    std::vector<std::pair<qsizetype, qsizetype>> pieces;
    qsizetype start = 0;
    qsizetype at = 0;
    const qsizetype size = text.size();
    qsizetype walked = 0;
    const qsizetype walkBudget = 8 * size + 1024 * 1024;
    const auto push = [&](QByteArrayView line, qsizetype from, qsizetype to) {
        out.text.append(line).append('\n');
        out.from.push_back(map.fixed ? map.from : map.own(from));
        out.to.push_back(map.fixed ? map.to : map.own(to));
        out.inner.push_back(map.fixed);
    };
    // A line whose quoting was left unread, held by the reader.
    const auto stop = [&](qsizetype from) {
        const qsizetype own = map.fixed ? map.from : map.own(from);
        if (out.stopped.empty() || out.stopped.back() != own)
            out.stopped.push_back(own);
        any = true;
    };
    bool walkRefused = false;
    // Pieces replaced by '.' on the line: their quotes glue nothing.
    qsizetype placeholders = 0;
    const auto endLine = [&](qsizetype end) {
        // Alone, a placeholder changes no word: only quotes and backslashes besides them do.
        const auto quotesBesides = [&] {
            return logical.count('\\') + logical.count('\'') + logical.count('"') > 2 * placeholders;
        };
        if (whole || ((spanned || own) && (joinedInWord || quotesBesides()))) {
            const bool quoting = logical.contains('\\') || logical.contains('\'') || logical.contains('"');
            stoppedReading = false;
            const LineRead line = quoting ? readLine(logical, 0) : LineRead { logical, false, false };
            if (stoppedReading)
                stop(start);
            const bool changed = line.glued || line.decoded || joinedInWord;
            any = any || (spanned && (whole || changed)) || (own && changed);
            if (whole || changed)
                push(line.text, start, end);
        }
        if (depth >= maxDepth) {
            for (const auto &[from, to] : pieces) {
                if (mayReadOtherwiseAs(pieceText(text.sliced(from, to - from)), false))
                    stop(start);
            }
        } else {
            const Map inner = map.fixed ? map : Map { 0, nullptr, true, map.own(start), map.own(end) };
            for (const auto &[from, to] : pieces) {
                const QByteArray text2 = pieceText(text.sliced(from, to - from));
                // Without a quote or backslash in it, no line of it reads otherwise.
                if (!whole && !text2.contains('\'') && !text2.contains('"') && !text2.contains('\\'))
                    continue;
                readAcross(text2, whole, depth + 1, inner, out, any, mode);
            }
        }
        pieces.clear();
        placeholders = 0;
        // Kept allocated for the next line.
        logical.truncate(0);
        spanned = false;
        joinedInWord = false;
        start = end;
    };
    // Bytes that start a quote, an expansion, a comment, a here-document or a line's end.
    static const std::array<bool, 256> meaningful = [] {
        std::array<bool, 256> table {};
        for (const char c : QByteArrayView("\n\\#'\"`$<"))
            table[static_cast<unsigned char>(c)] = true;
        return table;
    }();
    while (at < size) {
        // Bytes that change nothing are copied a run at a time.
        qsizetype plain = at;
        while (plain < size && !meaningful[static_cast<unsigned char>(text[plain])])
            ++plain;
        if (plain > at) {
            logical.append(text.sliced(at, plain - at));
            at = plain;
            continue;
        }
        const char c = text[at];
        if (c == '\n') {
            endLine(at + 1);
            ++at;
            // The here-documents opened on the line: their bodies follow, no
            // commands here; each is read again as a file of its own (sh <<E
            // runs it), as the shell hands it on.
            for (const Document &document : documents) {
                const qsizetype bodyAt = at;
                qsizetype bodyEnd = size;
                qsizetype after = size;
                while (at < size) {
                    const qsizetype newline = text.indexOf('\n', at);
                    const qsizetype end = newline < 0 ? size : newline;
                    QByteArrayView body = text.sliced(at, end - at);
                    while (document.tabs && body.startsWith('\t'))
                        body = body.sliced(1);
                    const qsizetype lineAt = at;
                    at = newline < 0 ? size : newline + 1;
                    if (body == document.end) {
                        bodyEnd = lineAt;
                        after = at;
                        break;
                    }
                }
                const QByteArrayView body = text.sliced(bodyAt, bodyEnd - bodyAt);
                if (nested < maxDepth) {
                    const bool unescape = !document.quoted && body.contains('\\');
                    if (!unescape && (map.fixed || !map.offsets)) {
                        readAcross(body, whole, depth, map.fixed ? map : Map { map.base + bodyAt }, out, any, mode,
                            own, nested + 1);
                    } else {
                        std::vector<qsizetype> offsets;
                        const QByteArray handed = handedOn(body, unescape, map, bodyAt, offsets);
                        readAcross(handed, whole, depth, map.fixed ? map : Map { 0, &offsets }, out, any, mode,
                            own || handed != body, nested + 1);
                    }
                } else {
                    if (mayReadOtherwise(body))
                        stop(bodyAt);
                    if (whole)
                        push(body, bodyAt, bodyEnd);
                }
                if (whole && bodyEnd < size)
                    push(text.sliced(bodyEnd, after - bodyEnd - (text[after - 1] == '\n' ? 1 : 0)), bodyEnd, after);
            }
            documents.clear();
            start = at;
            continue;
        }
        if (c == '\\') {
            if (at + 1 < size && text[at + 1] == '\n') {
                joinedInWord = joinedInWord
                    || (!logical.isEmpty() && !isBlank(logical.back()) && at + 2 < size && !isBlank(text[at + 2]));
                at += 2;
                continue;
            }
            logical.append(text.sliced(at, std::min<qsizetype>(2, size - at)));
            at += 2;
            continue;
        }
        if (c == '#' && (logical.isEmpty() || isBlank(logical.back()) || isOperator(logical.back()))) {
            const qsizetype newline = text.indexOf('\n', at);
            const qsizetype end = newline < 0 ? size : newline;
            logical.append(text.sliced(at, end - at));
            at = end;
            continue;
        }
        if (c == '<') {
            // "<<" alone opens a here-document; "<<<" is a here-string.
            qsizetype k = at;
            while (k < size && text[k] == '<')
                ++k;
            // Asked only of a "<<": a line of many "<" is not counted again for each.
            const auto doubtfulSign = [&] {
                // Arithmetic left open on the line so far: "((" or "$[" not closed.
                const bool arithmetic
                    = logical.count("((") > logical.count("))") || logical.count("$[") > logical.count(']');
                qsizetype word = k < size && text[k] == '-' ? k + 1 : k;
                while (word < size && (text[word] == ' ' || text[word] == '\t'))
                    ++word;
                return arithmetic
                    || (word + 1 < size && text[word] == '$' && (text[word + 1] == '\'' || text[word + 1] == '"'));
            };
            const bool doubtful = k - at == 2 && doubtfulSign();
            if (k - at == 2 && (mode.doubtfulDocuments || !doubtful)) {
                mode.openedDoubtful = mode.openedDoubtful || doubtful;
                Document document;
                if (k < size && text[k] == '-') {
                    document.tabs = true;
                    ++k;
                }
                while (k < size && (text[k] == ' ' || text[k] == '\t'))
                    ++k;
                // A carriage return is part of the word: the body ends at "E\r".
                while (k < size && text[k] != ' ' && text[k] != '\t' && text[k] != '\n' && !isOperator(text[k])) {
                    const char w = text[k];
                    // bash's $'E' and $"E" end the body at E.
                    if (w == '$' && k + 1 < size && (text[k + 1] == '\'' || text[k + 1] == '"')) {
                        ++k;
                        continue;
                    }
                    if (w == '\'' || w == '"') {
                        const qsizetype close = text.indexOf(w, k + 1);
                        const qsizetype newline = text.indexOf('\n', k);
                        if (close < 0 || (newline >= 0 && newline < close))
                            break;
                        document.end.append(text.sliced(k + 1, close - k - 1));
                        document.quoted = true;
                        k = close + 1;
                    } else if (w == '\\' && k + 1 < size) {
                        document.end.append(text[k + 1]);
                        document.quoted = true;
                        k += 2;
                    } else {
                        document.end.append(w);
                        ++k;
                    }
                }
                if (!document.end.isEmpty())
                    documents.push_back(std::move(document));
            }
            logical.append(text.sliced(at, k - at));
            at = k;
            continue;
        }
        // A quote or an expansion: through to its end, wherever that is.
        const bool ansi = c == '$' && at + 1 < size && text[at + 1] == '\'';
        const bool construct = c != '$'
            || (at + 1 < size && ((ansi && !mode.quoting.dash) || text[at + 1] == '(' || text[at + 1] == '{'));
        // Walks that reach no end are bounded: past the budget, an opener is a plain byte.
        const qsizetype close = construct && walked <= walkBudget ? constructEnd(text, at, mode.quoting) : -1;
        // Refused, not unclosed: held once where the rest could read otherwise.
        if (construct && walked > walkBudget && !walkRefused) {
            walkRefused = true;
            if (mayReadOtherwise(text.sliced(at)))
                stop(start);
        }
        walked += (close < 0 ? size : close) - at;
        if (close < 0) {
            // Left open to the end: read as a plain byte, as a line's reading does.
            logical.append(c);
            ++at;
            continue;
        }
        const QByteArrayView piece = text.sliced(at, close + 1 - at);
        // Inside all but single quotes a backslash before a line's end joins the lines.
        QByteArray joined;
        const bool literal = c == '\'' || ansi;
        if (!literal && piece.contains("\\\n"))
            joined = piece.toByteArray().replace("\\\n", "");
        if (joined.isNull() ? piece.contains('\n') : joined.contains('\n')) {
            spanned = true;
            ++placeholders;
            logical.append("'.'");
            pieces.push_back({ at, close + 1 });
        } else {
            logical.append(joined.isNull() ? piece : QByteArrayView(joined));
        }
        at = close + 1;
    }
    if (!logical.isEmpty() || spanned)
        endLine(size);
}

} // namespace

std::vector<Reading> readAcrossLines(QByteArrayView text, bool whole)
{
    // Nothing can span a line without a quote, an expansion or a here-document.
    if (!text.contains('\'') && !text.contains('"') && !text.contains('`') && !text.contains("$(")
        && !text.contains("${") && !text.contains("<<"))
        return {};
    std::vector<Reading> readings;
    // As bash reads it; then, where a here-document was opened or dash
    // quotes otherwise, as a shell that differs there: neither trusted alone.
    Mode first;
    const auto readAs = [&](Mode mode) {
        searchBudget = 16 * text.size() + 1024 * 1024;
        Reading reading;
        bool any = false;
        readAcross(text, whole, 0, Map {}, reading, any, mode);
        if (any)
            readings.push_back(std::move(reading));
        return mode;
    };
    first = readAs(first);
    if (first.openedDoubtful)
        readAs(Mode { false, {}, false });
    if (first.quoting.differs) {
        readAs(Mode { true, Quoting { true, false }, false });
        if (first.openedDoubtful)
            readAs(Mode { false, Quoting { true, false }, false });
    }
    return readings;
}

std::optional<Reading> read(QByteArrayView text, bool whole)
{
    // Nothing to join and nothing quoted: read as written.
    if (!text.contains('\\') && !text.contains('\'') && !text.contains('"'))
        return std::nullopt;
    // The whole text is wanted only where a line is joined inside a word or
    // an ANSI-C quote is decoded: most text holds neither.
    if (whole && !holdsPair(text, '$', '\'')) {
        bool joinsInWord = false;
        for (qsizetype at = 0; at + 1 < text.size() && !joinsInWord;) {
            const void *found = std::memchr(text.data() + at, '\\', static_cast<std::size_t>(text.size() - 1 - at));
            if (!found)
                break;
            at = static_cast<const char *>(found) - text.data();
            if (text[at + 1] == '\n')
                joinsInWord = at > 0 && !isBlank(text[at - 1]) && at + 2 < text.size() && !isBlank(text[at + 2]);
            ++at;
        }
        if (!joinsInWord)
            return std::nullopt;
    }
    searchBudget = 16 * text.size() + 1024 * 1024;
    Reading reading;
    // Whether any line reads otherwise; for the whole text, whether any word does past what
    // a reader of words already takes (quotes and backslashes dropped, lines joined at a blank).
    bool any = false;
    // Lines joined at a backslash, put together here; any other line is read where it stands.
    QByteArray joinedText;
    qsizetype at = 0;
    while (at < text.size()) {
        const qsizetype start = at;
        joinedText.truncate(0);
        bool joined = false;
        bool joinedInWord = false;
        QByteArrayView logical;
        while (true) {
            const void *newline = std::memchr(text.data() + at, '\n', static_cast<std::size_t>(text.size() - at));
            const qsizetype end = newline ? static_cast<const char *>(newline) - text.data() : text.size();
            const QByteArrayView physical = text.sliced(at, end - at);
            at = end + 1;
            if (newline && endsInOddBackslashes(physical)) {
                const QByteArrayView kept = physical.first(physical.size() - 1);
                joinedText.append(kept);
                joined = true;
                joinedInWord = joinedInWord
                    || (!kept.isEmpty() && !isBlank(kept.back()) && at < text.size() && !isBlank(text[at]));
                if (at < text.size())
                    continue;
                break;
            }
            if (joined)
                joinedText.append(physical);
            else
                logical = physical;
            break;
        }
        if (joined)
            logical = joinedText;
        // A line with nothing a shell reads otherwise is taken as written;
        // where only changed lines are kept, one that cannot change is not read.
        const bool quoting = logical.contains('\\') || logical.contains('\'') || logical.contains('"');
        const bool asked = quoting && (whole || joinedInWord || mayReadOtherwise(logical));
        stoppedReading = false;
        const LineRead line = asked ? readLine(logical, 0) : LineRead {};
        if (stoppedReading && (!whole || joinedInWord || mayReadOtherwise(logical))) {
            reading.stopped.push_back(start);
            any = true;
        }
        // A line joined at a blank reads as its lines did, one after the other.
        const bool changed = line.glued || line.decoded || joinedInWord;
        any = any || (whole ? joinedInWord || line.decoded : changed);
        if (whole || changed) {
            reading.text.append(asked ? QByteArrayView(line.text) : logical).append('\n');
            reading.from.push_back(start);
            reading.to.push_back(std::min(at, text.size()));
        }
    }
    if (!any)
        return std::nullopt;
    return reading;
}

QByteArray unquoted(QByteArrayView word)
{
    searchBudget = 16 * word.size() + 1024;
    return readWord(word, 0, maxDepth).out;
}

std::vector<int> scannerLines(QByteArrayView text, const std::vector<qsizetype> &offsets)
{
    std::vector<int> lines;
    lines.reserve(offsets.size());
    int line = 1;
    qsizetype at = 0;
    for (const qsizetype offset : offsets) {
        for (; at < offset && at < text.size(); ++at) {
            if (text[at] == '\n' || (text[at] == '\r' && (at + 1 >= text.size() || text[at + 1] != '\n')))
                ++line;
        }
        lines.push_back(line);
    }
    return lines;
}

bool spellsByEscapes(QByteArrayView text)
{
    const auto isOctal = [](char c) { return c >= '0' && c <= '7'; };
    const auto isHex
        = [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); };
    if (text.contains("%b"))
        return true;
    for (qsizetype at = text.indexOf('\\'); at >= 0 && at + 2 < text.size(); at = text.indexOf('\\', at + 1)) {
        const char next = text[at + 1];
        if ((next == 'x' || next == 'u' || next == 'U') && isHex(text[at + 2]))
            return true;
        if (isOctal(next) && isOctal(text[at + 2]))
            return true;
    }
    return false;
}

} // namespace ShellWords
