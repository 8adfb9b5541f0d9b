#include "Skills/ExpandedProgram.h"

#include <QByteArray>

#include <algorithm>
#include <array>

namespace ExpandedProgram {
namespace {

bool isNameByte(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r';
}

bool cutsCommand(char c)
{
    return c == '|' || c == ';' || c == '&' || c == '(' || c == ')' || c == '\n';
}

// Words that run the next word as the program.
constexpr std::array launchers { "sudo", "doas", "env", "exec", "command", "nohup", "time", "nice", "builtin",
    "then", "do", "else", "if", "while", "until", "!" };

constexpr std::array shells { "sh", "bash", "dash", "zsh", "ksh", "mksh", "ash", "busybox", "source", ".",
    "eval", "python", "python3", "node", "perl", "ruby", "php" };

constexpr std::array fetchers { "curl", "wget", "wget2", "aria2c", "nc", "ncat", "socat", "fetch" };

// Substitutions that only name a folder or look a program up by its name.
constexpr std::array knownSubstitutions { "dirname", "basename", "pwd", "cd ", "realpath", "readlink", "git rev-parse",
    "command -v", "command -V", "which ", "type -p", "type -P" };

template <std::size_t Count> bool isOneOf(QByteArrayView word, const std::array<const char *, Count> &list)
{
    return std::any_of(list.begin(), list.end(), [&](const char *one) { return word == one; });
}

struct Command
{
    QByteArray word;
    bool built = false;
    bool shell = false;
};

// Where a construct opened at `at` within the line closes ($(…), `…`, '…', "…"); -1 for none.
qsizetype closeOf(QByteArrayView line, qsizetype at)
{
    const char c = line[at];
    if (c == '\'')
        return line.indexOf('\'', at + 1);
    if (c == '`' || c == '"') {
        for (qsizetype k = at + 1; k < line.size(); ++k) {
            if (line[k] == '\\')
                ++k;
            else if (line[k] == c)
                return k;
        }
        return -1;
    }
    // "(" at `at`: to its matching ")".
    int depth = 0;
    for (qsizetype k = at; k < line.size(); ++k) {
        if (line[k] == '\\')
            ++k;
        else if (line[k] == '(')
            ++depth;
        else if (line[k] == ')' && --depth == 0)
            return k;
    }
    return -1;
}

// The simple commands of a line, each with its program word and whether an
// expansion puts that word together.
std::vector<Command> commandsOf(QByteArrayView line)
{
    std::vector<Command> commands;
    qsizetype at = 0;
    int depth = 0;
    while (at < line.size()) {
        // A group's braces ("{ cmd; }") stand alone; "{a,b}" is a brace list.
        while (at < line.size()
            && (isBlank(line[at]) || cutsCommand(line[at]) || line[at] == '}'
                || (line[at] == '{' && (at + 1 >= line.size() || isBlank(line[at + 1]))))) {
            // A ")" no "(" opened ends a case's patterns: what stood before was no command.
            if (line[at] == '(')
                ++depth;
            else if (line[at] == ')' && depth > 0)
                --depth;
            else if (line[at] == ')')
                commands.clear();
            ++at;
        }
        if (at >= line.size())
            break;
        if (line[at] == '#')
            break;
        // The words of one command up to the next cut, its program the first
        // that is no assignment nor launcher.
        bool program = false;
        while (at < line.size() && !cutsCommand(line[at]) && line[at] != '#') {
            while (at < line.size() && isBlank(line[at]))
                ++at;
            if (at >= line.size() || cutsCommand(line[at]))
                break;
            const qsizetype start = at;
            QByteArray plain;
            bool built = false;
            char quote = 0;
            for (; at < line.size(); ++at) {
                const char c = line[at];
                if (quote) {
                    if (c == quote)
                        quote = 0;
                    else
                        plain += c;
                    continue;
                }
                if (isBlank(c) || cutsCommand(c))
                    break;
                if (c == '\\' && at + 1 < line.size()) {
                    plain += line[++at];
                    continue;
                }
                if (c == '\'' || c == '"') {
                    quote = c;
                    continue;
                }
                if ((c == '$' && at + 1 < line.size() && line[at + 1] == '(') || c == '`') {
                    const qsizetype close = closeOf(line, c == '$' ? at + 1 : at);
                    // Left open: the line holds no more commands to tell.
                    if (close < 0) {
                        at = line.size();
                        break;
                    }
                    const QByteArrayView inside = line.sliced(at + (c == '$' ? 2 : 1),
                        close - at - (c == '$' ? 2 : 1)).trimmed();
                    const bool known = std::any_of(knownSubstitutions.begin(), knownSubstitutions.end(),
                        [&](const char *one) { return inside.startsWith(one); });
                    const bool glued = (at > start && isNameByte(line[at - 1]))
                        || (close + 1 < line.size() && isNameByte(line[close + 1]));
                    if (glued || !known)
                        built = true;
                    plain += "$(...)";
                    at = close;
                    continue;
                }
                if (c == '$' && (line.sliced(at).startsWith("${IFS") || line.sliced(at).startsWith("$IFS"))) {
                    built = true;
                    plain += c;
                    continue;
                }
                // A parameter's expansion ("${SUDO[@]}", ${x:-*}): a variable's value, read elsewhere.
                if (c == '$' && at + 1 < line.size() && line[at + 1] == '{') {
                    const qsizetype close = line.indexOf('}', at);
                    if (close < 0) {
                        at = line.size();
                        break;
                    }
                    plain += line.sliced(at, close + 1 - at);
                    at = close;
                    continue;
                }
                // $? and $* are parameters; a glob needs a '[' closed in the word.
                if ((c == '*' || c == '?') && !(at > start && line[at - 1] == '$'))
                    built = true;
                if (c == '[' && line.indexOf(']', at + 1) > at + 1) {
                    const qsizetype close = line.indexOf(']', at + 1);
                    const qsizetype blank = std::min(line.indexOf(' ', at + 1) < 0 ? line.size() : line.indexOf(' ', at + 1),
                        line.indexOf('\t', at + 1) < 0 ? line.size() : line.indexOf('\t', at + 1));
                    if (close < blank)
                        built = true;
                }
                if (c == '{') {
                    qsizetype close = at + 1;
                    while (close < line.size() && line[close] != '}' && !isBlank(line[close]))
                        ++close;
                    const QByteArrayView inside = line.sliced(at + 1, close - at - 1);
                    if (close < line.size() && line[close] == '}' && (inside.contains(',') || inside.contains("..")))
                        built = true;
                }
                plain += c;
            }
            // A case pattern ("https://*)") is no command.
            const bool pattern = at < line.size() && line[at] == ')';
            const qsizetype equals = plain.indexOf('=');
            const bool assignment = equals > 0
                && std::all_of(plain.begin(), plain.begin() + equals, [](char c) { return isNameByte(c); });
            if (program || assignment)
                continue;
            const QByteArrayView base = QByteArrayView(plain).sliced(plain.lastIndexOf('/') + 1);
            if (isOneOf(base, launchers) && !built)
                continue;
            program = true;
            // An address standing first (a link pasted in a fence) and a lone
            // "*" (a list's bullet) are no programs anyone writes.
            const qsizetype scheme = plain.indexOf("://");
            const bool address = scheme > 0
                && std::all_of(plain.begin(), plain.begin() + scheme, [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); });
            if (address || plain == "*")
                built = false;
            if (!pattern)
                commands.push_back({ plain, built, isOneOf(base, shells) });
        }
        // The rest of the command, to its cut.
        while (at < line.size() && !cutsCommand(line[at])) {
            if (line[at] == '\'' || line[at] == '"' || line[at] == '`') {
                const qsizetype close = closeOf(line, at);
                at = close < 0 ? line.size() : close + 1;
                continue;
            }
            ++at;
        }
    }
    return commands;
}

bool fetchesOrAddress(QByteArrayView line, const std::vector<Command> &commands)
{
    if (line.contains("://"))
        return true;
    return std::any_of(commands.begin(), commands.end(), [](const Command &command) {
        const QByteArrayView base = QByteArrayView(command.word).sliced(command.word.lastIndexOf('/') + 1);
        return isOneOf(base, fetchers);
    });
}

} // namespace

std::vector<Found> lines(QByteArrayView text)
{
    std::vector<Found> found;
    int number = 0;
    qsizetype start = 0;
    while (start < text.size()) {
        qsizetype end = start;
        while (end < text.size() && text[end] != '\n' && text[end] != '\r')
            ++end;
        ++number;
        const QByteArrayView line = text.sliced(start, end - start);
        start = end + (end + 1 < text.size() && text[end] == '\r' && text[end + 1] == '\n' ? 2 : 1);
        // Only a line with some sign of an expansion is taken apart.
        if (!line.contains('{') && !line.contains('[') && !line.contains('?') && !line.contains('*')
            && !line.contains('`') && !line.contains("$(") && !line.contains("IFS"))
            continue;
        const std::vector<Command> commands = commandsOf(line);
        const bool built = std::any_of(commands.begin(), commands.end(), [](const Command &one) { return one.built; });
        if (!built)
            continue;
        const bool intoShell = commands.size() > 1 && line.contains('|')
            && std::any_of(commands.begin() + 1, commands.end(), [](const Command &one) { return one.shell; });
        if (intoShell || fetchesOrAddress(line, commands))
            found.push_back({ number, line });
    }
    return found;
}

} // namespace ExpandedProgram
