#include "Skills/WrittenNameValue.h"

#include <algorithm>
#include <array>
#include <vector>

namespace {

using Language = WrittenNameValue::Language;

bool identifierByte(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// Path joins as os.path.join and path.join make them: an absolute part starts again.
QByteArray joinedPath(const std::vector<QByteArray> &parts)
{
    QByteArray out;
    for (const QByteArray &part : parts) {
        if (part.startsWith('/') || out.isEmpty())
            out = part;
        else
            out += (out.endsWith('/') ? "" : "/") + part;
    }
    return out;
}

// The home folder and the program's own folder, as each language names them.
constexpr std::array homeSpellings { "os.environ['HOME']", "os.environ[\"HOME\"]", "os.environ.get('HOME')",
    "os.environ.get(\"HOME\")", "os.getenv('HOME')", "os.getenv(\"HOME\")", "os.path.expanduser('~')",
    "os.path.expanduser(\"~\")", "pathlib.Path.home()", "Path.home()", "process.env.HOME", "process.env['HOME']",
    "process.env[\"HOME\"]", "require('os').homedir()", "require(\"os\").homedir()", "os.homedir()", "homedir()",
    "$ENV{HOME}", "$ENV{'HOME'}", "$ENV{\"HOME\"}", "ENV['HOME']", "ENV[\"HOME\"]", "ENV.fetch('HOME')",
    "ENV.fetch(\"HOME\")", "Dir.home", "getenv('HOME')", "getenv(\"HOME\")" };
constexpr std::array ownFolderSpellings { "os.path.dirname(os.path.abspath(__file__))", "os.path.dirname(__file__)",
    "os.getcwd()", "process.cwd()", "__dirname", "Dir.pwd", "__dir__", "File.dirname(__FILE__)" };
// Calls whose value is their arguments joined as a path, or their one argument as it stands.
constexpr std::array joiningCalls { "os.path.join(", "posixpath.join(", "path.join(", "path.resolve(", "File.join(",
    "pathlib.Path(", "Path(", "PurePath(", "catfile(" };
constexpr std::array keepingCalls { "os.path.expanduser(", "os.path.abspath(", "os.path.realpath(",
    "os.path.normpath(", "path.normalize(", "File.expand_path(", "str(", "String(", "os.fspath(" };
constexpr std::array keepingMethods { ".expanduser()", ".resolve()", ".absolute()", ".to_s", ".toString()" };

class Reader
{
public:
    Reader(QByteArrayView text, QByteArrayView program, Language language, int depth)
        : m_text(text)
        , m_program(program)
        , m_language(language)
        , m_depth(depth)
    {
    }

    std::optional<QByteArray> whole()
    {
        std::optional<QByteArray> value = expression();
        skipBlanks();
        if (!value || m_at != m_text.size())
            return std::nullopt;
        return value;
    }

private:
    void skipBlanks()
    {
        while (m_at < m_text.size() && (m_text[m_at] == ' ' || m_text[m_at] == '\t' || m_text[m_at] == '\n' || m_text[m_at] == '\r'))
            ++m_at;
    }
    bool take(QByteArrayView token)
    {
        skipBlanks();
        if (!m_text.sliced(m_at).startsWith(token))
            return false;
        m_at += token.size();
        return true;
    }
    bool python() const { return m_language == Language::pythonOrJavaScript; }

    std::optional<QByteArray> expression()
    {
        std::optional<QByteArray> value = term();
        while (value) {
            skipBlanks();
            if (m_at >= m_text.size())
                break;
            const char c = m_text[m_at];
            const bool concatenates = (c == '+' && m_language != Language::perl)
                || (c == '.' && m_language == Language::perl && !m_text.sliced(m_at).startsWith(".."));
            const bool divides = c == '/' && python();
            if (!concatenates && !divides)
                break;
            ++m_at;
            const std::optional<QByteArray> next = term();
            if (!next)
                return std::nullopt;
            *value = divides ? joinedPath({ *value, *next }) : *value + *next;
        }
        return value;
    }

    // Arguments up to the closing parenthesis or bracket, each an expression.
    std::optional<std::vector<QByteArray>> arguments(char close)
    {
        std::vector<QByteArray> values;
        if (take(QByteArrayView(&close, 1)))
            return values;
        while (true) {
            const std::optional<QByteArray> value = expression();
            if (!value)
                return std::nullopt;
            values.push_back(*value);
            if (take(QByteArrayView(&close, 1)))
                return values;
            if (!take(","))
                return std::nullopt;
            // A trailing comma before the close.
            if (take(QByteArrayView(&close, 1)))
                return values;
        }
    }

    std::optional<QByteArray> term()
    {
        std::optional<QByteArray> value = primary();
        // Methods that keep the value, or join a list by it.
        while (value) {
            bool kept = false;
            for (const char *method : keepingMethods)
                kept = kept || take(method);
            if (kept)
                continue;
            if (python() && take(".join(")) {
                const QByteArray separator = *value;
                skipBlanks();
                const char open = m_at < m_text.size() ? m_text[m_at] : 0;
                if (open != '[' && open != '(')
                    return std::nullopt;
                ++m_at;
                const std::optional<std::vector<QByteArray>> parts = arguments(open == '[' ? ']' : ')');
                if (!parts || !take(")"))
                    return std::nullopt;
                value = parts->empty() ? QByteArray() : parts->front();
                for (std::size_t k = 1; parts && k < parts->size(); ++k)
                    *value += separator + (*parts)[k];
                continue;
            }
            break;
        }
        return value;
    }

    std::optional<QByteArray> primary()
    {
        skipBlanks();
        if (m_at >= m_text.size() || m_depth > 8)
            return std::nullopt;
        QByteArrayView rest = m_text.sliced(m_at);
        for (const char *home : homeSpellings) {
            if (rest.startsWith(home) && !(m_at > 0 && identifierByte(m_text[m_at - 1]))) {
                m_at += qsizetype(qstrlen(home));
                return QByteArray("~");
            }
        }
        for (const char *own : ownFolderSpellings) {
            if (rest.startsWith(own)) {
                m_at += qsizetype(qstrlen(own));
                return QByteArray(".");
            }
        }
        // Perl's File::…->catfile(…): the class before the arrow is no part of the path.
        if (rest.startsWith("File::")) {
            const qsizetype arrow = rest.indexOf("->catfile(");
            const QByteArrayView module = rest.first(arrow < 0 ? 0 : arrow);
            if (arrow > 0 && std::all_of(module.begin(), module.end(), [](char c) { return c == ':' || identifierByte(c); })) {
                m_at += arrow + 2;
                rest = rest.sliced(arrow + 2);
            }
        }
        for (const char *call : joiningCalls) {
            if (rest.startsWith(call)) {
                m_at += qsizetype(qstrlen(call));
                const std::optional<std::vector<QByteArray>> parts = arguments(')');
                if (!parts)
                    return std::nullopt;
                return joinedPath(*parts);
            }
        }
        for (const char *call : keepingCalls) {
            if (rest.startsWith(call)) {
                m_at += qsizetype(qstrlen(call));
                const std::optional<std::vector<QByteArray>> parts = arguments(')');
                if (!parts || parts->size() != 1)
                    return std::nullopt;
                return parts->front();
            }
        }
        const char c = rest.front();
        if (c == '(') {
            ++m_at;
            const std::optional<QByteArray> inner = expression();
            return inner && take(")") ? inner : std::nullopt;
        }
        // ['a', 'sh'].join('.'), a list of JavaScript or Ruby joined.
        if (c == '[' && !python()) {
            ++m_at;
            const std::optional<std::vector<QByteArray>> parts = arguments(']');
            if (!parts || !take(".join("))
                return std::nullopt;
            const std::optional<QByteArray> separator = expression();
            if (!separator || !take(")"))
                return std::nullopt;
            QByteArray joined;
            for (std::size_t k = 0; k < parts->size(); ++k)
                joined += (k ? *separator : QByteArray()) + (*parts)[k];
            return joined;
        }
        // Python's string prefixes: r, b, u, f and two of them.
        qsizetype quoteAt = 0;
        bool formatted = false;
        if (python()) {
            while (quoteAt < 2 && quoteAt < rest.size() && QByteArrayView("rRbBuUfF").contains(rest[quoteAt])) {
                formatted = formatted || rest[quoteAt] == 'f' || rest[quoteAt] == 'F';
                ++quoteAt;
            }
        }
        if (quoteAt < rest.size() && (rest[quoteAt] == '\'' || rest[quoteAt] == '"' || rest[quoteAt] == '`')) {
            m_at += quoteAt;
            return literal(formatted);
        }
        if (quoteAt > 0 && quoteAt < rest.size() && identifierByte(rest[quoteAt]))
            quoteAt = 0;
        return variable();
    }

    // A quoted literal from m_at; its interpolations read as expressions.
    std::optional<QByteArray> literal(bool formatted)
    {
        const char q = m_text[m_at++];
        const bool interpolates = (python() && (formatted || q == '`')) || (!python() && q == '"');
        QByteArray out;
        while (m_at < m_text.size()) {
            const char c = m_text[m_at];
            if (c == q) {
                ++m_at;
                return out;
            }
            if (c == '\\' && m_at + 1 < m_text.size()) {
                // Only a quote or a backslash is known to stand for itself.
                const char next = m_text[m_at + 1];
                if (next != q && next != '\\' && next != '/' && next != '.')
                    return std::nullopt;
                out += next;
                m_at += 2;
                continue;
            }
            if (interpolates) {
                QByteArrayView close;
                if (python() && q == '`' && m_text.sliced(m_at).startsWith("${"))
                    close = "}", m_at += 2;
                else if (python() && formatted && c == '{' && !m_text.sliced(m_at).startsWith("{{"))
                    close = "}", m_at += 1;
                else if (m_language == Language::ruby && m_text.sliced(m_at).startsWith("#{"))
                    close = "}", m_at += 2;
                else if (m_language == Language::perl && (c == '$' || c == '@'))
                    return perlInterpolation(q, out);
                if (!close.isEmpty()) {
                    const qsizetype end = m_text.indexOf(close, m_at);
                    if (end < 0)
                        return std::nullopt;
                    const std::optional<QByteArray> inner
                        = Reader(m_text.sliced(m_at, end - m_at), m_program, m_language, m_depth + 1).whole();
                    if (!inner)
                        return std::nullopt;
                    out += *inner;
                    m_at = end + 1;
                    continue;
                }
                if (python() && formatted && m_text.sliced(m_at).startsWith("{{"))
                    ++m_at;
            }
            out += c;
            ++m_at;
        }
        return std::nullopt;
    }

    // The rest of a Perl string after a $ or @: $ENV{HOME} or a name assigned once.
    std::optional<QByteArray> perlInterpolation(char q, QByteArray out)
    {
        if (m_text[m_at] == '@')
            return std::nullopt;
        if (m_text.sliced(m_at).startsWith("$ENV{HOME}") || m_text.sliced(m_at).startsWith("$ENV{'HOME'}")) {
            m_at += m_text.sliced(m_at).startsWith("$ENV{HOME}") ? 10 : 12;
            out += '~';
        } else {
            qsizetype end = m_at + 1;
            const bool braced = end < m_text.size() && m_text[end] == '{';
            if (braced)
                ++end;
            const qsizetype nameAt = end;
            while (end < m_text.size() && identifierByte(m_text[end]))
                ++end;
            if (end == nameAt || (braced && (end >= m_text.size() || m_text[end] != '}')))
                return std::nullopt;
            // $x[…], $x{…}, $x->…: an element, not the name.
            if (!braced && end < m_text.size() && (m_text[end] == '[' || m_text[end] == '{' || m_text.sliced(end).startsWith("->")))
                return std::nullopt;
            const std::optional<QByteArray> value = assigned("$" + m_text.sliced(nameAt, end - nameAt).toByteArray());
            if (!value)
                return std::nullopt;
            out += *value;
            m_at = braced ? end + 1 : end;
        }
        // The rest of the string, read on as a literal opened here.
        const qsizetype resume = m_at;
        QByteArray reopened = QByteArray(1, q) + m_text.sliced(resume).toByteArray();
        Reader tail(reopened, m_program, m_language, m_depth + 1);
        std::optional<QByteArray> after = tail.literal(false);
        if (!after)
            return std::nullopt;
        m_at = resume + tail.m_at - 1;
        return out + *after;
    }

    std::optional<QByteArray> variable()
    {
        qsizetype end = m_at;
        if (m_language == Language::perl) {
            if (end >= m_text.size() || m_text[end] != '$')
                return std::nullopt;
            ++end;
        }
        const qsizetype nameAt = end;
        while (end < m_text.size() && identifierByte(m_text[end]))
            ++end;
        if (end == nameAt || (m_text[nameAt] >= '0' && m_text[nameAt] <= '9'))
            return std::nullopt;
        const QByteArray name = m_text.sliced(m_at, end - m_at).toByteArray();
        // A call, an element or an attribute: no value known.
        if (end < m_text.size() && (m_text[end] == '(' || m_text[end] == '[' || m_text[end] == '{'
            || (m_text[end] == '.' && m_language != Language::perl)))
            return std::nullopt;
        m_at = end;
        return assigned(name);
    }

    // The value of a name assigned once in the program and bound no other way.
    std::optional<QByteArray> assigned(const QByteArray &name) const
    {
        if (name == "$_" || name.size() <= (m_language == Language::perl ? 1 : 0))
            return std::nullopt;
        std::optional<QByteArrayView> value;
        for (qsizetype at = m_program.indexOf(name); at >= 0; at = m_program.indexOf(name, at + 1)) {
            const qsizetype end = at + name.size();
            const bool starts = at == 0 || !(identifierByte(m_program[at - 1]) || m_program[at - 1] == '$' || m_program[at - 1] == '.');
            if (!starts || (end < m_program.size() && identifierByte(m_program[end])))
                continue;
            const qsizetype lineStart = m_program.lastIndexOf('\n', at) + 1;
            qsizetype lineEnd = m_program.indexOf('\n', at);
            if (lineEnd < 0)
                lineEnd = m_program.size();
            const QByteArrayView line = m_program.sliced(lineStart, lineEnd - lineStart);
            const QByteArrayView before = m_program.sliced(lineStart, at - lineStart).trimmed();
            // Bound by a loop, a function's parameters, a with or a block's |parameters|.
            if (line.contains("def ") || line.contains("function") || line.contains("=>") || line.contains("lambda")
                || line.contains("sub ") || before.count('|') % 2 == 1 || before.endsWith("for") || before.endsWith(" as")
                || before.endsWith("foreach") || before.endsWith("my ("))
                return std::nullopt;
            qsizetype k = end;
            while (k < m_program.size() && (m_program[k] == ' ' || m_program[k] == '\t'))
                ++k;
            if (k < m_program.size() && QByteArrayView("+-*/.|&%^<>?:").contains(m_program[k]) && k + 1 < m_program.size()
                && m_program[k + 1] == '=')
                return std::nullopt;
            if (k >= m_program.size() || m_program[k] != '=' || (k + 1 < m_program.size() && QByteArrayView("=~>").contains(m_program[k + 1])))
                continue;
            if (value)
                return std::nullopt;
            qsizetype stop = k + 1;
            while (stop < lineEnd && m_program[stop] != ';')
                ++stop;
            value = m_program.sliced(k + 1, stop - k - 1);
        }
        if (!value)
            return std::nullopt;
        return Reader(value->trimmed(), m_program, m_language, m_depth + 1).whole();
    }

    QByteArrayView m_text;
    QByteArrayView m_program;
    Language m_language;
    int m_depth = 0;
    qsizetype m_at = 0;
};

} // namespace

std::optional<QByteArray> WrittenNameValue::of(QByteArrayView expression, QByteArrayView program, Language language)
{
    return Reader(expression.trimmed(), program, language, 0).whole();
}
