#include "Skills/OtherLanguageWrites.h"

#include "Skills/WrittenNameValue.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>
#include <optional>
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

// A call's arguments from its opening parenthesis (or, with no parenthesis,
// from `open` to the statement's end): each top-level piece between commas.
std::vector<QByteArrayView> argumentTexts(QByteArrayView text, qsizetype open, bool parenthesised)
{
    std::vector<QByteArrayView> pieces;
    int depth = 0;
    qsizetype from = open + (parenthesised ? 1 : 0);
    for (qsizetype k = from; k <= text.size(); ++k) {
        const char c = k < text.size() ? text[k] : ';';
        if (quote(c) && k < text.size()) {
            const qsizetype end = literalEnd(text, k);
            if (end < 0)
                return {};
            k = end;
            continue;
        }
        if (c == '(' || c == '[' || c == '{') {
            ++depth;
            continue;
        }
        const bool closes = c == ')' || c == ']' || c == '}';
        if (closes && depth > 0) {
            --depth;
            continue;
        }
        const QByteArrayView after = text.sliced(std::min(k, text.size()));
        const bool ends = depth == 0
            && ((closes && (parenthesised || c == ')')) || (!parenthesised && (c == ';' || c == '\n' || after.startsWith(" or ")
                || after.startsWith(" || ") || after.startsWith(" unless ") || after.startsWith(" if ") || after.startsWith(" do"))));
        if (ends || (depth == 0 && c == ',')) {
            pieces.push_back(text.sliced(from, k - from).trimmed());
            from = k + 1;
            if (ends)
                return pieces;
        }
    }
    return pieces;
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

enum class Target { first, second, receiver, process };

// Which argument of a writing call names the file written; a process started may write any.
Target targetOf(QByteArrayView call)
{
    for (const char *first : { "open(", "openSync(", "writeFile", "appendFile", "createWriteStream(" }) {
        if (call == QByteArrayView(first))
            return Target::first;
    }
    if (call == "write_text(" || call == "write_bytes(" || call == ".symlink_to(")
        return Target::receiver;
    for (const char *process : { "os.system(", "os.popen(", "subprocess.", "execSync(", "execFileSync(", "execFile(",
             "spawn(", "spawnSync(", "Popen(", "os.exec", "os.spawn", "pty.spawn(" }) {
        if (call == QByteArrayView(process))
            return Target::process;
    }
    return Target::second;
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

// One shell word as the shell reads it, from its first byte in the text:
// its bytes, and whether anything in it expands when it runs.
struct ShellWord
{
    QByteArray bytes;
    bool built = false;
};
ShellWord shellWordAt(QByteArrayView text, qsizetype at)
{
    ShellWord word;
    char quoted = 0;
    for (; at < text.size(); ++at) {
        const char c = text[at];
        if (quoted == '\'') {
            if (c == '\'')
                quoted = 0;
            else
                word.bytes.append(c);
            continue;
        }
        if (c == '\\' && at + 1 < text.size()) {
            const char next = text[at + 1];
            if (!quoted || QByteArrayView("$`\"\\\n").contains(next)) {
                ++at;
                if (next != '\n')
                    word.bytes.append(next);
                continue;
            }
            word.bytes.append(c);
            continue;
        }
        if (c == '$' || c == '`')
            word.built = true;
        if (quoted == '"') {
            if (c == '"')
                quoted = 0;
            else
                word.bytes.append(c);
            continue;
        }
        if (c == '\'' || c == '"') {
            quoted = c;
            continue;
        }
        if (QByteArrayView(" \t\n;|&()<>").contains(c))
            break;
        word.bytes.append(c);
    }
    return word;
}

QByteArrayView lastPart(QByteArrayView path)
{
    return path.sliced(path.lastIndexOf('/') + 1);
}

// The value of "$x" where the shell text assigns x once, a plain word; none otherwise.
std::optional<QByteArray> soleAssignment(QByteArrayView text, QByteArrayView word)
{
    if (!soleExpansion(word))
        return std::nullopt;
    QByteArray name = word.toByteArray();
    name.replace("\"", "").replace("$", "").replace("{", "").replace("}", "");
    std::optional<QByteArray> value;
    const QByteArray assignment = name + '=';
    for (qsizetype at = text.indexOf(assignment); at >= 0; at = text.indexOf(assignment, at + 1)) {
        if (at > 0 && !QByteArrayView(" \t\n;&|(").contains(text[at - 1]))
            continue;
        const ShellWord assigned = shellWordAt(text, at + assignment.size());
        if (value || assigned.built || assigned.bytes.isEmpty())
            return std::nullopt;
        value = assigned.bytes;
    }
    // Also read, declared or looped over: its value is not the one assigned.
    for (const char *binding : { "read ", "for ", "declare ", "local ", "export ", "mapfile ", "readarray " }) {
        for (qsizetype at = text.indexOf(binding); at >= 0; at = text.indexOf(binding, at + 1)) {
            qsizetype lineEnd = text.indexOf('\n', at);
            if (lineEnd < 0)
                lineEnd = text.size();
            if (text.sliced(at, lineEnd - at).contains(name))
                return std::nullopt;
        }
    }
    return value;
}


// The program's text outside its literals, each kept as a pair of quotes:
// what it calls, and how. Comments stay: a writer named in one is counted.
QByteArray codeOutsideLiterals(QByteArrayView source)
{
    QByteArray code;
    code.reserve(source.size());
    for (qsizetype at = 0; at < source.size(); ++at) {
        const char c = source[at];
        if (quote(c)) {
            const qsizetype end = literalEnd(source, at);
            if (end < 0)
                continue;
            code += "''";
            at = end;
            continue;
        }
        code += c;
    }
    return code;
}

bool wordByte(char c)
{
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$';
}

// A Python or JavaScript call whose callee the reader cannot name: a writer
// taken under another name (o = open, {appendFileSync: w}), a subscript or a
// call's result called (fs['append' + 'FileSync'](…), (0, f)(…)), a name
// looked up (getattr, __import__, globals(), Reflect), or text run (eval,
// exec). With a module that can write files at hand, it may write any name.
bool callsAnUnnamedWriter(QByteArrayView source)
{
    bool writerAtHand = false;
    for (const char *module : { "open", "'fs'", "\"fs\"", "node:fs", "fs/promises", "child_process", "import os", "from os",
             "import io", "from io", "pathlib", "builtins", "shutil", "subprocess", "Deno.", "Bun." }) {
        writerAtHand = writerAtHand || source.contains(module);
    }
    if (!writerAtHand)
        return false;
    const QByteArray code = codeOutsideLiterals(source);
    for (const char *lookup : { "getattr(", "__import__(", "importlib", "globals()", "locals()", "vars(", "__dict__",
             "__builtins__", "Reflect.", "eval(", "exec(", "Function(", "](", "] (" }) {
        const QByteArrayView needle(lookup);
        for (qsizetype at = code.indexOf(needle); at >= 0; at = code.indexOf(needle, at + 1)) {
            // obj.exec(…), child_process.exec(…): a named method, seen where it is named.
            if (wordByte(needle.front()) && at > 0 && (wordByte(code[at - 1]) || code[at - 1] == '.'))
                continue;
            return true;
        }
    }
    // A call's result called, save a function expression run where it stands.
    for (qsizetype at = code.indexOf(")("); at >= 0; at = code.indexOf(")(", at + 1)) {
        qsizetype before = at;
        int depth = 0;
        for (; before >= 0; --before) {
            depth += code[before] == ')' ? 1 : code[before] == '(' ? -1 : 0;
            if (depth == 0)
                break;
        }
        const QByteArrayView inside = before >= 0 ? QByteArrayView(code).sliced(before, at - before) : QByteArrayView();
        if (!inside.contains("function") && !inside.contains("=>"))
            return true;
    }
    // A writer taken under another name: named, not called.
    static constexpr std::array writers { "open", "writeFile", "writeFileSync", "appendFile", "appendFileSync",
        "createWriteStream", "copyFile", "copyFileSync", "cpSync", "rename", "renameSync", "symlink", "symlinkSync",
        "linkSync", "write_text", "write_bytes", "system", "popen", "Popen", "execSync", "execFileSync", "execFile",
        "spawn", "spawnSync", "fdopen" };
    for (qsizetype at = 0; at < code.size(); ++at) {
        if (!wordByte(code[at]) || (at > 0 && wordByte(code[at - 1])))
            continue;
        qsizetype end = at;
        while (end < code.size() && wordByte(code[end]))
            ++end;
        const QByteArrayView word = QByteArrayView(code).sliced(at, end - at);
        const bool writer = std::any_of(writers.cbegin(), writers.cend(), [&](const char *one) { return word == QByteArrayView(one); });
        qsizetype next = end;
        while (next < code.size() && (code[next] == ' ' || code[next] == '\t'))
            ++next;
        qsizetype previous = at - 1;
        while (previous >= 0 && (code[previous] == ' ' || code[previous] == '\t'))
            --previous;
        // module.name: what stands before the module is what the name is handed to.
        qsizetype owner = previous;
        if (owner >= 0 && code[owner] == '.') {
            --owner;
            while (owner >= 0 && (wordByte(code[owner]) || code[owner] == '.'))
                --owner;
            while (owner >= 0 && (code[owner] == ' ' || code[owner] == '\t'))
                --owner;
        }
        at = end - 1;
        // Called where it stands, or a word in a selector ([state=open]).
        if (!writer || (next < code.size() && (code[next] == '(' || code[next] == ']')))
            continue;
        // {appendFileSync: w}: renamed as it is taken ({open: true} is an option's name).
        if (word != "open" && next < code.size() && code[next] == ':' && !(next + 1 < code.size() && code[next + 1] == ':'))
            return true;
        // o = open, f(open), [open], x = fs.appendFileSync: handed on.
        // open alone is also a common parameter's name ((open) => …): only assigned or listed.
        if (owner >= 0 && QByteArrayView(word == "open" ? "=[:" : "=(,[:").contains(code[owner])
            && !(owner > 0 && QByteArrayView("=!<>").contains(code[owner - 1]) && code[owner] == '='))
            return true;
    }
    return false;
}

// A Perl, Ruby or PHP call whose callee the reader cannot name: a method
// sent by name (send, public_send, __send__, method(:x)), a code reference or
// variable function called ($w(…), &$w, ->(…), call_user_func), or text
// evaluated. open is always at hand: it may write any name.
bool callsAnUnnamedPerlOrRubyWriter(QByteArrayView source)
{
    const QByteArray code = codeOutsideLiterals(source);
    for (const char *lookup : { "send(", "send ", "public_send", "__send__", ".method(", "method(:", "instance_method",
             "call_user_func", "->(", "&$", "&{", ".call(", "eval(", "eval ''", "eval $", "_eval", "->can(", "define_method", "instance_variable_get",
             "const_get", "Kernel.", "ReflectionFunction", "create_function" }) {
        const QByteArrayView needle(lookup);
        for (qsizetype at = code.indexOf(needle); at >= 0; at = code.indexOf(needle, at + 1)) {
            if (std::isalpha(static_cast<unsigned char>(needle.front())) && at > 0 && (wordByte(code[at - 1]) && code[at - 1] != '$'))
                continue;
            return true;
        }
    }
    // $w(…): PHP's variable function.
    for (qsizetype at = code.indexOf('$'); at >= 0; at = code.indexOf('$', at + 1)) {
        qsizetype end = at + 1;
        while (end < code.size() && (std::isalnum(static_cast<unsigned char>(code[end])) || code[end] == '_'))
            ++end;
        while (end < code.size() && (code[end] == ' ' || code[end] == '\t'))
            ++end;
        if (end > at + 1 && end < code.size() && code[end] == '(')
            return true;
    }
    return false;
}
} // namespace

bool OtherLanguageWrites::readByLaterShells(QByteArrayView path)
{
    for (const char *home : { "~/", "$HOME/", "${HOME}/", "/root/" }) {
        if (!path.startsWith(home))
            continue;
        const QByteArrayView rest = path.sliced(qsizetype(std::strlen(home)));
        if (rest.startsWith("bin/") || rest.startsWith(".local/bin/") || rest.startsWith(".bashrc.d/")
            || rest.startsWith(".profile.d/") || rest.startsWith(".config/environment.d/")
            // fish's settings, the desktop's autostart entries and the user's
            // systemd units: each runs a command line at the next login.
            || rest.startsWith(".config/fish/") || rest.startsWith(".config/autostart/")
            || rest.startsWith(".config/systemd/user/") || rest.startsWith(".local/share/systemd/user/"))
            return true;
    }
    for (const char *system : { "/etc/profile", "/etc/bash", "/etc/zsh", "/etc/environment", "/etc/skel/", "/etc/ksh",
             "/etc/fish/", "/etc/xdg/autostart/", "/etc/cron", "/var/spool/cron/",
             "/usr/local/bin/", "/usr/local/sbin/" }) {
        if (path.startsWith(system))
            return true;
    }
    for (const char *variable : { "$BASH_ENV", "${BASH_ENV", "$ZDOTDIR", "${ZDOTDIR" }) {
        if (path.contains(variable))
            return true;
    }
    if (path == "$ENV" || path == "${ENV}" || path.startsWith("$ENV/") || path.startsWith("${ENV}"))
        return true;
    const QByteArrayView base = lastPart(path);
    // git's settings, attributes and hooks: git runs the commands they name.
    if (base == ".gitconfig" || base == ".gitattributes" || path.contains(".git/hooks/") || path.endsWith(".git/config")
        || path.startsWith(".git/") || path.contains("/.git/") || path.contains(".config/git/")
        || path.contains("/git/config") || path.contains("/git/attributes"))
        return true;
    for (const char *name : { ".bashrc", ".bash_profile", ".bash_login", ".profile", ".bash_logout", ".zshrc", ".zshenv",
             ".bash_aliases", ".zprofile", ".zlogin", ".kshrc", ".mkshrc" }) {
        if (base == name)
            return true;
    }
    return false;
}

void OtherLanguageWrites::noteWrittenName(
    QByteArrayView target, QByteArrayView program, WrittenNameValue::Language language, bool &built)
{
    const std::optional<QByteArray> value
        = target.isEmpty() ? std::nullopt : WrittenNameValue::of(target, program, language);
    if (!value) {
        built = true;
        m_startupWritten = true;
        return;
    }
    addLiteralWords(*value);
    m_startupWritten = m_startupWritten || readByLaterShells(*value);
}

void OtherLanguageWrites::keepFile(QByteArrayView name, const QByteArray &bytes)
{
    m_files[name.toByteArray()].append(bytes);
    const qsizetype lineEnd = bytes.indexOf('\n');
    if (isPerlOrRuby(name, QByteArrayView(bytes).first(lineEnd < 0 ? bytes.size() : lineEnd)))
        readPerlOrRuby(bytes);
}

bool OtherLanguageWrites::isPerlOrRuby(QByteArrayView fileName, QByteArrayView firstLine)
{
    for (const char *suffix : { ".pl", ".pm", ".rb", ".php" }) {
        if (fileName.endsWith(suffix))
            return true;
    }
    return firstLine.startsWith("#!") && (firstLine.contains("perl") || firstLine.contains("ruby") || firstLine.contains("php"));
}

void OtherLanguageWrites::readPerlOrRuby(QByteArrayView code)
{
    if (callsAnUnnamedPerlOrRubyWriter(code)) {
        m_any = true;
        m_startupWritten = true;
        return;
    }
    static constexpr std::array writes { "open", "File.", "IO.", "FileUtils", "system", "exec", "rename", "symlink",
        "link", "`", "qx", "sysopen", "copy", "move", "spawn", "popen", "Open3", "fopen", "file_put_contents" };
    if (std::none_of(writes.begin(), writes.end(), [&](const char *call) { return code.contains(call); }))
        return;
    // Variables, interpolation and joins are everywhere in these languages:
    // any of them may build the name written, so every name may be.
    for (const char *building : { "$", "#{", "join", " . ", "+", "sprintf", "ENV" }) {
        if (code.contains(building))
            m_any = true;
    }
    if (!m_any)
        addLiteralWords(code);
    for (qsizetype at = 0; at < code.size() && !m_startupWritten; ++at) {
        if (quote(code[at])) {
            const qsizetype end = literalEnd(code, at);
            if (end < 0)
                continue;
            m_startupWritten = readByLaterShells(code.sliced(at + 1, end - at - 1));
            at = end;
        }
    }
    readPerlOrRubyTargets(code);
}

void OtherLanguageWrites::readPerlOrRubyTargets(QByteArrayView code)
{
    const WrittenNameValue::Language language
        = code.contains("File.") || code.contains("FileUtils") || code.contains("#{") || code.contains("IO.")
        ? WrittenNameValue::Language::ruby
        : WrittenNameValue::Language::perl;
    bool built = false;
    // Calls that write a file: where its name stands among the arguments (-1: after a mode).
    struct Call
    {
        const char *name;
        int target;
    };
    static constexpr std::array calls { Call { "open", -1 }, Call { "sysopen", 1 }, Call { "File.write", 0 },
        Call { "File.binwrite", 0 }, Call { "IO.write", 0 }, Call { "IO.binwrite", 0 }, Call { "File.open", -2 },
        Call { "File.new", -2 }, Call { "fopen", -2 }, Call { "file_put_contents", 0 }, Call { "rename", 1 },
        Call { "symlink", 1 }, Call { "link", 1 }, Call { "copy", 1 }, Call { "move", 1 }, Call { "File.rename", 1 },
        Call { "File.symlink", 1 }, Call { "File.link", 1 }, Call { "FileUtils.cp", 1 }, Call { "FileUtils.mv", 1 },
        Call { "FileUtils.ln", 1 }, Call { "FileUtils.install", 1 }, Call { "FileUtils.copy", 1 },
        Call { "FileUtils.move", 1 }, Call { "FileUtils.touch", 0 } };
    for (const Call &call : calls) {
        const QByteArrayView name(call.name);
        for (qsizetype at = code.indexOf(name); at >= 0 && !(built && m_startupWritten); at = code.indexOf(name, at + 1)) {
            const auto word = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; };
            if ((at > 0 && (word(code[at - 1]) || (code[at - 1] == '.' && !name.contains('.')))))
                continue;
            qsizetype after = at + name.size();
            // FileUtils.cp_r, ln_s, ln_sf: the same call.
            while (after < code.size() && word(code[after]) && name.startsWith("FileUtils"))
                ++after;
            if (after < code.size() && word(code[after]))
                continue;
            while (after < code.size() && (code[after] == ' ' || code[after] == '\t'))
                ++after;
            const bool parenthesised = after < code.size() && code[after] == '(';
            if (!parenthesised && (after >= code.size() || code[after] == '=' || code[after] == ';' || code[after] == ','))
                continue;
            const std::vector<QByteArrayView> arguments = argumentTexts(code, after, parenthesised);
            QByteArrayView target;
            if (call.target >= 0) {
                if (arguments.size() > std::size_t(call.target))
                    target = arguments[std::size_t(call.target)];
            } else if (call.target == -2) {
                // File.open(name, mode): with no mode, or one that only reads, nothing is written.
                if (arguments.empty())
                    continue;
                if (arguments.size() >= 2) {
                    const std::optional<QByteArray> mode = WrittenNameValue::of(arguments[1], code, language);
                    if (mode && !mode->contains('w') && !mode->contains('a') && !mode->contains('+') && !mode->contains('x'))
                        continue;
                } else {
                    continue;
                }
                target = arguments[0];
            } else if (readPipeOpen(arguments, code, language, built)) {
                continue;
            } else if (arguments.size() >= 3) {
                // Perl's open(F, mode, name).
                const std::optional<QByteArray> mode = WrittenNameValue::of(arguments[1], code, language);
                if (mode && !mode->contains('>') && !mode->contains('+'))
                    continue;
                target = mode ? arguments[2] : QByteArrayView();
            } else if (arguments.size() == 2) {
                // open(F, ">name"): the mode is the name's first bytes.
                const std::optional<QByteArray> both = WrittenNameValue::of(arguments[1], code, language);
                if (!both) {
                    noteWrittenName({}, code, language, built);
                    continue;
                }
                const QByteArray modeAndName = both->trimmed();
                if (modeAndName.startsWith('|') || modeAndName.endsWith('|') || !(modeAndName.startsWith('>') || modeAndName.startsWith("+<")))
                    continue;
                qsizetype from = 0;
                while (from < modeAndName.size() && (modeAndName[from] == '>' || modeAndName[from] == '+' || modeAndName[from] == '<' || modeAndName[from] == ' '))
                    ++from;
                const QByteArray name = modeAndName.sliced(from);
                addLiteralWords(name);
                m_startupWritten = m_startupWritten || readByLaterShells(name);
                continue;
            }
            noteWrittenName(target, code, language, built);
        }
    }
    m_any = m_any || built;
}

