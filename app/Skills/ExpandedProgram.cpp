#include "Skills/ExpandedProgram.h"
#include "Skills/ShellWords.h"

#include <QByteArray>
#include <QList>

#include <algorithm>
#include <array>
#include <optional>
#include <string_view>

namespace ExpandedProgram {
namespace {

bool isNameByte(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// The byte after '$' that makes it a parameter's expansion.
bool isParameterStart(char c)
{
    return isNameByte(c) || c == '@' || c == '*' || c == '!' || c == '#' || c == '?' || c == '-' || c == '$'
        || c == '{';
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
    // Built by a parameter's value alone ($1, c${e}url), not by a brace
    // list, a glob, ${IFS} or a substitution.
    bool named = false;
    // Handed an option or a parameter's value (-fsSL, "$u"), in its words or its brace list's.
    bool argued = false;
    bool substituted = false;
    // The program's own name, past its folder, put together by the shell:
    // cur[l], $(printf cu)rl, c${e}url, {curl,-fsSL,$u}; not $PYTHON, nor
    // $(npm bin)/eslint, whose name is written.
    bool nameBuilt = false;
};

// Programs that run the command their later words give, after options and
// values of their own (timeout 9 sh, chrt -o 0 sh, flock f sh).
constexpr std::array wrappers { "sudo", "doas", "env", "exec", "command", "nohup", "time", "nice", "timeout",
    "stdbuf", "setsid", "ionice", "taskset", "chrt", "flock", "xargs", "unshare", "chroot", "runuser", "su",
    "busybox", "strace", "ltrace", "watch", "script", "systemd-run", "numactl", "cgexec", "firejail", "catchsegv" };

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

// Whether a program's base name (plain, substitutions as "$(...)") is put
// together by the shell around written bytes: $(printf cu)rl, c${e}url,
// ${X:-cu}rl, cur[l], /usr/bin/c?rl, {curl,-fsSL,$u}. Not a name that is a
// parameter's or a substitution's value alone ($PYTHON, $(which node)),
// nor words that are no program's name (-D$X, a=$b, $args.Count, [).
bool nameIsBuilt(QByteArrayView base)
{
    if (base.isEmpty() || base.startsWith('-') || base.contains('=') || base == "[" || base == "[[")
        return false;
    if (base.startsWith('{'))
        return base.contains(',') && base.endsWith('}');
    const auto written = [](QByteArrayView rest, bool dots) {
        return !rest.isEmpty() && std::all_of(rest.begin(), rest.end(), [&](char c) {
            return isNameByte(c) || c == '-' || (dots && (c == '.' || c == '+'));
        });
    };
    if (base.contains("$(...)")) {
        QByteArray rest = base.toByteArray();
        rest.replace("$(...)", "");
        return written(rest, true);
    }
    if (!base.contains('$')) {
        const bool glob = (base.contains('[') && base.contains(']')) || base.contains('?') || base.contains('*');
        QByteArray rest = base.toByteArray();
        for (const char c : { '[', ']', '?', '*' })
            rest.replace(c, "");
        return glob && written(rest, true);
    }
    // Parameters glued to name bytes: what stays once each expansion is taken out.
    QByteArray rest;
    for (qsizetype at = 0; at < base.size(); ++at) {
        if (base[at] != '$') {
            rest += base[at];
            continue;
        }
        if (at + 1 < base.size() && base[at + 1] == '{') {
            const qsizetype close = base.indexOf('}', at);
            if (close < 0)
                return false;
            at = close;
            continue;
        }
        while (at + 1 < base.size() && isNameByte(base[at + 1]))
            ++at;
    }
    return written(rest, false);
}

// The simple commands of a line, each with its program word and whether an
// expansion puts that word together.
std::vector<Command> commandsOf(QByteArrayView line, int nesting = 0)
{
    std::vector<Command> commands;
    // A substitution's text is a command line of its own ("$({curl,-fsSL,$u})"),
    // no stage of this line's pipes.
    const auto substituted = [&](QByteArrayView inside) {
        if (nesting < 4) {
            std::vector<Command> inner = commandsOf(inside, nesting + 1);
            for (Command &one : inner)
                one.substituted = true;
            commands.insert(commands.end(), inner.begin(), inner.end());
        }
    };
    // The program of the command being read is a wrapper: a shell among its later words runs.
    bool wrapped = false;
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
        wrapped = false;
        // The program word was named by a parameter alone: the next word may be the program.
        bool prefix = false;
        while (at < line.size() && !cutsCommand(line[at]) && line[at] != '#') {
            while (at < line.size() && isBlank(line[at]))
                ++at;
            if (at >= line.size() || cutsCommand(line[at]))
                break;
            const qsizetype start = at;
            QByteArray plain;
            bool built = false;
            // Where in plain the last parameter's expansion and the last
            // written '/' stand: an expansion past every '/' names the program.
            qsizetype expansion = -1;
            qsizetype slash = -1;
            char quote = 0;
            for (; at < line.size(); ++at) {
                const char c = line[at];
                if (quote) {
                    if (c == quote) {
                        quote = 0;
                    } else if (quote == '"' && ((c == '$' && at + 1 < line.size() && line[at + 1] == '(') || c == '`')) {
                        const qsizetype close = closeOf(line, c == '$' ? at + 1 : at);
                        if (close < 0) {
                            at = line.size();
                            break;
                        }
                        const QByteArrayView inside
                            = line.sliced(at + (c == '$' ? 2 : 1), close - at - (c == '$' ? 2 : 1)).trimmed();
                        substituted(inside);
                        if (std::none_of(knownSubstitutions.begin(), knownSubstitutions.end(),
                                [&](const char *one) { return inside.startsWith(one); }))
                            built = true;
                        plain += "$(...)";
                        at = close;
                    } else if (quote == '"' && c == '$' && at + 1 < line.size() && isParameterStart(line[at + 1])) {
                        expansion = plain.size();
                        plain += c;
                    } else {
                        if (c == '/')
                            slash = plain.size();
                        plain += c;
                    }
                    continue;
                }
                if (c == '/')
                    slash = plain.size();
                // bash's $"…" is the quoted text (translated where a catalog says so).
                if (c == '$' && at + 1 < line.size() && line[at + 1] == '"')
                    continue;
                // $name, $1, $@, "$@": a value set elsewhere ("set -- curl; $1").
                if (c == '$' && at + 1 < line.size() && isParameterStart(line[at + 1]))
                    expansion = plain.size();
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
                    substituted(inside);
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
                    expansion = plain.size();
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
            // The program's own name put together from a parameter's value
            // (c${e}url, ${X:-cu}rl, $1, "$@", ${!d}): what runs is not in the
            // text. A JSON key in a here-document ("$schema": …) names none.
            const bool named = expansion >= 0 && expansion > slash && !plain.endsWith(':');
            const qsizetype equals = plain.indexOf('=');
            // name=… and bash's name[key]=…
            const qsizetype key = plain.indexOf('[');
            const qsizetype nameEnd = key > 0 && key < equals && plain.at(equals - 1) == ']' ? key : equals;
            const bool assignment = equals > 0 && nameEnd > 0
                && std::all_of(plain.begin(), plain.begin() + nameEnd, [](char c) { return isNameByte(c); });
            if (program && !commands.empty() && ((plain.startsWith('-') && plain != "-") || expansion >= 0))
                commands.back().argued = true;
            const QByteArrayView base = QByteArrayView(plain).sliced(plain.lastIndexOf('/') + 1);
            if (program && wrapped && isOneOf(base, shells) && !commands.empty())
                commands.back().shell = true;
            if (prefix) {
                // After a program named by a parameter, a bare name ("${SUDO[@]}"
                // curl …): the value was a prefix, and this name the program.
                prefix = false;
                const bool bareName = !built && expansion < 0 && !plain.isEmpty() && plain.front() != '-'
                    && std::all_of(plain.begin(), plain.end(),
                        [](char c) { return isNameByte(c) || c == '-' || c == '+'; });
                if (bareName)
                    commands.back() = { plain, false, isOneOf(base, shells), false, false };
                continue;
            }
            if (program || assignment)
                continue;
            // bash's test: what stands up to "]]" is no command.
            if (plain == "[[") {
                const qsizetype close = line.indexOf("]]", at);
                at = close < 0 ? line.size() : close + 2;
                program = true;
                continue;
            }
            if (isOneOf(base, launchers) && !built)
                continue;
            program = true;
            const bool builtOtherwise = built;
            built = built || named;
            // An address standing first (a link pasted in a fence) and a lone
            // "*" (a list's bullet) are no programs anyone writes.
            const qsizetype scheme = plain.indexOf("://");
            const bool address = scheme > 0
                && std::all_of(plain.begin(), plain.begin() + scheme, [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); });
            if (address || plain == "*")
                built = false;
            if (!pattern) {
                const bool bracedArguments = (plain.contains('{') && (plain.contains(",-") || plain.contains(",$")))
                    || plain.contains("IFS");
                commands.push_back({ plain, built, isOneOf(base, shells), named && !builtOtherwise, bracedArguments });
                commands.back().nameBuilt = built && !address && plain != "*" && nameIsBuilt(base);
                prefix = named && !builtOtherwise;
                wrapped = isOneOf(base, wrappers);
            }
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

// Whether a line hands a shell to the program it runs as a value: after an
// option (ncat -e /bin/sh), after "exec:" (socat … exec:sh), or in a brace
// list ({ncat,-e,/bin/sh,…}).
bool handsShell(QByteArrayView line)
{
    qsizetype start = 0;
    QByteArrayView previous;
    char cutBefore = ' ';
    int braces = 0;
    for (qsizetype at = 0; at <= line.size(); ++at) {
        const char c = at < line.size() ? line[at] : ' ';
        const bool cut = isBlank(c) || c == ',' || c == ':' || c == '{' || c == '}' || c == '\'' || c == '"' || c == '=';
        if (!cut)
            continue;
        QByteArrayView word = line.sliced(start, at - start);
        if (!word.isEmpty()) {
            const QByteArrayView base = word.sliced(word.lastIndexOf('/') + 1);
            const bool handed = previous.startsWith('-') || cutBefore == ':' || (braces > 0 && cutBefore == ',');
            if (handed && base != "." && base != "source" && base != "eval" && isOneOf(base, shells))
                return true;
            previous = word;
        }
        braces += c == '{' ? 1 : c == '}' && braces > 0 ? -1 : 0;
        cutBefore = c;
        start = at + 1;
    }
    return false;
}

// Whether text holds needle, found by memchr on its first byte.
bool holds(QByteArrayView text, std::string_view needle)
{
    const std::string_view view(text.data(), std::size_t(text.size()));
    return view.find(needle) != std::string_view::npos;
}

bool mayFetch(QByteArrayView line)
{
    if (line.contains('|'))
        return true;
    // "nc" stands for ncat too, "wget" for wget2.
    for (const std::string_view one : { "://", "curl", "wget", "aria2c", "nc", "socat", "fetch" }) {
        if (holds(line, one))
            return true;
    }
    return false;
}

// Programs that run text handed to them: as an argument (eval, trap,
// sh -c), a process substitution (source <(…)) or a here-string (sh <<< …).
constexpr std::array textRunners { "eval", "source", ".", "trap", "sh", "bash", "dash", "zsh", "ksh", "mksh", "ash",
    "busybox", "fish" };

// Variables whose value a shell runs later as a command line.
constexpr std::array runVariables { "PROMPT_COMMAND", "PS0", "PS1", "PS2", "PS4", "BASH_ENV", "ENV" };

// Words before the command's own that leave it the command (export X=…, sudo -E …).
constexpr std::array prefixes { "sudo", "doas", "env", "exec", "command", "nohup", "time", "nice", "builtin",
    "export", "declare", "typeset", "local", "readonly", "then", "do", "else", "if", "while", "until", "!" };

// The first word of a command's text and where it ends (quotes dropped).
std::pair<QByteArray, qsizetype> firstWord(QByteArrayView text, qsizetype at)
{
    while (at < text.size() && isBlank(text[at]))
        ++at;
    QByteArray word;
    while (at < text.size() && !isBlank(text[at]) && !cutsCommand(text[at])) {
        if (text[at] != '"' && text[at] != '\'' && text[at] != '\\')
            word += text[at];
        ++at;
    }
    return { word, at };
}

// Whether text a program other than a fetcher builds at run time (printf,
// echo -e, tr, $'…', a substitution of any command the review cannot
// read) reaches a program that runs text by a route other than a pipe:
// eval "$(…)", source <(…), . <(…), sh <<< "$(…)", sh -c "$(…)", trap
// "$(…)" EXIT, PROMPT_COMMAND=… . Where the line holds an address, or the
// text is spelt by escapes that may build one, what runs is not in the text.
bool builtTextRunByShell(QByteArrayView line)
{
    const bool address = line.contains("://");
    if (!address && !line.contains('\\') && !line.contains("%b"))
        return false;
    for (qsizetype at = 0; at < line.size(); ++at) {
        const char c = line[at];
        const bool substitution = (c == '$' || c == '<' || c == '>') && at + 1 < line.size() && line[at + 1] == '('
            && !(at + 2 < line.size() && line[at + 2] == '(');
        const bool ansi = c == '$' && at + 1 < line.size() && line[at + 1] == '\'';
        if (!substitution && !ansi && c != '`')
            continue;
        // The built text: the substitution's command, or the $'…' string.
        qsizetype close = ansi ? line.indexOf('\'', at + 2) : closeOf(line, c == '`' ? at : at + 1);
        if (close < 0)
            close = line.size();
        const qsizetype open = c == '`' ? at + 1 : at + 2;
        const QByteArrayView inside = line.sliced(open, std::max<qsizetype>(0, close - open)).trimmed();
        if (ansi) {
            if (!ShellWords::spellsByEscapes(inside))
                continue;
        } else {
            const QByteArray program = firstWord(inside, 0).first;
            const QByteArrayView base = QByteArrayView(program).sliced(program.lastIndexOf('/') + 1);
            // A download substituted into a runner is the download rule's; a
            // folder's or a program's own lookup builds no command.
            if (isOneOf(base, fetchers)
                || std::any_of(knownSubstitutions.begin(), knownSubstitutions.end(),
                    [&](const char *one) { return inside.startsWith(one); }))
                continue;
            if (!address && !ShellWords::spellsByEscapes(inside))
                continue;
        }
        // The command the built text stands in: back to the cut before it.
        qsizetype start = at;
        while (start > 0 && !cutsCommand(line[start - 1]) && line[start - 1] != '`' && line[start - 1] != '{')
            --start;
        const QByteArrayView before = line.sliced(start, at - start);
        qsizetype word = 0;
        bool options = false;
        bool firstOperand = true;
        for (int words = 0; words < 16 && word < before.size(); ++words) {
            const auto [plain, end] = firstWord(before, word);
            if (plain.isEmpty())
                break;
            word = end;
            const qsizetype equals = plain.indexOf('=');
            if (equals > 0 && std::all_of(plain.begin(), plain.begin() + equals, [](char b) { return isNameByte(b); })) {
                // The value stands before the built text: it is what runs later.
                if (isOneOf(plain.first(equals), runVariables) && end >= before.size())
                    return true;
                continue;
            }
            const QByteArrayView base = QByteArrayView(plain).sliced(plain.lastIndexOf('/') + 1);
            if (isOneOf(base, prefixes) || (plain.startsWith('-') && words > 0 && !options))
                continue;
            if (!isOneOf(base, textRunners))
                break;
            const bool shell = base != "eval" && base != "source" && base != "." && base != "trap";
            if (!shell)
                return true;
            // A shell runs the text given after -c, from <(…) or <<<, or a
            // file the first operand names; a later operand is only an argument.
            const QByteArrayView rest = before.sliced(end);
            if (c == '<' || rest.contains("<<<"))
                return true;
            for (qsizetype k = end; k < before.size();) {
                const auto [next, after] = firstWord(before, k);
                if (next.isEmpty())
                    break;
                k = after;
                if (next.startsWith('-') && !next.startsWith("--") && next.endsWith('c'))
                    return true;
                if (!next.startsWith('-') && !next.startsWith('<') && !next.startsWith('>'))
                    firstOperand = false;
            }
            return firstOperand;
        }
    }
    return false;
}

// The variable a line sets to text built at run time (c=$(printf …),
// c="`echo -e …`", c=$'\x63…') beside an address or spelt by escapes; empty for none.
QByteArray builtAssignment(QByteArrayView line)
{
    const QByteArrayView trimmed = line.trimmed();
    qsizetype at = 0;
    for (const char *keyword : { "export ", "local ", "declare ", "readonly ", "typeset " }) {
        if (trimmed.startsWith(keyword))
            at = qsizetype(qstrlen(keyword));
    }
    const qsizetype equals = trimmed.indexOf('=', at);
    if (equals <= at || !std::all_of(trimmed.begin() + at, trimmed.begin() + equals, [](char c) { return isNameByte(c); }))
        return {};
    QByteArrayView value = trimmed.sliced(equals + 1);
    if (value.startsWith('"'))
        value = value.sliced(1);
    const bool address = line.contains("://");
    if (value.startsWith("$'"))
        return address || ShellWords::spellsByEscapes(value) ? trimmed.sliced(at, equals - at).toByteArray() : QByteArray();
    if (!value.startsWith("$(") && !value.startsWith('`'))
        return {};
    const QByteArrayView inside = value.sliced(value.startsWith('`') ? 1 : 2).trimmed();
    const QByteArray program = firstWord(inside, 0).first;
    const QByteArrayView base = QByteArrayView(program).sliced(program.lastIndexOf('/') + 1);
    if (isOneOf(base, fetchers) || std::any_of(knownSubstitutions.begin(), knownSubstitutions.end(),
            [&](const char *one) { return inside.startsWith(one); }))
        return {};
    return address || ShellWords::spellsByEscapes(inside) ? trimmed.sliced(at, equals - at).toByteArray() : QByteArray();
}

} // namespace

std::vector<Found> lines(QByteArrayView text)
{
    std::vector<Found> found;
    // An address or a fetcher anywhere in the text: a program put together
    // by a brace list, a glob, ${IFS} or a substitution may fetch it from a
    // variable ("u=URL" on another line).
    std::optional<bool> textFetches;
    const auto fetchesInText = [&] {
        if (!textFetches) {
            textFetches = text.contains("://");
            for (qsizetype at = 0; !*textFetches && at < text.size();) {
                qsizetype end = text.indexOf('\n', at);
                if (end < 0)
                    end = text.size();
                const std::vector<Command> commands = mayFetch(text.sliced(at, end - at))
                    ? commandsOf(text.sliced(at, end - at)) : std::vector<Command> {};
                textFetches = fetchesOrAddress(text.sliced(at, end - at), commands);
                at = end + 1;
            }
        }
        return *textFetches;
    };
    QList<QByteArray> builtNames;
    int number = 0;
    qsizetype start = 0;
    while (start < text.size()) {
        qsizetype end = start;
        while (end < text.size() && text[end] != '\n' && text[end] != '\r')
            ++end;
        ++number;
        const QByteArrayView line = text.sliced(start, end - start);
        start = end + (end + 1 < text.size() && text[end] == '\r' && text[end + 1] == '\n' ? 2 : 1);
        // A variable holding built text (c=$(printf '\143url …')) handed to a
        // shell on a later line (bash <<< "$c", echo "$c" | sh): read as the
        // built text standing there.
        if (!builtNames.isEmpty() && line.contains('$')) {
            QByteArray standing = line.toByteArray();
            for (const QByteArray &name : std::as_const(builtNames)) {
                standing.replace("${" + name + "}", "$(printf ://)");
                for (qsizetype at = standing.indexOf("$" + name); at >= 0; at = standing.indexOf("$" + name, at + 1)) {
                    const qsizetype after = at + 1 + name.size();
                    if (after >= standing.size() || !isNameByte(standing[after]))
                        standing.replace(at, 1 + name.size(), "$(printf ://)");
                }
            }
            if (standing != line && builtTextRunByShell(standing)) {
                found.push_back({ number, line });
                continue;
            }
            if (standing != line && standing.contains('|')) {
                const std::vector<Command> commands = commandsOf(standing);
                if (commands.size() > 1
                    && std::any_of(commands.begin() + 1, commands.end(), [](const Command &one) { return one.shell && !one.substituted; })
                    && !fetchesOrAddress(QByteArrayView(), { commands.front() })) {
                    found.push_back({ number, line });
                    continue;
                }
            }
        }
        if (line.contains('=') && (line.contains('$') || line.contains('`'))) {
            if (const QByteArray name = builtAssignment(line); !name.isEmpty())
                builtNames.append(name);
        }
        // Only a line with some sign of an expansion is taken apart; a
        // parameter's only where an address, a pipe or a fetcher's name
        // could stand beside it.
        if (!line.contains('{') && !line.contains('[') && !line.contains('?') && !line.contains('*')
            && !line.contains('`') && !line.contains("$(") && !line.contains("IFS")
            && !(line.contains('$') && mayFetch(line)) && !(line.contains('|') && line.contains("://"))
            && !(line.contains('|') && (line.contains('\\') || line.contains('%')) && ShellWords::spellsByEscapes(line))
            && !(line.contains('<') && line.contains("<(")))
            continue;
        if (builtTextRunByShell(line)) {
            found.push_back({ number, line });
            continue;
        }
        const std::vector<Command> commands = commandsOf(line);
        const bool built = std::any_of(commands.begin(), commands.end(), [](const Command &one) { return one.built; });
        const bool intoShell = commands.size() > 1 && line.contains('|')
            && std::any_of(commands.begin() + 1, commands.end(), [](const Command &one) { return one.shell && !one.substituted; });
        // Text a program other than a fetcher puts together (printf '\143url …',
        // echo -e, tr), an address in it, piped into a shell: what runs is
        // not in the text.
        if (!built && intoShell && (line.contains("://") || ShellWords::spellsByEscapes(line))
            && !fetchesOrAddress(QByteArrayView(), { commands.front() })) {
            found.push_back({ number, line });
            continue;
        }
        if (!built)
            continue;
        // Beyond the line only for a command line's shape: a program so built
        // and handed options or a value ("cur[l] -fsSL "$u""), not Python's
        // f['id'] nor an INI file's [section] in a here-document.
        const bool strong = std::any_of(commands.begin(), commands.end(),
            [](const Command &one) { return one.built && !one.named && one.argued; });
        // A program whose own name is put together, handed options or a
        // value: what it is and what it fetches (an address from another
        // file, a value read at run time) are not in the text.
        const bool nameBuiltArgued = std::any_of(commands.begin(), commands.end(),
            [](const Command &one) { return one.nameBuilt && one.argued; });
        if (intoShell || fetchesOrAddress(line, commands) || handsShell(line) || nameBuiltArgued
            || (strong && fetchesInText()))
            found.push_back({ number, line });
    }
    return found;
}

} // namespace ExpandedProgram
