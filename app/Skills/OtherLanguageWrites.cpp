#include "Skills/OtherLanguageWrites.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>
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

bool builtAtRunTime(QByteArrayView word)
{
    return word.contains('$') || word.contains('*') || word.contains('?') || word.contains('[') || word.contains('%');
}

// $x, ${x}, a glob's wildcards and make's % each may be any run of bytes.
QByteArray asPattern(QByteArrayView word)
{
    QByteArray pattern;
    for (qsizetype k = 0; k < word.size(); ++k) {
        const char c = word[k];
        if (c == '$' || c == '*' || c == '?' || c == '%' || c == '[' || c == '{') {
            while (k + 1 < word.size() && (std::isalnum(static_cast<unsigned char>(word[k + 1])) || word[k + 1] == '_'
                || word[k + 1] == '{' || word[k + 1] == '}' || word[k + 1] == ']' || word[k + 1] == '!'))
                ++k;
            if (!pattern.endsWith('*'))
                pattern += '*';
        } else {
            pattern += c;
        }
    }
    return pattern;
}

bool matchesPattern(QByteArrayView pattern, QByteArrayView name)
{
    if (pattern.isEmpty())
        return name.isEmpty();
    if (pattern.front() == '*') {
        for (qsizetype k = 0; k <= name.size(); ++k) {
            if (matchesPattern(pattern.sliced(1), name.sliced(k)))
                return true;
        }
        return false;
    }
    return !name.isEmpty() && pattern.front() == name.front() && matchesPattern(pattern.sliced(1), name.sliced(1));
}

// Programs that only read the files they are handed, or run them (a run is
// judged where it is made); any other may write a file it is handed.
constexpr std::array readersAndRunners { "bash", "sh", "dash", "zsh", "ksh", "source", ".", "exec", "cat", "head",
    "tail", "grep", "egrep", "fgrep", "wc", "less", "more", "ls", "stat", "file", "test", "[", "[[", "chmod", "echo",
    "printf", "cd", "rev", "tr", "md5sum", "sha1sum", "sha256sum", "cmp", "shellcheck", "true", "false", "exit",
    "return", "if", "then", "else", "elif", "fi", "do", "done", "while", "until", "for", "in", "case", "esac",
    "local", "export", "readonly", "declare", "set", "shift", "wait", "mkdir", "basename", "dirname", "realpath",
    "readlink", "read", "pwd", "command", "type", "which", "hash", "sleep", "{", "}", "!", "function", ":", "eval" };

bool readsOrRuns(QByteArrayView program)
{
    const qsizetype slash = program.lastIndexOf('/');
    // ./x runs a file; its operands are judged as any other program's.
    if (slash >= 0)
        return false;
    return std::any_of(readersAndRunners.cbegin(), readersAndRunners.cend(),
        [&](const char *one) { return program == QByteArrayView(one); });
}

bool soleExpansion(QByteArrayView word)
{
    if (word.size() >= 2 && word.front() == '"' && word.back() == '"')
        word = word.sliced(1, word.size() - 2);
    if (!word.startsWith('$') || word.size() < 2)
        return false;
    if (word[1] == '{')
        return word.back() == '}' && word.indexOf('}') == word.size() - 1;
    return std::all_of(word.begin() + 1, word.end(), [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; });
}

bool takesProgramText(QByteArrayView program)
{
    for (const char *one : { "python", "python3", "python2", "node", "nodejs", "perl", "ruby", "deno", "bun", "php" }) {
        if (program == QByteArrayView(one) || (program.startsWith(one) && program.size() > qsizetype(std::strlen(one))
            && (program[std::strlen(one)] == '.' || (program[std::strlen(one)] >= '0' && program[std::strlen(one)] <= '9'))))
            return true;
    }
    return false;
}

} // namespace

void OtherLanguageWrites::mentionTargets(QByteArrayView makefile)
{
    qsizetype from = 0;
    while (from < makefile.size()) {
        qsizetype end = makefile.indexOf('\n', from);
        if (end < 0)
            end = makefile.size();
        const QByteArrayView line = makefile.sliced(from, end - from);
        from = end + 1;
        if (line.startsWith('\t') || line.trimmed().startsWith('#'))
            continue;
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0 || (colon + 1 < line.size() && line[colon + 1] == '='))
            continue;
        addLiteralWords(line.first(colon), true);
    }
}