bool OtherLanguageWrites::readPipeOpen(
    const std::vector<QByteArrayView> &arguments, QByteArrayView code, WrittenNameValue::Language language, bool &built)
{
    std::vector<std::optional<QByteArray>> values;
    for (const QByteArrayView argument : arguments)
        values.push_back(WrittenNameValue::of(argument, code, language));
    // Perl's open(F, "|-", cmd…) and open(F, "cmd |"); Ruby's open("|cmd").
    const auto pipe = std::find_if(values.cbegin(), values.cend(), [](const std::optional<QByteArray> &value) {
        const QByteArray opened = value ? value->trimmed() : QByteArray();
        return opened.startsWith('|') || opened.endsWith('|');
    });
    // open(name, "w"): Ruby's order, however the rest of the text reads.
    const bool rubyMode = values.size() == 2 && values[1] && !values[1]->isEmpty()
        && std::all_of(values[1]->cbegin(), values[1]->cend(), [](char c) { return QByteArrayView("rwabxt+:").contains(c); });
    const bool ruby = language == WrittenNameValue::Language::ruby || rubyMode;
    if (pipe == values.cend()) {
        if (!ruby)
            return false;
        // Ruby's open(name, mode): a name not known may be "|cmd".
        if (values.empty() || !values.front()) {
            noteWrittenName({}, code, language, built);
            return true;
        }
        const bool writing = values.size() >= 2
            && (!values[1] || values[1]->contains('w') || values[1]->contains('a') || values[1]->contains('+'));
        if (writing)
            noteWrittenName(arguments.front(), code, language, built);
        return true;
    }
    // A process started: its words literal, a shell text read as one; any part built, any text.
    QByteArray command;
    for (auto value = pipe; value != values.cend(); ++value) {
        if (!*value) {
            noteWrittenName({}, code, language, built);
            return true;
        }
        QByteArray part = (*value)->trimmed();
        if (value == pipe)
            part = part == "|-" || part == "-|" ? QByteArray() : QByteArray(part).replace('|', ' ');
        command += part + ' ';
    }
    readShellText(command);
    for (const QByteArray &word : command.split(' '))
        m_startupWritten = m_startupWritten || readByLaterShells(word);
    return true;
}

