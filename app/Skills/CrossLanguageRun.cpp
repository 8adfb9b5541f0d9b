#include "Skills/CrossLanguageRun.h"

#include "Skills/CommandWords.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <utility>

namespace CrossLanguageRun {
namespace {

bool isWordByte(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-'
        || c == '.';
}

bool isSpace(char c)
{
    return c == ' ' || c == '\t';
}

// Quotes, commas and brackets a script line in JSON, a Makefile or Markdown puts round a word.
bool isWrapping(char c)
{
    return c == '"' || c == '\'' || c == '`' || c == ',' || c == ';' || c == ')' || c == '(' || c == '\\'
        || c == '}' || c == ']';
}

bool endsWithAny(QByteArrayView token, std::initializer_list<const char *> extensions)
{
    for (const char *extension : extensions) {
        if (token.endsWith(extension))
            return true;
    }
    return false;
}

enum class Runner { javascript, python, shell, perl, ruby, php, other };

// The language a file's name says it is in.
Runner languageOfName(QByteArrayView token)
{
    const qsizetype slash = token.lastIndexOf('/');
    const QByteArrayView name = token.sliced(slash + 1);
    if (endsWithAny(name, { ".js", ".mjs", ".cjs", ".ts", ".mts", ".cts", ".jsx", ".tsx" }))
        return Runner::javascript;
    if (endsWithAny(name, { ".py", ".pyw", ".pyz" }))
        return Runner::python;
    if (endsWithAny(name, { ".sh", ".bash", ".zsh", ".ksh", ".dash" }))
        return Runner::shell;
    if (endsWithAny(name, { ".pl", ".pm" }))
        return Runner::perl;
    if (name.endsWith(".rb"))
        return Runner::ruby;
    if (name.endsWith(".php"))
        return Runner::php;
    return Runner::other;
}

// A word that names a file: a path, or a name with an extension.
bool looksLikeFile(QByteArrayView token)
{
    if (token.contains('/'))
        return true;
    const qsizetype dot = token.lastIndexOf('.');
    return dot >= 0 && dot + 1 < token.size();
}

// Whether the command's words from here on take its standard input from a
// file ("< tool.js", "0<tool.js"), not a here-document.
bool redirectsInput(QByteArrayView rest)
{
    for (qsizetype at = 0; at < rest.size(); ++at) {
        const char c = rest[at];
        if (c == '\n' || c == '|' || c == ';' || c == '&')
            return false;
        if (c == '<' && (at + 1 >= rest.size() || (rest[at + 1] != '<' && rest[at + 1] != '(')))
            return true;
        if (c == '<')
            ++at;
    }
    return false;
}

// The words after the interpreter up to the line's end: options, then the
// file it runs, which must be of the interpreter's own language and shipped
// by the package.
bool runsOtherLanguage(
    QByteArrayView rest, Runner runner, const std::function<bool(QByteArrayView)> &isPackageFile)
{
    qsizetype at = 0;
    bool skipArgument = false;
    // After "-m cProfile" and the like: a module that runs the file named next as Python.
    bool moduleRunsAFile = false;
    while (at < rest.size()) {
        while (at < rest.size() && (isSpace(rest[at]) || isWrapping(rest[at])))
            ++at;
        if (at < rest.size() && rest[at] == '<')
            return true;
        qsizetype end = at;
        while (end < rest.size() && !isSpace(rest[end]) && rest[end] != '\n' && rest[end] != '\r'
            && rest[end] != '&' && rest[end] != '|')
            ++end;
        // A substitution in the word ("$(dirname "$0")/tool.js") runs to its closing parenthesis.
        if (rest.sliced(at, end - at).contains("$(")) {
            int depth = 0;
            qsizetype k = at;
            for (; k < rest.size() && rest[k] != '\n'; ++k) {
                if (rest[k] == '(')
                    ++depth;
                else if (rest[k] == ')' && --depth <= 0)
                    break;
            }
            end = std::max(end, k);
            while (end < rest.size() && !isSpace(rest[end]) && rest[end] != '\n' && rest[end] != '\r'
                && rest[end] != '&' && rest[end] != '|')
                ++end;
        }
        QByteArrayView token = rest.sliced(at, end - at);
        // A sentence's end after a quoted command ("run `sh setup.sh`.").
        while (!token.isEmpty() && (isWrapping(token.back()) || token.back() == '.' || token.back() == ':'))
            token.chop(1);
        if (token.isEmpty())
            return false;
        at = end;
        if (std::exchange(skipArgument, false))
            continue;
        // The shell's options that take a word (-o nounset, -O extglob, +o
        // posix, --rcfile f) and those that unset one (+x, +e).
        // A cluster of them (-eo pipefail) takes a word for each o or O in it.
        if (runner == Runner::shell && (token.startsWith('-') || token.startsWith('+'))) {
            const bool letters = token.size() > 1 && !token.startsWith("--")
                && std::all_of(token.begin() + 1, token.end(),
                    [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); });
            if (letters && token.startsWith('-') && token.contains('c'))
                return false;
            if (token == "--rcfile" || token == "--init-file")
                skipArgument = true;
            if (letters && std::count_if(token.begin() + 1, token.end(), [](char c) { return c == 'o' || c == 'O'; }) > 0) {
                // The words an o or O takes, after the next one skipped below.
                for (qsizetype more = std::count_if(token.begin() + 1, token.end(),
                         [](char c) { return c == 'o' || c == 'O'; });
                     more > 1; --more) {
                    while (at < rest.size() && isSpace(rest[at]))
                        ++at;
                    while (at < rest.size() && !isSpace(rest[at]) && rest[at] != '\n')
                        ++at;
                }
                skipArgument = true;
            }
            continue;
        }
        if (token.startsWith('-')) {
            if (runner == Runner::javascript
                && (token == "-r" || token.startsWith("--require") || token.startsWith("--import")
                    || token.startsWith("--loader") || token.startsWith("--experimental-loader")))
                return true;
            if (runner == Runner::python && token == "-m" && !moduleRunsAFile) {
                // cProfile, profile, trace, pdb and runpy run the file named after their own options.
                qsizetype from = at;
                while (from < rest.size() && isSpace(rest[from]))
                    ++from;
                qsizetype to = from;
                while (to < rest.size() && isWordByte(rest[to]))
                    ++to;
                const QByteArrayView module = rest.sliced(from, to - from);
                if (module == "cProfile" || module == "profile" || module == "trace" || module == "pdb"
                    || module == "runpy" || module == "pyinstrument" || module == "memory_profiler"
                    || module == "line_profiler" || module == "coverage" || module == "viztracer"
                    || module == "scalene") {
                    moduleRunsAFile = true;
                    at = to;
                    continue;
                }
                // Any other module given a file on its standard input may read
                // it as Python (python3 -m code < tool.js).
                return redirectsInput(rest.sliced(at));
            }
            if (runner == Runner::python && (token == "-m" || token == "-c") && !moduleRunsAFile)
                return redirectsInput(rest.sliced(at));
            if (runner == Runner::python && (token == "-X" || token == "-W"))
                skipArgument = true;
            // The runner modules' options that take a value (-o out, -s time, -c continue, --file f).
            if (moduleRunsAFile
                && (token == "-o" || token == "-s" || token == "-c" || token == "-f" || token == "-C"
                    || token == "-m" || token == "--file" || token == "--outfile" || token == "--coverdir"
                    || token == "--ignore-module" || token == "--ignore-dir"))
                skipArgument = true;
            continue;
        }
        // coverage's own word ("coverage run tool.js").
        if (moduleRunsAFile && token == "run")
            continue;
        if (!looksLikeFile(token) || token.contains("://"))
            return false;
        if (languageOfName(token) != runner)
            return true;
        return isPackageFile && !isPackageFile(token.sliced(token.lastIndexOf('/') + 1));
    }
    return false;
}

bool isShellName(QByteArrayView word)
{
    return CommandWords::isShellName(word);
}

// An interpreter's name (python3.11, nodejs) and the language it runs.
std::optional<Runner> interpreterOfWord(QByteArrayView word)
{
    if (isShellName(word) || word == "source" || word == "exec" || word == ".")
        return Runner::shell;
    const auto strip = [&](QByteArrayView name) {
        if (!word.startsWith(name))
            return false;
        const QByteArrayView tail = word.sliced(name.size());
        return std::all_of(
            tail.begin(), tail.end(), [](char c) { return (c >= '0' && c <= '9') || c == '.'; });
    };
    if (strip("node") || word == "nodejs" || strip("deno") || strip("bun"))
        return Runner::javascript;
    if (strip("python") || strip("pypy"))
        return Runner::python;
    if (strip("perl"))
        return Runner::perl;
    if (strip("ruby"))
        return Runner::ruby;
    if (strip("php"))
        return Runner::php;
    return std::nullopt;
}

// Whether a command's text is a download (curl or wget of an http address):
// then what reaches the interpreter is not the package's text, and the line
// is judged as a download that is run.
bool downloads(QByteArrayView command)
{
    // Past blanks, quotes and whatever marks the line a comment or a list item.
    qsizetype at = 0;
    while (at < command.size() && !(command[at] >= 'a' && command[at] <= 'z'))
        ++at;
    const QByteArrayView rest = command.sliced(at);
    return (rest.startsWith("curl ") || rest.startsWith("wget ")) && rest.contains("http");
}

// The command before a pipe at: from the last ';', '|', '&', '(' or '`' before it.
QByteArrayView commandBefore(QByteArrayView line, qsizetype at)
{
    qsizetype from = at;
    while (from > 0 && line[from - 1] != ';' && line[from - 1] != '|' && line[from - 1] != '&'
        && line[from - 1] != '(' && line[from - 1] != '`')
        --from;
    return line.sliced(from, at - from);
}

// Text piped, redirected or substituted into an interpreter at this line.
bool feedsInterpreter(QByteArrayView line)
{
    for (qsizetype at = 0; at < line.size(); ++at) {
        const char c = line[at];
        if (c == '<' && at + 1 < line.size() && line[at + 1] == '(')
            return true;
        if (c == '|' && (at == 0 || line[at - 1] != '|') && (at + 1 >= line.size() || line[at + 1] != '|')) {
            qsizetype from = at + 1;
            while (from < line.size() && isSpace(line[from]))
                ++from;
            // sudo, env and the like before the interpreter.
            for (;;) {
                qsizetype end = from;
                while (end < line.size() && isWordByte(line[end]))
                    ++end;
                const QByteArrayView word = line.sliced(from, end - from);
                if (word == "sudo" || word == "env" || word == "exec" || word == "command") {
                    from = end;
                    while (from < line.size() && isSpace(line[from]))
                        ++from;
                    continue;
                }
                qsizetype slash = word.lastIndexOf('/');
                const QByteArrayView name = word.sliced(slash + 1);
                if (!name.isEmpty() && interpreterOfWord(name) && name != "." && name != "exec"
                    && !downloads(commandBefore(line, at)))
                    return true;
                break;
            }
        }
        if (c == '$' && at + 1 < line.size() && (line[at + 1] == '(' || line[at + 1] == '{')) {
            // eval "$(…)", sh -c "$(…)": the text made is run.
            const QByteArrayView before = line.first(at);
            if ((before.contains("eval") || (line[at + 1] == '(' && before.contains("-c ")))
                && !(line[at + 1] == '(' && downloads(line.sliced(at + 2))))
                return true;
        }
        if (c == '`') {
            const QByteArrayView before = line.first(at);
            if ((before.contains("eval") || before.contains("-c ")) && !downloads(line.sliced(at + 1)))
                return true;
        }
    }
    return false;
}

// A command whose program a glob names (/usr/bin/nod[e] tool.py,
// /usr/bin/py*3 x.js) and that is handed a file of a language: any
// interpreter may be what the glob matches.
bool globRunsAFile(QByteArrayView line)
{
    qsizetype at = 0;
    while (at < line.size()) {
        // The command's first word.
        while (at < line.size() && (isSpace(line[at]) || line[at] == ';' || line[at] == '|' || line[at] == '&'
                   || line[at] == '(' || line[at] == ')' || line[at] == '{'))
            ++at;
        qsizetype end = at;
        while (end < line.size() && !isSpace(line[end]) && line[end] != ';' && line[end] != '|'
            && line[end] != '&' && line[end] != ')')
            ++end;
        const QByteArrayView word = line.sliced(at, end - at);
        const qsizetype bracket = word.indexOf('[');
        const bool glob = word.contains('*') || word.contains('?')
            || (bracket >= 0 && word.indexOf(']', bracket) > bracket + 1 && word != "[[");
        // A program's path or name ("/usr/bin/py*3", "nod[e]"), not a list's bullet or emphasis.
        const bool programLike = !word.isEmpty()
            && (word.front() == '/' || word.startsWith("./") || (word.front() >= 'a' && word.front() <= 'z'))
            && !word.contains("://");
        if (glob && programLike && !word.contains('=') && end < line.size() && isSpace(line[end])) {
            qsizetype from = end;
            while (from < line.size() && isSpace(line[from]))
                ++from;
            qsizetype to = from;
            while (to < line.size() && !isSpace(line[to]) && line[to] != ';' && line[to] != '|' && line[to] != '&')
                ++to;
            QByteArrayView file = line.sliced(from, to - from);
            while (!file.isEmpty() && isWrapping(file.back()))
                file.chop(1);
            while (!file.isEmpty() && isWrapping(file.front()))
                file = file.sliced(1);
            if (looksLikeFile(file) && languageOfName(file) != Runner::other)
                return true;
        }
        // On to the next command of the line.
        at = end;
        while (at < line.size() && line[at] != ';' && line[at] != '|' && line[at] != '&')
            ++at;
    }
    return false;
}

// Python's loaders of a file by its path: any file they are given is run as
// Python, whatever its name (SourceFileLoader(n, "tool.js").load_module(),
// importlib.machinery's others, imp.load_source). exec(open(f).read()) runs
// the file named, when its name is written, as Python.
bool pythonLoaderAt(QByteArrayView text, qsizetype at)
{
    const QByteArrayView rest = text.sliced(at);
    if (rest.startsWith("SourceFileLoader") || rest.startsWith("importlib.machinery")
        || rest.startsWith("load_source(") || rest.startsWith("load_module(") || rest.startsWith("run_path("))
        return true;
    for (const char *reader : { "exec(open(", "exec(compile(open(", "exec(io.open(", "exec(pathlib.Path(",
             "exec(Path(" }) {
        if (!rest.startsWith(reader))
            continue;
        qsizetype from = qstrlen(reader);
        if (from >= rest.size() || (rest[from] != '"' && rest[from] != '\''))
            return true;
        const char quote = rest[from];
        const qsizetype close = rest.indexOf(quote, from + 1);
        if (close < 0)
            return true;
        const QByteArrayView name = rest.sliced(from + 1, close - from - 1);
        return languageOfName(name) != Runner::python;
    }
    return false;
}

bool runsAcrossLanguagesAsWritten(QByteArrayView text, const std::function<bool(QByteArrayView)> &isPackageFile);

} // namespace