void OtherLanguageWrites::readShellText(QByteArrayView text)
{
    // Commands cut where a shell may start another; a cut inside quotes only
    // makes another program of a word, whose operands are then noted too.
    const auto cuts = [](char c) {
        return c == '\n' || c == ';' || c == '|' || c == '&' || c == '(' || c == ')' || c == '`';
    };
    qsizetype from = 0;
    bool single = false;
    for (qsizetype k = 0; k <= text.size(); ++k) {
        if (k < text.size() && text[k] == '\'')
            single = !single;
        if (k < text.size() && (single || !cuts(text[k])))
            continue;
        single = false;
        const QByteArrayView command = text.sliced(from, k - from).trimmed();
        from = k + 1;
        if (command.isEmpty() || command.startsWith('#'))
            continue;
        std::vector<QByteArrayView> words;
        for (qsizetype at = 0; at < command.size();) {
            while (at < command.size() && (command[at] == ' ' || command[at] == '\t'))
                ++at;
            qsizetype end = at;
            char quote = 0;
            while (end < command.size() && (quote || (command[end] != ' ' && command[end] != '\t'))) {
                if (quote && command[end] == quote)
                    quote = 0;
                else if (!quote && (command[end] == '\'' || command[end] == '"'))
                    quote = command[end];
                ++end;
            }
            if (end > at)
                words.push_back(command.sliced(at, end - at));
            at = end;
        }
        std::size_t first = 0;
        // Assignments and prefixes that run the rest.
        while (first < words.size()
            && ((words[first].contains('=') && !words[first].startsWith('=') && !words[first].startsWith('-'))
                || words[first] == "sudo" || words[first] == "env" || words[first] == "time" || words[first] == "nohup"
                || words[first] == "timeout" || words[first] == "builtin" || words[first] == "command"))
            ++first;
        if (first >= words.size())
            continue;
        // A "program" that is a piece of quoted text cut out of a longer one.
        if (words[first].startsWith('\'') || words[first].startsWith('"') || words[first].contains(','))
            addLiteralWords(words[first]);
        QByteArray program = words[first].toByteArray();
        program.replace("'", "").replace("\"", "").replace("\\", "");
        // "$( or $( opens a substitution cut off here: its commands are read as their own.
        if (program == "$")
            continue;
        const bool interpreter = takesProgramText(program);
        if (readsOrRuns(program))
            continue;
        for (std::size_t w = first + 1; w < words.size(); ++w) {
            const QByteArrayView word = words[w];
            // Program text handed in from elsewhere may write any name.
            const QByteArrayView option = words[w - 1];
            const bool textOption = option.startsWith('-') && (option.endsWith('e') || option.endsWith('c') || option == "-E");
            if (interpreter && w > first + 1 && textOption && !word.startsWith('\'')
                && (word.contains('$') || word.contains('`'))) {
                m_any = true;
                return;
            }
            // A word that is one expansion alone names nothing the review can match.
            if (word == "$" || word == "\"$" || soleExpansion(word))
                continue;
            if (word.startsWith('>') || word.startsWith('<') || word.startsWith("2>") || word.startsWith("1>"))
                continue;
            if (w > first + 1 && (words[w - 1] == ">" || words[w - 1] == ">>" || words[w - 1] == "<"))
                continue;
            // Within single quotes nothing expands: the bytes are a name as they stand.
            addLiteralWords(word, !interpreter && !word.contains('\''));
        }
    }
}

bool OtherLanguageWrites::isProgram(QStringView relativePath, QByteArrayView firstLine)
{
    for (const char *suffix : { ".py", ".pyw", ".js", ".mjs", ".cjs", ".ts", ".mts", ".cts" }) {
        if (relativePath.endsWith(QLatin1String(suffix), Qt::CaseInsensitive))
            return true;
    }
    return firstLine.startsWith("#!") && (firstLine.contains("python") || firstLine.contains("node")
        || firstLine.contains("deno") || firstLine.contains("bun"));
}

void OtherLanguageWrites::addLiteralWords(QByteArrayView literal, bool patterns)
{
    static const std::array<bool, 256> separators = [] {
        std::array<bool, 256> table {};
        for (const char c : QByteArrayView(" \t\n/\\><;|&()=,'\"`:"))
            table[static_cast<unsigned char>(c)] = true;
        return table;
    }();
    qsizetype from = 0;
    for (qsizetype k = 0; k <= literal.size(); ++k) {
        if (k == literal.size() || separators[static_cast<unsigned char>(literal[k])]) {
            if (k > from) {
                const QByteArrayView word = literal.sliced(from, k - from);
                if (patterns && builtAtRunTime(word))
                    m_patterns.insert(asPattern(word));
                else
                    m_names.insert(nameKey(word));
            }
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
    if (m_any || m_names.contains(nameKey(fileName)))
        return true;
    return std::any_of(m_patterns.cbegin(), m_patterns.cend(),
        [&](const QByteArray &pattern) { return matchesPattern(pattern, fileName); });
}