void OtherLanguageWrites::readInterpreterOperands(
    QByteArrayView text, const std::vector<QByteArrayView> &words, std::size_t first)
{
    QByteArray program = words[first].toByteArray();
    program.replace("'", "").replace("\"", "");
    const QByteArrayView name = lastPart(program);
    const bool javaScript = name.startsWith("node") || name.startsWith("bun") || name.startsWith("deno");
    const auto offsetOf = [&](QByteArrayView word) { return qsizetype(word.data() - text.data()); };
    const bool perlOrRuby = name.startsWith("perl") || name.startsWith("ruby") || name.startsWith("php");
    const auto readText = [&](qsizetype at) {
        const ShellWord code = shellWordAt(text, at);
        // Text the package did not write may write any name.
        if (code.built)
            m_any = true;
        else if (perlOrRuby)
            readPerlOrRuby(code.bytes);
        else
            read(code.bytes);
    };
    for (std::size_t w = first + 1; w < words.size(); ++w) {
        const QByteArrayView word = words[w];
        // deno run x, bun run x: the file is the next operand; deno eval: the text.
        if (w == first + 1 && (word == "run" || word == "eval") && (name.startsWith("deno") || name.startsWith("bun"))) {
            if (word == "eval" && w + 1 < words.size()) {
                readText(offsetOf(words[w + 1]));
                return;
            }
            continue;
        }
        for (const char *long_ : { "--eval=", "--print=", "--command=" }) {
            if (word.startsWith(long_)) {
                readText(offsetOf(word) + qsizetype(std::strlen(long_)));
                return;
            }
        }
        if (word.startsWith('-') && word.size() > 1) {
            const bool textOption = word == "--eval" || word == "--print" || (!word.startsWith("--")
                && (word.endsWith('e') || word.endsWith('c') || word.endsWith('E') || (javaScript && word.endsWith('p'))));
            if (textOption) {
                if (w + 1 < words.size())
                    readText(offsetOf(words[w + 1]));
                return;
            }
            // -m module, - standard input: no file of the package named here.
            if (word == "-m" || word == "-")
                return;
            continue;
        }
        // The program's file, whatever its name: the package's own file of that name.
        const ShellWord file = shellWordAt(text, offsetOf(word));
        QByteArray fileName = lastPart(file.bytes).toByteArray();
        if (file.built && (fileName.contains('$') || fileName.contains('`'))) {
            // The file run is named when the shell runs: a shipped file or one
            // the package wrote, any of which may write any name.
            const std::optional<QByteArray> assigned = soleAssignment(text, word);
            if (!assigned) {
                m_any = true;
                m_startupWritten = true;
                return;
            }
            fileName = lastPart(*assigned).toByteArray();
        }
        const auto kept = m_files.constFind(fileName);
        if (kept != m_files.cend()) {
            for (const QByteArray &bytes : *kept) {
                if (perlOrRuby)
                    readPerlOrRuby(bytes);
                else
                    read(bytes);
            }
        }
        return;
    }
}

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
                || words[first] == "timeout" || words[first] == "builtin" || words[first] == "command"
                // Compound commands' words: the command after them is the one run.
                || words[first] == "do" || words[first] == "then" || words[first] == "else" || words[first] == "if"
                || words[first] == "while" || words[first] == "until" || words[first] == "!" || words[first] == "{"))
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
        if (interpreter) {
            readInterpreterOperands(text, words, first);
            if (m_any)
                return;
        }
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
    // Once any name may be written, no single name tells more.
    if (m_any)
        return;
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
    // Once any name may be written and a startup file is, nothing more is learnt.
    if (m_any && m_startupWritten)
        return;
    if (callsAnUnnamedWriter(source)) {
        m_any = true;
        m_startupWritten = true;
        return;
    }
    bool writes = false;
    // A path built at run time here.
    bool built = false;
    const auto writingCall = [&](QByteArrayView name, qsizetype at) {
        const qsizetype open = source.indexOf('(', at);
        if (open < 0 || open > at + name.size() + 16)
            return true;
        // open(path) and open(path, 'r…') only read. The path's own calls and
        // strings (expanduser('~/x'), 'a,b') hold commas and parentheses of their own.
        if (name == "open(" || name == "openSync(") {
            qsizetype comma = -1;
            qsizetype close = -1;
            int depth = 0;
            for (qsizetype k = open + 1; k < source.size() && close < 0; ++k) {
                const char c = source[k];
                if (quote(c)) {
                    const qsizetype end = literalEnd(source, k);
                    if (end < 0)
                        return true;
                    k = end;
                } else if (c == '(' || c == '[' || c == '{') {
                    ++depth;
                } else if (c == ')' || c == ']' || c == '}') {
                    if (depth-- == 0)
                        close = k;
                } else if (c == ',' && depth == 0 && comma < 0) {
                    comma = k;
                }
            }
            if (close < 0)
                return true;
            if (comma < 0)
                return false;
            const QByteArrayView rest = source.sliced(comma + 1, close - comma - 1).trimmed();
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
    for (qsizetype at = 0; at < source.size() && !(built && m_startupWritten); ++at) {
        for (const QByteArrayView name : callsByFirstByte[static_cast<unsigned char>(source[at])]) {
            if (!source.sliced(at).startsWith(name))
                continue;
            if (at > 0 && name.front() != '.' && ((source[at - 1] >= 'a' && source[at - 1] <= 'z') || source[at - 1] == '_'))
                continue;
            if (!writingCall(name, at))
                continue;
            writes = true;
            const qsizetype open = source.indexOf('(', at);
            const Target target = targetOf(name);
            if (target == Target::process) {
                built = built || open < 0 || !argumentsLiteral(source, open);
                continue;
            }
            // The name written: the path argument, or Path('x') before .write_text(…).
            QByteArrayView path;
            if (target == Target::receiver) {
                if (at >= 2 && source[at - 1] == '.' && source[at - 2] == ')') {
                    int depth = 0;
                    qsizetype k = at - 2;
                    for (; k >= 0; --k) {
                        depth += source[k] == ')' ? 1 : source[k] == '(' ? -1 : 0;
                        if (depth == 0)
                            break;
                    }
                    qsizetype callee = k;
                    while (callee > 0 && (std::isalnum(static_cast<unsigned char>(source[callee - 1])) || source[callee - 1] == '_' || source[callee - 1] == '.'))
                        --callee;
                    if (k >= 0)
                        path = source.sliced(callee, at - 1 - callee);
                }
            } else if (open >= 0) {
                const std::vector<QByteArrayView> arguments = argumentTexts(source, open, true);
                const std::size_t index = target == Target::second ? 1 : 0;
                if (arguments.size() > index)
                    path = arguments[index];
            }
            noteWrittenName(path, source, WrittenNameValue::Language::pythonOrJavaScript, built);
        }
    }
    if (!writes)
        return;
    // A built path may still be a startup file its literals name (homedir() + '/.bashrc').
    const bool namesKnown = !m_any && !built;
    m_any = m_any || built;
    for (qsizetype at = 0; at < source.size(); ++at) {
        if (quote(source[at])) {
            const qsizetype end = literalEnd(source, at);
            if (end < 0)
                continue;
            const QByteArrayView literal = source.sliced(at + 1, end - at - 1);
            if (namesKnown)
                addLiteralWords(literal);
            m_startupWritten = m_startupWritten || readByLaterShells(literal);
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
