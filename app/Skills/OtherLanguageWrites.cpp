#include "Skills/OtherLanguageWrites.h"

#include <algorithm>
#include <array>
#include <vector>

namespace {

// Calls that write, copy, move or link a file, or start a process that may:
// with any argument not a plain literal, the name is built at run time.
constexpr std::array writingCalls { "open(", "openSync(", "writeFile", "appendFile", "createWriteStream(",
    "copyFileSync(", "fs.copyFile(", "cpSync(", "fs.cp(", "os.rename(", "os.replace(", "renameSync(", "fs.rename(",
    "os.symlink(", "symlinkSync(", "fs.symlink(", "os.link(", "linkSync(", ".symlink_to(", "shutil.copy",
    "shutil.move", "write_text(", "write_bytes(", "os.system(", "os.popen(", "subprocess.", "execSync(",
    "execFileSync(", "execFile(", "spawn(", "spawnSync(", "Popen(", "os.exec", "os.spawn", "pty.spawn(" };

bool quote(char c)
{
    return c == '\'' || c == '"' || c == '`';
}

// Where the literal opened at `at` closes, or -1.
qsizetype literalEnd(QByteArrayView text, qsizetype at)
{
    const char q = text[at];
    for (qsizetype k = at + 1; k < text.size(); ++k) {
        if (text[k] == '\\')
            ++k;
        else if (text[k] == q)
            return k;
        else if (text[k] == '\n' && q != '`')
            return -1;
    }
    return -1;
}

// The call's arguments, up to its closing parenthesis: literals only, and
// nothing interpolated in them (f'…{x}', `…${x}`)?
bool argumentsLiteral(QByteArrayView text, qsizetype open)
{
    int depth = 0;
    for (qsizetype k = open; k < text.size(); ++k) {
        const char c = text[k];
        if (quote(c)) {
            const qsizetype end = literalEnd(text, k);
            if (end < 0)
                return false;
            const QByteArrayView inside = text.sliced(k, end - k);
            const bool formatted = k > 0 && (text[k - 1] == 'f' || text[k - 1] == 'F');
            if ((formatted && inside.contains('{')) || (c == '`' && inside.contains("${")))
                return false;
            k = end;
            continue;
        }
        if (c == '(' || c == '[' || c == '{') {
            ++depth;
            continue;
        }
        if (c == ')' || c == ']' || c == '}') {
            if (--depth <= 0)
                return true;
            continue;
        }
        // Anything else but separators and a keyword argument's name is built text.
        if (c == ',' || c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '=')
            continue;
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_') {
            // mode=, encoding=, flag: … — a name followed by '=' or ':' names an option.
            qsizetype end = k;
            while (end < text.size() && ((text[end] >= 'a' && text[end] <= 'z') || (text[end] >= 'A' && text[end] <= 'Z') || text[end] == '_'))
                ++end;
            qsizetype after = end;
            while (after < text.size() && (text[after] == ' ' || text[after] == '\t'))
                ++after;
            if (after < text.size() && (text[after] == '=' || text[after] == ':') && !(after + 1 < text.size() && text[after + 1] == '=')) {
                k = after;
                continue;
            }
            const QByteArrayView word = text.sliced(k, end - k);
            if (word == "True" || word == "False" || word == "None" || word == "true" || word == "false")
                k = end - 1;
            else
                return false;
            continue;
        }
        if (c >= '0' && c <= '9')
            continue;
        return false;
    }
    return false;
}

} // namespace

bool OtherLanguageWrites::isProgram(QStringView relativePath, QByteArrayView firstLine)
{
    for (const char *suffix : { ".py", ".pyw", ".js", ".mjs", ".cjs", ".ts", ".mts", ".cts" }) {
        if (relativePath.endsWith(QLatin1String(suffix), Qt::CaseInsensitive))
            return true;
    }
    return firstLine.startsWith("#!") && (firstLine.contains("python") || firstLine.contains("node")
        || firstLine.contains("deno") || firstLine.contains("bun"));
}