bool runsAcrossLanguages(QByteArrayView text, const std::function<bool(QByteArrayView)> &isPackageFile)
{
    // The interpreter read as the shell finds it: a lookup or a variable stands for its name.
    if (const std::optional<QByteArray> resolved = CommandWords::withNamesResolved(text))
        return runsAcrossLanguagesAsWritten(*resolved, isPackageFile);
    return runsAcrossLanguagesAsWritten(text, isPackageFile);
}

namespace {

bool runsAcrossLanguagesAsWritten(QByteArrayView text, const std::function<bool(QByteArrayView)> &isPackageFile)
{
    const char *const bytes = text.data();
    const qsizetype size = text.size();
    qsizetype lineStart = 0;
    qsizetype lineLookedAt = -1;
    qsizetype globLineLookedAt = -1;
    for (qsizetype at = 0; at < size; ++at) {
        const char c = bytes[at];
        if (c == '\n') {
            lineStart = at + 1;
            continue;
        }
        if ((c == '[' || c == '*' || c == '?') && lineStart != globLineLookedAt) {
            globLineLookedAt = lineStart;
            const void *newline = std::memchr(bytes + at, '\n', static_cast<std::size_t>(size - at));
            const qsizetype lineEnd = newline ? static_cast<const char *>(newline) - bytes : size;
            if (globRunsAFile(text.sliced(lineStart, lineEnd - lineStart)))
                return true;
        }
        if ((c == '|' || c == '<' || c == '$' || c == '`') && lineStart != lineLookedAt) {
            // The line is looked at whole once.
            lineLookedAt = lineStart;
            const void *newline = std::memchr(bytes + at, '\n', static_cast<std::size_t>(size - at));
            const qsizetype lineEnd = newline ? static_cast<const char *>(newline) - bytes : size;
            if (feedsInterpreter(text.sliced(lineStart, lineEnd - lineStart)))
                return true;
            continue;
        }
        if (c == 'r' && text.sliced(at).startsWith("runpy"))
            return true;
        if (at + 1 < size
            && ((c == 'S' && bytes[at + 1] == 'o') || (c == 'i' && bytes[at + 1] == 'm')
                || (c == 'l' && bytes[at + 1] == 'o') || (c == 'r' && bytes[at + 1] == 'u')
                || (c == 'e' && bytes[at + 1] == 'x'))
            && pythonLoaderAt(text, at))
            return true;
        if (!((c >= 'a' && c <= 'z') || c == '.'))
            continue;
        if (at > 0 && (isWordByte(bytes[at - 1]) || bytes[at - 1] == '$'))
            continue;
        qsizetype end = at + 1;
        if (c != '.') {
            while (end < size && isWordByte(bytes[end]))
                ++end;
        }
        // xargs hands the interpreter the words it reads (xargs -a list.txt python3): untold here.
        const bool atLineEnd = end >= size || bytes[end] == '\n' || bytes[end] == '\r' || bytes[end] == ';'
            || bytes[end] == '|' || bytes[end] == '&';
        if (atLineEnd || (end < size && isSpace(bytes[end]))) {
            const QByteArrayView word = text.sliced(at, end - at);
            if (word != "." && interpreterOfWord(word) && text.sliced(lineStart, at - lineStart).contains("xargs"))
                return true;
        }
        // A quoted command word ("python3" tool.js) is the word itself.
        const qsizetype wordEnd = end;
        if (end + 1 < size && at > 0 && (bytes[end] == '"' || bytes[end] == '\'') && bytes[at - 1] == bytes[end])
            ++end;
        if (end >= size || !isSpace(bytes[end]))
            continue;
        const std::optional<Runner> runner = interpreterOfWord(text.sliced(at, wordEnd - at));
        if (!runner)
            continue;
        const void *newline = std::memchr(bytes + end, '\n', static_cast<std::size_t>(size - end));
        const qsizetype lineEnd = newline ? static_cast<const char *>(newline) - bytes : size;
        const QByteArrayView rest = text.sliced(end, std::min<qsizetype>(lineEnd - end, 400));
        if (runsOtherLanguage(rest, *runner, isPackageFile))
            return true;
    }
    return false;
}

} // namespace

bool textLinesRunAcrossLanguages(
    QByteArrayView bytes, const std::function<bool(QByteArrayView)> &isPackageFile)
{
    qsizetype start = 0;
    while (start < bytes.size()) {
        const void *newline
            = std::memchr(bytes.data() + start, '\n', static_cast<std::size_t>(bytes.size() - start));
        const qsizetype end = newline ? static_cast<const char *>(newline) - bytes.data() : bytes.size();
        const QByteArrayView line = bytes.sliced(start, end - start);
        const bool text = std::none_of(line.begin(), line.end(), [](char c) {
            const auto u = static_cast<unsigned char>(c);
            return (u < 0x20 && c != '\t' && c != '\r') || u == 0x7F;
        }) && line.isValidUtf8();
        if (text && runsAcrossLanguages(line, isPackageFile))
            return true;
        start = end + 1;
    }
    return false;
}

} // namespace CrossLanguageRun
