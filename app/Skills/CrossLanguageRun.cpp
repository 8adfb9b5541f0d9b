#include "Skills/CrossLanguageRun.h"

#include <array>
#include <cstring>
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

enum class Runner { javascript, python };

// The words after the interpreter up to the line's end: options, then the
// file it runs.
bool runsOtherLanguage(QByteArrayView rest, Runner runner)
{
    qsizetype at = 0;
    bool skipArgument = false;
    while (at < rest.size()) {
        while (at < rest.size() && (isSpace(rest[at]) || isWrapping(rest[at])))
            ++at;
        qsizetype end = at;
        while (end < rest.size() && !isSpace(rest[end]) && rest[end] != '\n' && rest[end] != '\r'
            && rest[end] != '&' && rest[end] != '|')
            ++end;
        QByteArrayView token = rest.sliced(at, end - at);
        while (!token.isEmpty() && isWrapping(token.back()))
            token.chop(1);
        if (token.isEmpty())
            return false;
        at = end;
        if (std::exchange(skipArgument, false))
            continue;
        if (token.startsWith('-')) {
            if (runner == Runner::javascript
                && (token == "-r" || token.startsWith("--require") || token.startsWith("--import")
                    || token.startsWith("--loader") || token.startsWith("--experimental-loader")))
                return true;
            if (runner == Runner::python && (token == "-m" || token == "-c"))
                return false;
            if (runner == Runner::python && (token == "-X" || token == "-W"))
                skipArgument = true;
            continue;
        }
        return runner == Runner::javascript
            ? endsWithAny(token, { ".py", ".pyw", ".pyz" })
            : endsWithAny(token, { ".js", ".mjs", ".cjs", ".ts", ".mts", ".cts" });
    }
    return false;
}

} // namespace

bool runsAcrossLanguages(QByteArrayView text)
{
    struct Interpreter
    {
        QByteArrayView name;
        Runner runner;
    };
    static constexpr std::array interpreters { Interpreter { "node", Runner::javascript },
        Interpreter { "deno", Runner::javascript }, Interpreter { "bun", Runner::javascript },
        Interpreter { "python", Runner::python }, Interpreter { "pypy", Runner::python } };
    // One pass: most bytes start no name at all.
    const char *const bytes = text.data();
    const qsizetype size = text.size();
    for (qsizetype at = 0; at < size; ++at) {
        const char c = bytes[at];
        if (c != 'n' && c != 'd' && c != 'b' && c != 'p' && c != 'r')
            continue;
        if (c == 'r') {
            if (text.sliced(at).startsWith("runpy"))
                return true;
            continue;
        }
        if (at > 0 && isWordByte(bytes[at - 1]) && bytes[at - 1] != '.')
            continue;
        for (const Interpreter &interpreter : interpreters) {
            if (interpreter.name[0] != c || !text.sliced(at).startsWith(interpreter.name))
                continue;
            // nodejs, python3, python3.11.
            qsizetype end = at + interpreter.name.size();
            while (end < size
                && ((bytes[end] >= '0' && bytes[end] <= '9') || bytes[end] == '.'
                    || (interpreter.runner == Runner::javascript
                        && (bytes[end] == 'j' || bytes[end] == 's'))))
                ++end;
            if (end >= size || !isSpace(bytes[end]))
                break;
            const void *newline = std::memchr(bytes + end, '\n', static_cast<std::size_t>(size - end));
            const qsizetype lineEnd = newline ? static_cast<const char *>(newline) - bytes : size;
            const QByteArrayView rest = text.sliced(end, std::min<qsizetype>(lineEnd - end, 400));
            if (runsOtherLanguage(rest, interpreter.runner))
                return true;
            break;
        }
    }
    return false;
}

} // namespace CrossLanguageRun