void OtherLanguageWrites::addLiteralWords(QByteArrayView literal)
{
    qsizetype from = 0;
    const auto separator = [](char c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '/' || c == '\\' || c == '>' || c == '<' || c == ';'
            || c == '|' || c == '&' || c == '(' || c == ')' || c == '=' || c == ',' || c == '\'' || c == '"'
            || c == '`' || c == ':';
    };
    for (qsizetype k = 0; k <= literal.size(); ++k) {
        if (k == literal.size() || separator(literal[k])) {
            if (k > from)
                m_names.insert(literal.sliced(from, k - from).toByteArray());
            from = k + 1;
        }
    }
}

void OtherLanguageWrites::read(QByteArrayView source)
{
    bool writes = false;
    const auto writingCall = [&](QByteArrayView name, qsizetype at) {
        const qsizetype open = source.indexOf('(', at);
        if (open < 0 || open > at + name.size() + 16)
            return true;
        // open(path) and open(path, 'r…') only read.
        if (name == "open(" || name == "openSync(") {
            const qsizetype comma = source.indexOf(',', open);
            const qsizetype close = source.indexOf(')', open);
            if (close >= 0 && (comma < 0 || comma > close))
                return false;
            const QByteArrayView rest = source.sliced(comma + 1, std::max<qsizetype>(0, close - comma - 1)).trimmed();
            if (rest.size() >= 2 && quote(rest.front()) && rest.size() <= 6) {
                const QByteArrayView mode = rest.sliced(1, rest.size() - 2);
                if (!mode.contains('w') && !mode.contains('a') && !mode.contains('x') && !mode.contains('+'))
                    return false;
            }
        }
        return true;
    };
    // The calls by their first byte: the source is walked once, not once per call.
    static const std::array<std::vector<QByteArrayView>, 256> callsByFirstByte = [] {
        std::array<std::vector<QByteArrayView>, 256> table;
        for (const char *call : writingCalls)
            table[static_cast<unsigned char>(call[0])].push_back(QByteArrayView(call));
        return table;
    }();
    for (qsizetype at = 0; at < source.size() && !m_any; ++at) {
        for (const QByteArrayView name : callsByFirstByte[static_cast<unsigned char>(source[at])]) {
            if (m_any || !source.sliced(at).startsWith(name))
                continue;
            if (at > 0 && name.front() != '.' && ((source[at - 1] >= 'a' && source[at - 1] <= 'z') || source[at - 1] == '_'))
                continue;
            if (!writingCall(name, at))
                continue;
            writes = true;
            const qsizetype open = source.indexOf('(', at);
            bool literal = open >= 0 && argumentsLiteral(source, open);
            // Path('x').write_text(…): the receiver's literal names the file.
            if (literal && (name == "write_text(" || name == "write_bytes(" || name == ".symlink_to(")) {
                literal = false;
                if (at >= 2 && source[at - 1] == '.' && source[at - 2] == ')') {
                    int depth = 0;
                    qsizetype k = at - 2;
                    for (; k >= 0; --k) {
                        depth += source[k] == ')' ? 1 : source[k] == '(' ? -1 : 0;
                        if (depth == 0)
                            break;
                    }
                    literal = k >= 0 && argumentsLiteral(source, k);
                }
            }
            m_any = m_any || !literal;
        }
    }
    if (!writes || m_any)
        return;
    for (qsizetype at = 0; at < source.size(); ++at) {
        if (quote(source[at])) {
            const qsizetype end = literalEnd(source, at);
            if (end < 0)
                continue;
            addLiteralWords(source.sliced(at + 1, end - at - 1));
            at = end;
        }
    }
}

bool OtherLanguageWrites::mayWrite(QByteArrayView fileName) const
{
    return m_any || m_names.contains(fileName.toByteArray());
}
