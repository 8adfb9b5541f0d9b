#include "Skills/RunnersInCode.h"

#include "Core/ByteSearch.h"
#include "Skills/MultiNeedleMatcher.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace RunnersInCode {
namespace {

bool isWordByte(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

bool isSpace(char c)
{
    return c == ' ' || c == '\t';
}

// One line of the file and where a word found in it stands.
struct Place
{
    QByteArrayView line;
    // The word's offset in the line, and one past its end.
    qsizetype at = 0;
    qsizetype end = 0;

    // The last byte before the word that is no space; 0 at the line's start.
    char before() const
    {
        qsizetype back = at - 1;
        while (back >= 0 && isSpace(line[back]))
            --back;
        return back < 0 ? '\0' : line[back];
    }
    // The word before this one (letters only), or empty.
    QByteArrayView wordBefore() const
    {
        qsizetype back = at - 1;
        while (back >= 0 && isSpace(line[back]))
            --back;
        const qsizetype last = back;
        while (back >= 0 && isWordByte(line[back]))
            --back;
        return line.sliced(back + 1, last - back);
    }
    // The name a member sign stands after (globalThis in globalThis.eval), or empty.
    QByteArrayView receiver() const
    {
        if (at == 0 || line[at - 1] != '.')
            return {};
        qsizetype back = at - 2;
        while (back >= 0 && (isWordByte(line[back]) || line[back] == ':'))
            --back;
        return line.sliced(back + 1, at - 2 - back);
    }
    qsizetype nextAt() const
    {
        qsizetype next = end;
        while (next < line.size() && isSpace(line[next]))
            ++next;
        return next;
    }
    char after() const
    {
        const qsizetype next = nextAt();
        return next < line.size() ? line[next] : '\0';
    }
};

bool isComment(QByteArrayView line)
{
    const QByteArrayView trimmed = line.trimmed();
    return trimmed.startsWith('#') || trimmed.startsWith("//") || trimmed.startsWith("/*")
        || trimmed.startsWith('*') || trimmed.startsWith("<!--");
}

// Walks the file's lines once, however many places a search stops at: the
// line that holds a byte, its number (LF, CR LF and a lone CR each end one,
// as the scanner counts), and whether a quote is open at the byte (a
// string's text, JSON's prose or a message, is no statement).
class LineCursor
{
public:
    explicit LineCursor(QByteArrayView bytes)
        : m_bytes(bytes)
        , m_hasCr(ByteSearch::holds(bytes, '\r'))
    {
    }

    // Places must come in order.
    void moveTo(qsizetype at)
    {
        if (at >= m_stop && m_stop >= 0) {
            if (!m_hasCr) {
                // Only LF ends a line: memchr finds each.
                for (qsizetype k = ByteSearch::indexOf(m_bytes.first(at), '\n', m_start); k >= 0;
                     k = ByteSearch::indexOf(m_bytes.first(at), '\n', k + 1)) {
                    ++m_number;
                    m_start = k + 1;
                }
            } else {
                for (qsizetype k = m_start; k < at; ++k) {
                    if (isLineEnd(k)) {
                        ++m_number;
                        m_start = k + 1;
                    }
                }
            }
            m_stop = -1;
        }
        if (m_stop < 0) {
            m_stop = m_start;
            while (m_stop < m_bytes.size() && m_bytes[m_stop] != '\n' && m_bytes[m_stop] != '\r')
                ++m_stop;
            m_quoteAt = m_start;
            m_open = 0;
        }
        for (; m_quoteAt < at; ++m_quoteAt) {
            const char c = m_bytes[m_quoteAt];
            if (m_open && c == '\\')
                ++m_quoteAt;
            else if (m_open && c == m_open)
                m_open = 0;
            else if (!m_open && (c == '"' || c == '\'' || c == '`'))
                m_open = c;
        }
    }
    QByteArrayView line() const { return m_bytes.sliced(m_start, m_stop - m_start); }
    qsizetype lineStart() const { return m_start; }
    int number() const { return m_number; }
    bool insideString() const { return m_open != 0; }

private:
    bool isLineEnd(qsizetype k) const
    {
        return m_bytes[k] == '\n'
            || (m_bytes[k] == '\r' && (k + 1 >= m_bytes.size() || m_bytes[k + 1] != '\n'));
    }

    QByteArrayView m_bytes;
    qsizetype m_start = 0;
    qsizetype m_stop = 0;
    qsizetype m_quoteAt = 0;
    int m_number = 1;
    char m_open = 0;
    bool m_hasCr = false;
};

// The next place of needle at or after from, or -1: a plain search, where
// QByteArrayView::indexOf builds a skip table anew at every call.
qsizetype findFrom(QByteArrayView bytes, QByteArrayView needle, qsizetype from)
{
    return ByteSearch::indexOf(bytes, std::string_view(needle.data(), std::size_t(needle.size())), from);
}

// Calls every place the word stands whole in the file, on a line that is no
// comment and outside a string, with its line's number.
template <typename Visit> bool forEachPlace(QByteArrayView bytes, std::string_view word, Visit &&visit)
{
    const QByteArrayView needle(word.data(), qsizetype(word.size()));
    LineCursor cursor(bytes);
    for (qsizetype at = findFrom(bytes, needle, 0); at >= 0; at = findFrom(bytes, needle, at + 1)) {
        const qsizetype end = at + needle.size();
        if ((at > 0 && (isWordByte(bytes[at - 1]) || bytes[at - 1] == '$'))
            || (end < bytes.size() && isWordByte(bytes[end])))
            continue;
        cursor.moveTo(at);
        if (cursor.insideString() || isComment(cursor.line()))
            continue;
        const qsizetype start = cursor.lineStart();
        if (visit(Place { cursor.line(), at - start, end - start }, cursor.number()))
            return true;
    }
    return false;
}

// Every word the readings below look for, each its own bit: one pass over
// the file tells which of them it holds at all (most hold none), so a
// search of the whole file runs only for those.
constexpr std::array searchedWords { "eval", "exec", "execfile", "Function", "__import__", "require", "load",
    "require_relative", "instance_eval", "class_eval", "module_eval", "instance_exec", "system", "spawn",
    "popen", "popen2", "popen3", "capture2", "capture2e", "capture3", "`", "%x(", "%x{", "%x[" };

class WordsPresent
{
public:
    explicit WordsPresent(QByteArrayView bytes)
    {
        static const MultiNeedleMatcher matcher = [] {
            QList<std::pair<QByteArray, std::uint32_t>> needles;
            for (std::size_t k = 0; k < searchedWords.size(); ++k)
                needles.append({ searchedWords[k], std::uint32_t(1) << k });
            return MultiNeedleMatcher(needles);
        }();
        m_bits = matcher.match(bytes).groups;
    }
    bool has(std::string_view word) const
    {
        for (std::size_t k = 0; k < searchedWords.size(); ++k) {
            if (word == searchedWords[k])
                return (m_bits >> k) & 1;
        }
        return true;
    }

private:
    std::uint32_t m_bits = 0;
};

// Globals a runner is reached through by name (globalThis.eval(t) is eval).
bool isGlobalObject(QByteArrayView name)
{
    static constexpr std::array names { "globalThis", "global", "window", "self", "top", "parent", "frames" };
    return std::any_of(names.begin(), names.end(), [&](const char *one) { return name == one; });
}

// eval, exec or Function handed on as a value rather than called where it
// stands: map(exec, …), run = (exec), {'x': exec}, [t].forEach(eval),
// Reflect.construct(Function, …), return eval. Keys (eval: true),
// keyword arguments (exec=True), members (x.exec) and type names
// (cb: Function) are no such value.
Found runnerTakenAsValue(QByteArrayView bytes, const WordsPresent &present)
{
    Found found;
    for (const char *runner : { "eval", "exec", "execfile", "Function", "__import__", "require" }) {
        const bool isFunction = std::string_view(runner) == "Function";
        if (!present.has(runner))
            continue;
        forEachPlace(bytes, runner, [&](const Place &place, int lineNumber) {
            const char before = place.before();
            const char after = place.after();
            if (before == '.') {
                if (!isGlobalObject(place.receiver()))
                    return false;
                found = { lineNumber, runner };
                return true;
            }
            if (after == '(' || after == '.' || after == '`' || isWordByte(after) || after == '\''
                || after == '"')
                return false;
            // A key or a keyword argument; a comparison is a value all the same.
            const qsizetype next = place.nextAt();
            if (after == ':'
                || (after == '=' && (next + 1 >= place.line.size() || place.line[next + 1] != '=')))
                return false;
            const QByteArrayView word = place.wordBefore();
            if (word == "typeof" || word == "instanceof" || word == "def" || word == "function"
                || word == "class" || word == "import" || word == "as")
                return false;
            const bool byPlace
                = std::string_view(isFunction ? "([,={?" : "([,=:{?").find(before) != std::string_view::npos
                || word == "return" || word == "yield";
            // Type names (cb: Function | null) are no values: Function counts by its place alone.
            const bool byFollower = !isFunction && after != '\0'
                && std::string_view(",)]};").find(after) != std::string_view::npos;
            if (!byPlace && !byFollower)
                return false;
            // x == eval, x != eval: a comparison hands nothing on.
            if (before == '=') {
                const QByteArrayView head = place.line.first(place.at).trimmed();
                const char earlier = head.size() >= 2 ? head[head.size() - 2] : '\0';
                if (earlier == '=' || earlier == '!' || earlier == '<' || earlier == '>')
                    return false;
            }
            found = { lineNumber, runner };
            return true;
        });
        if (found)
            return found;
    }
    return found;
}

// Whether a statement may start where the word stands: the line's start,
// after ; { | = ( , or a word that begins one (then, do, and, unless…).
bool startsStatement(const Place &place)
{
    const char before = place.before();
    if (before == '\0' || std::string_view(";{|=(,&?:").find(before) != std::string_view::npos)
        return true;
    static constexpr std::array words { "then", "do", "else", "begin", "return", "rescue", "ensure" };
    const QByteArrayView word = place.wordBefore();
    return std::any_of(words.begin(), words.end(), [&](const char *one) { return word == one; });
}

// The argument a statement's word is given, with or without parentheses:
// nullopt when it is a literal written out whole, else what stands first.
enum class Argument { none, literal, putTogether };

Argument argumentOf(const Place &place, QByteArray *literal)
{
    qsizetype at = place.nextAt();
    const QByteArrayView line = place.line;
    const bool parenthesised = at < line.size() && line[at] == '(';
    if (!parenthesised && at == place.end)
        return Argument::none;
    if (parenthesised) {
        ++at;
        while (at < line.size() && isSpace(line[at]))
            ++at;
    }
    if (at >= line.size())
        return Argument::none;
    const char first = line[at];
    if (first == '\'' || first == '"') {
        const qsizetype close = line.indexOf(first, at + 1);
        if (close < 0)
            return Argument::putTogether;
        const QByteArrayView text = line.sliced(at + 1, close - at - 1);
        // Ruby fills "#{…}" in a double-quoted string.
        if (first == '"' && text.contains("#{"))
            return Argument::putTogether;
        qsizetype next = close + 1;
        while (next < line.size() && isSpace(line[next]))
            ++next;
        if (next < line.size()
            && (line[next] == '+' || line[next] == '%' || line[next] == '.' || line[next] == '<'))
            return Argument::putTogether;
        if (literal)
            *literal = text.toByteArray();
        return Argument::literal;
    }
    const bool name = (isWordByte(first) && !(first >= '0' && first <= '9')) || first == '@' || first == '$';
    if (!name)
        return first == '`' ? Argument::putTogether : Argument::none;
    if (parenthesised)
        return Argument::putTogether;
    // Without parentheses, a name is code only where code goes on after it
    // (load f, load f if x, load File.join(d, f)); prose goes on with words
    // ("load the model", "require it.").
    qsizetype end = at + 1;
    while (end < line.size() && isWordByte(line[end]))
        ++end;
    if (end >= line.size())
        return Argument::putTogether;
    const char next = line[end];
    if (next == '.')
        return end + 1 < line.size() && (isWordByte(line[end + 1]) || line[end + 1] == '(')
            ? Argument::putTogether
            : Argument::none;
    if (std::string_view(";),#}([+").find(next) != std::string_view::npos)
        return Argument::putTogether;
    if (next != ' ' && next != '\t')
        return Argument::none;
    const QByteArrayView rest = line.sliced(end).trimmed();
    for (const char *goesOn : { "if ", "unless ", "rescue", "||", "&&", "+", "or ", "and ", "#", ";" }) {
        if (rest.startsWith(goesOn))
            return Argument::putTogether;
    }
    return rest.isEmpty() ? Argument::putTogether : Argument::none;
}

// Receivers through which the runners below are reached as themselves.
bool isRunnerModule(QByteArrayView name)
{
    static constexpr std::array names { "Kernel", "::Kernel", "IO", "Open3", "Process", "os" };
    return std::any_of(names.begin(), names.end(), [&](const char *one) { return name == one; });
}

// Python's import statements at a line's start: the modules they name.
std::vector<Found> importedModules(QByteArrayView bytes)
{
    std::vector<Found> modules;
    if (!bytes.contains("import "))
        return modules;
    int lineNumber = 0;
    for (qsizetype start = 0; start < bytes.size() && modules.size() < 256;) {
        qsizetype end = start;
        while (end < bytes.size() && bytes[end] != '\n' && bytes[end] != '\r')
            ++end;
        // CR LF ends one line, as the scanner counts.
        const qsizetype next
            = end + (end + 1 < bytes.size() && bytes[end] == '\r' && bytes[end + 1] == '\n' ? 2 : 1);
        ++lineNumber;
        const QByteArrayView line = bytes.sliced(start, end - start).trimmed();
        start = next;
        QByteArrayView names;
        if (line.startsWith("import ")) {
            names = line.sliced(7);
        } else if (line.startsWith("from ")) {
            const qsizetype import = line.indexOf(" import ");
            if (import < 0)
                continue;
            names = line.sliced(5, import - 5).trimmed();
            while (names.startsWith('.'))
                names = names.sliced(1);
        } else {
            continue;
        }
        for (qsizetype at = 0; at < names.size();) {
            while (at < names.size() && (names[at] == ' ' || names[at] == ',' || names[at] == '('))
                ++at;
            qsizetype stop = at;
            while (stop < names.size() && (isWordByte(names[stop]) || names[stop] == '.'))
                ++stop;
            if (stop == at)
                break;
            modules.push_back({ lineNumber, names.sliced(at, stop - at).toByteArray() });
            // "a as b": the name after as is no module.
            at = names.indexOf(',', stop);
            if (at < 0)
                break;
        }
    }
    return modules;
}

} // namespace

Runners of(QByteArrayView bytes, bool shell)
{
    Runners runners;
    const WordsPresent present(bytes);
    runners.runs = runnerTakenAsValue(bytes, present);
    // Ruby's loaders (Python 2's execfile too) given a name put together at run time.
    for (const char *loader : { "load", "require", "require_relative", "execfile" }) {
        if (runners.loads)
            break;
        if (!present.has(loader))
            continue;
        forEachPlace(bytes, loader, [&](const Place &place, int lineNumber) {
            const QByteArrayView receiver = place.receiver();
            if (!receiver.isEmpty() ? !isRunnerModule(receiver) : !startsStatement(place))
                return false;
            if (argumentOf(place, nullptr) != Argument::putTogether)
                return false;
            // A path beside the file itself is the package's own.
            const QByteArrayView rest = place.line.sliced(place.end);
            if (rest.contains("__dir__") || rest.contains("__FILE__") || rest.contains("__dirname")
                || rest.contains("__file__") || rest.contains("File.dirname")
                || rest.contains("File.expand_path"))
                return false;
            runners.loads = { lineNumber, loader };
            return true;
        });
    }
    if (!shell)
        runners.modules = importedModules(bytes);
    if (shell || runners.runs)
        return runners;
    // Runners of text or of a command line, in a file no shell reads whole.
    for (const char *runner : { "eval", "instance_eval", "class_eval", "module_eval", "instance_exec",
             "system", "exec", "spawn", "popen", "popen2", "popen3", "capture2", "capture2e", "capture3" }) {
        if (!present.has(runner))
            continue;
        forEachPlace(bytes, runner, [&](const Place &place, int lineNumber) {
            const QByteArrayView receiver = place.receiver();
            if (!receiver.isEmpty() ? !isRunnerModule(receiver) : !startsStatement(place))
                return false;
            if (argumentOf(place, nullptr) != Argument::putTogether)
                return false;
            runners.runs = { lineNumber, runner };
            return true;
        });
        if (runners.runs)
            return runners;
    }
    // Ruby's command substitution filled in at run time: `…#{x}…`, %x(…#{x}…).
    for (const char *opening : { "`", "%x(", "%x{", "%x[" }) {
        if (!present.has(opening))
            continue;
        const QByteArrayView open(opening);
        LineCursor cursor(bytes);
        for (qsizetype at = findFrom(bytes, open, 0); at >= 0; at = findFrom(bytes, open, at + 1)) {
            cursor.moveTo(at);
            const qsizetype stop = cursor.lineStart() + cursor.line().size();
            const QByteArrayView rest = bytes.sliced(at + open.size(), stop - at - open.size());
            const qsizetype close = rest.indexOf(open == "`" ? '`'
                    : open[2] == '('                         ? ')'
                    : open[2] == '{'                         ? '}'
                                                             : ']');
            if (close >= 0 && rest.first(close).contains("#{")) {
                runners.runs = { cursor.number(), "command substitution" };
                return runners;
            }
            // An opening never closed on its line: the line is done.
            if (close < 0)
                at = stop;
            else if (open == "`")
                at += open.size() + close;
        }
    }
    return runners;
}

} // namespace RunnersInCode
