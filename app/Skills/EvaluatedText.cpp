#include "Skills/EvaluatedText.h"

#include "Skills/OptionGrammar.h"
#include "Skills/ShellWords.h"

#include <QByteArray>
#include <QHash>
#include <QSet>

#include <algorithm>
#include <array>
#include <set>
#include <string_view>

namespace EvaluatedText {
namespace {

// How far text is from what the script wrote. Output of a program that is no
// text builder (jq, grep, a package's own script) is "read"; text a builder or
// decoder puts together (printf, echo -e, tr, rev, base64, $'\x63', ${v@E}) or
// a file the script wrote from such text is "built". Every place that runs text
// as a command line fails closed on either; arithmetic, where everyday scripts
// compare numbers programs print, on built text only.
enum Taint { none = 0, read = 1, built = 2 };

struct Redirect
{
    QByteArray op;
    QByteArray target;
    // The descriptor written before the operator (3>x), empty for the default.
    QByteArray fd;
};

struct Command
{
    int line = 0;
    std::vector<QByteArray> words;
    std::vector<Redirect> redirects;
    // Standard input is the previous command's output (a pipe).
    bool piped = false;
    bool heredoc = false;
    bool heredocExpands = false;
    QByteArray heredocBody;
    // The function whose body holds it; empty at the top.
    QByteArray function;
};

bool isNameByte(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r';
}

template <std::size_t Count> bool isOneOf(QByteArrayView word, const std::array<const char *, Count> &list)
{
    return std::any_of(list.begin(), list.end(), [&](const char *one) { return word == one; });
}

constexpr std::array shellNames { "sh", "bash", "dash", "zsh", "ksh", "mksh", "ash", "rbash", "yash", "posh", "lksh",
    "oksh", "pdksh", "ksh93", "bosh", "fish", "busybox" };

// Variables whose value a shell runs later, or whose file it reads first.
constexpr std::array runVariables { "PROMPT_COMMAND", "PS0", "PS1", "PS2", "PS3", "PS4", "BASH_ENV", "ENV" };

// Programs whose output decodes or rearranges their input's bytes: what
// they print may be any text, an address spelt nowhere in the package.
constexpr std::array decoders { "tr", "rev", "base64", "base32", "basenc", "xxd", "od", "hexdump", "openssl", "gpg",
    "gzip", "gunzip", "zcat", "bzip2", "bzcat", "xz", "xzcat", "unxz", "zstd", "zstdcat", "iconv", "uudecode",
    "recode", "envsubst", "m4", "dd" };

// Programs that print a path, a name or a number of the machine, not text of a file.
constexpr std::array lookups { "cd", "dirname", "basename", "pwd", "realpath", "readlink", "which", "type", "date",
    "id", "uname", "whoami", "hostname", "nproc", "mktemp", "tput", "getconf", "wc", "seq", "true", "false",
    "logname", "arch", "tty" };

// Programs whose output is their own shell setup, run by eval or source every day.
bool isSetupTool(const std::vector<QByteArray> &plain)
{
    if (plain.empty())
        return false;
    const QByteArray &first = plain.front();
    const QByteArrayView base = QByteArrayView(first).sliced(first.lastIndexOf('/') + 1);
    const auto has = [&](const char *word) { return std::find(plain.begin(), plain.end(), word) != plain.end(); };
    if (base == "ssh-agent" || base == "dircolors" || base == "keychain" || base == "gpg-agent"
        || base == "register-python-argcomplete" || base == "thefuck")
        return true;
    if (has("completion") || has("completions") || has("generate-shell-completion"))
        return true;
    for (const char *tool : { "pyenv", "rbenv", "nodenv", "jenv", "goenv", "plenv", "phpenv", "starship", "zoxide",
             "atuin", "mcfly", "pyenv-virtualenv" }) {
        if (base == tool && (has("init") || has("virtualenv-init")))
            return true;
    }
    return (base == "brew" && has("shellenv")) || (base == "conda" && (has("shell.bash") || has("shell.zsh")))
        || (base == "direnv" && has("hook")) || (base == "fnm" && has("env")) || (base == "mise" && has("activate"))
        || (base == "opam" && has("env")) || (base == "luarocks" && has("path"));
}

// The text of a quoted or escaped word as one word, expansions kept.
QByteArray plainOf(QByteArrayView word)
{
    QByteArray out;
    out.reserve(word.size());
    char quote = 0;
    for (qsizetype at = 0; at < word.size(); ++at) {
        const char c = word[at];
        if (quote) {
            if (c == quote)
                quote = 0;
            else if (quote == '"' && c == '\\' && at + 1 < word.size()
                && (word[at + 1] == '"' || word[at + 1] == '\\' || word[at + 1] == '$' || word[at + 1] == '`'))
                out += word[++at];
            else
                out += c;
            continue;
        }
        if (c == '\\' && at + 1 < word.size()) {
            out += word[++at];
        } else if (c == '$' && at + 1 < word.size() && word[at + 1] == '\'') {
            ++at;
            quote = '\'';
        } else if (c == '\'' || c == '"') {
            quote = c;
        } else {
            out += c;
        }
    }
    return out;
}

// Where the construct opened at `at` closes: '…', "…", `…`, $(…)/((…)) by
// its parentheses, ${…} by its braces. -1 for none; newlines counted.
qsizetype closeOf(QByteArrayView text, qsizetype at, int &newlines, int nest = 0)
{
    // Nested past any script's depth: read as left open.
    if (nest > 64)
        return -1;
    const char c = text[at];
    if (c == '\'') {
        for (qsizetype k = at + 1; k < text.size(); ++k) {
            if (text[k] == '\n')
                ++newlines;
            else if (text[k] == '\'')
                return k;
        }
        return -1;
    }
    if (c == '"' || c == '`') {
        for (qsizetype k = at + 1; k < text.size(); ++k) {
            if (text[k] == '\\') {
                ++k;
                if (k < text.size() && text[k] == '\n')
                    ++newlines;
            } else if (text[k] == '\n') {
                ++newlines;
            } else if (text[k] == c) {
                return k;
            } else if (c == '"' && text[k] == '$' && k + 1 < text.size() && (text[k + 1] == '(' || text[k + 1] == '{')) {
                const qsizetype close = closeOf(text, k + 1, newlines, nest + 1);
                if (close < 0)
                    return -1;
                k = close;
            } else if (c == '"' && text[k] == '`') {
                const qsizetype close = closeOf(text, k, newlines, nest + 1);
                if (close < 0)
                    return -1;
                k = close;
            }
        }
        return -1;
    }
    const char open = c;
    const char shut = c == '(' ? ')' : '}';
    int depth = 0;
    for (qsizetype k = at; k < text.size(); ++k) {
        const char b = text[k];
        if (b == '\\') {
            ++k;
            if (k < text.size() && text[k] == '\n')
                ++newlines;
        } else if (b == '\n') {
            ++newlines;
        } else if (b == '\'' && open == '(') {
            const qsizetype close = closeOf(text, k, newlines, nest + 1);
            if (close < 0)
                return -1;
            k = close;
        } else if (b == '"' || b == '`') {
            const qsizetype close = closeOf(text, k, newlines, nest + 1);
            if (close < 0)
                return -1;
            k = close;
        } else if (b == open) {
            ++depth;
        } else if (b == shut && --depth == 0) {
            return k;
        }
    }
    return -1;
}

// The simple commands of a shell text, in order, as a shell splits them.
std::vector<Command> parse(QByteArrayView text, int firstLine)
{
    std::vector<Command> commands;
    Command current;
    current.line = firstLine;
    QByteArray word;
    bool inWord = false;
    bool redirectNext = false;
    QByteArray redirectOp;
    QByteArray redirectFd;
    struct Pending
    {
        std::size_t command;
        QByteArray delimiter;
        bool strip;
    };
    std::vector<Pending> heredocs;
    bool caseOpened = false;
    int line = firstLine;
    bool nextPiped = false;
    const auto endWord = [&] {
        if (!inWord)
            return;
        inWord = false;
        if (redirectNext) {
            redirectNext = false;
            if (redirectOp.startsWith("<<") && redirectOp != "<<<") {
                current.heredoc = true;
                current.heredocExpands = !word.contains('\'') && !word.contains('"') && !word.contains('\\');
                heredocs.push_back({ commands.size(), plainOf(word), redirectOp == "<<-" });
            } else {
                current.redirects.push_back({ redirectOp, word, redirectFd });
            }
        } else {
            current.words.push_back(word);
            if (word == "in" && current.words.size() >= 3 && current.words.front() == "case")
                caseOpened = true;
        }
        word.clear();
    };
    // Functions being defined, each with the brace depth its body opened at.
    std::vector<std::pair<QByteArray, int>> functions;
    QByteArray defined;
    int braces = 0;
    const auto endCommand = [&](bool pipe) {
        endWord();
        if (!current.words.empty() || !current.redirects.empty() || current.heredoc) {
            for (const QByteArray &one : current.words) {
                if (one == "{") {
                    if (!defined.isEmpty())
                        functions.push_back({ defined, braces });
                    defined.clear();
                    ++braces;
                } else if (one == "}") {
                    --braces;
                    if (!functions.empty() && functions.back().second == braces)
                        functions.pop_back();
                }
            }
            if (!current.words.empty() && current.words.front().startsWith("()"))
                defined = current.words.front().sliced(2);
            else if (current.words.size() > 1 && current.words.front() == "function")
                defined = current.words[1];
            current.function = functions.empty() ? QByteArray() : functions.back().first;
            current.piped = nextPiped;
            commands.push_back(std::move(current));
            nextPiped = pipe;
        } else {
            nextPiped = nextPiped || pipe;
        }
        current = Command {};
        current.line = line;
    };
    // Within case … esac: patterns before each ')' are no commands.
    int cases = 0;
    bool pattern = false;
    qsizetype at = 0;
    while (at < text.size()) {
        if (caseOpened) {
            caseOpened = false;
            endCommand(false);
            ++cases;
            pattern = true;
        }
        if (pattern) {
            const char p = text[at];
            if (p == '\n' || isBlank(p)) {
                line += p == '\n' ? 1 : 0;
                ++at;
                continue;
            }
            pattern = false;
            if (text.sliced(at).startsWith("esac") && (at + 4 >= text.size() || !isNameByte(text[at + 4]))) {
                --cases;
                at += 4;
                continue;
            }
            if (p == '(')
                ++at;
            while (at < text.size() && text[at] != ')') {
                if (text[at] == '\'' || text[at] == '"') {
                    int newlines = 0;
                    const qsizetype close = closeOf(text, at, newlines);
                    line += newlines;
                    at = close < 0 ? text.size() : close + 1;
                    continue;
                }
                line += text[at] == '\n' ? 1 : 0;
                at += text[at] == '\\' ? 2 : 1;
            }
            ++at;
            current.line = line;
            continue;
        }
        const char c = text[at];
        if (c == '\n') {
            endCommand(false);
            ++line;
            ++at;
            // Here-documents' bodies follow the line that opened them.
            for (const Pending &pending : heredocs) {
                QByteArray body;
                while (at < text.size()) {
                    qsizetype end = text.indexOf('\n', at);
                    if (end < 0)
                        end = text.size();
                    QByteArrayView bodyLine = text.sliced(at, end - at);
                    at = end + 1;
                    ++line;
                    QByteArrayView bare = bodyLine;
                    if (bare.endsWith('\r'))
                        bare.chop(1);
                    if (pending.strip) {
                        while (bare.startsWith('\t'))
                            bare = bare.sliced(1);
                    }
                    if (bare == pending.delimiter)
                        break;
                    body += bodyLine;
                    body += '\n';
                }
                if (pending.command < commands.size())
                    commands[pending.command].heredocBody = body;
            }
            heredocs.clear();
            current.line = line;
            continue;
        }
        if (isBlank(c)) {
            endWord();
            ++at;
            continue;
        }
        if (c == '#' && !inWord) {
            while (at < text.size() && text[at] != '\n')
                ++at;
            continue;
        }
        if (c == '\\' && at + 1 < text.size()) {
            if (text[at + 1] == '\n') {
                ++line;
                at += 2;
                continue;
            }
            inWord = true;
            word += text.sliced(at, 2);
            at += 2;
            continue;
        }
        // (( … )) standing as a command: one word.
        if (c == '(' && !inWord && current.words.empty() && at + 1 < text.size() && text[at + 1] == '(') {
            int newlines = 0;
            const qsizetype close = closeOf(text, at, newlines);
            if (close > at) {
                inWord = true;
                word += text.sliced(at, close + 1 - at);
                line += newlines;
                at = close + 1;
                continue;
            }
        }
        const bool dollar = c == '$' && at + 1 < text.size();
        const bool opens = c == '\'' || c == '"' || c == '`' || (dollar && (text[at + 1] == '(' || text[at + 1] == '{' || text[at + 1] == '\''))
            || ((c == '<' || c == '>') && at + 1 < text.size() && text[at + 1] == '(');
        if (opens) {
            const qsizetype from = (c == '$' || c == '<' || c == '>') ? at + 1 : at;
            int newlines = 0;
            qsizetype close;
            if (dollar && text[at + 1] == '\'') {
                close = -1;
                for (qsizetype k = at + 2; k < text.size(); ++k) {
                    if (text[k] == '\\')
                        ++k;
                    else if (text[k] == '\'') {
                        close = k;
                        break;
                    }
                }
            } else {
                close = closeOf(text, from, newlines);
            }
            if (close < 0)
                close = text.size() - 1;
            inWord = true;
            word += text.sliced(at, close + 1 - at);
            line += newlines;
            at = close + 1;
            continue;
        }
        if (c == ';' || c == '&' || c == '|' || c == '(' || c == ')') {
            if (c == '&' && at + 1 < text.size() && text[at + 1] == '>') {
                endWord();
                redirectOp = text.sliced(at, at + 2 < text.size() && text[at + 2] == '>' ? 3 : 2).toByteArray();
                redirectFd.clear();
                at += redirectOp.size();
                redirectNext = true;
                continue;
            }
            if (c == '(' && (inWord || !current.words.empty()) && !word.endsWith('=')) {
                // name () { …: a function's definition.
                qsizetype k = at + 1;
                while (k < text.size() && isBlank(text[k]))
                    ++k;
                if (k < text.size() && text[k] == ')') {
                    endWord();
                    if (!current.words.empty())
                        current.words.back().prepend("()");
                    endCommand(false);
                    at = k + 1;
                    continue;
                }
            }
            if (c == '(' && inWord) {
                // bash's name=( … ): an array's words, one word here.
                int newlines = 0;
                const qsizetype close = closeOf(text, at, newlines);
                const qsizetype end = close < 0 ? text.size() - 1 : close;
                word += text.sliced(at, end + 1 - at);
                line += newlines;
                at = end + 1;
                continue;
            }
            const bool pipe = c == '|' && !(at + 1 < text.size() && text[at + 1] == '|');
            endCommand(pipe);
            if (c == ';' && cases > 0 && at + 1 < text.size() && (text[at + 1] == ';' || text[at + 1] == '&'))
                pattern = true;
            at += (at + 1 < text.size() && (text[at + 1] == c || (c == '|' && text[at + 1] == '&'))) ? 2 : 1;
            continue;
        }
        if (c == '<' || c == '>') {
            // A descriptor's number written before the operator belongs to it.
            redirectFd.clear();
            if (inWord && std::all_of(word.begin(), word.end(), [](char b) { return b >= '0' && b <= '9'; })) {
                redirectFd = word;
                word.clear();
                inWord = false;
            }
            endWord();
            qsizetype k = at + 1;
            while (k < text.size() && (text[k] == '<' || text[k] == '>' || text[k] == '&' || text[k] == '|' || text[k] == '-')
                && k - at < 3)
                ++k;
            redirectOp = text.sliced(at, k - at).toByteArray();
            at = k;
            redirectNext = true;
            continue;
        }
        inWord = true;
        word += c;
        ++at;
    }
    endCommand(false);
    return commands;
}

QByteArray baseName(QByteArrayView plain)
{
    return plain.sliced(plain.lastIndexOf('/') + 1).toByteArray();
}

class Walker
{
public:
    explicit Walker(QByteArrayView text)
        : m_commands(parse(text, 1))
    {
        for (const Command &command : m_commands) {
            if (!command.words.empty() && command.words.front().startsWith("()"))
                m_functions.insert(command.words.front().sliced(2));
            else if (command.words.size() > 1 && command.words.front() == "function")
                m_functions.insert(plainOf(command.words[1]));
        }
    }

    std::vector<int> run()
    {
        // Taint set late (a function called below its body, a loop's next
        // round) reaches what stands earlier on the next walk.
        for (int walk = 0; walk < 4; ++walk) {
            m_again = false;
            Taint pipedTaint = none;
            const Command *previous = nullptr;
            for (const Command &command : m_commands) {
                m_pipedFromLookup = command.piped && previous && printsNumberOrName(*previous);
                pipedTaint = visit(command, command.piped ? pipedTaint : none, 0);
                previous = &command;
            }
            if (!m_again)
                break;
        }
        return { m_found.begin(), m_found.end() };
    }

private:
    // A name, file or function's arguments: its taint, and whether it was
    // asked before it rose (then the walk is taken again).
    struct Slot
    {
        Taint taint = none;
        bool asked = false;
    };

    Taint look(QHash<QByteArray, Slot> &table, const QByteArray &key)
    {
        Slot &slot = table[key];
        slot.asked = true;
        return slot.taint;
    }

    void raise(QHash<QByteArray, Slot> &table, const QByteArray &key, Taint taint)
    {
        if (taint == none)
            return;
        Slot &slot = table[key];
        if (slot.taint >= taint)
            return;
        slot.taint = taint;
        m_again = m_again || slot.asked;
    }

    // A command whose program prints a path, a name or a count (wc -l, date).
    static bool printsNumberOrName(const Command &command)
    {
        for (const QByteArray &one : command.words) {
            if (one.contains('=') && !one.startsWith('-'))
                continue;
            return isOneOf(QByteArrayView(baseName(plainOf(one))), lookups);
        }
        return false;
    }

    void raisePositional(const QByteArray &function, Taint taint)
    {
        raise(m_positional, function, taint);
    }

    void hit(int line) { m_found.insert(line); }

    Taint variable(QByteArrayView name)
    {
        if (name.isEmpty())
            return none;
        if ((name.front() >= '0' && name.front() <= '9' && name != "0") || name == "@" || name == "*")
            return look(m_positional, m_function);
        return look(m_variables, name.toByteArray());
    }

    void setVariable(const QByteArray &name, Taint taint, const QByteArray &value = {})
    {
        if (taint == none) {
            if (!value.isEmpty() && !value.contains('$') && !value.contains('`'))
                m_literals.insert(name, value);
            // A name set again from a literal keeps what an earlier round gave it: fail closed.
            return;
        }
        m_literals.remove(name);
        raise(m_variables, name, taint);
    }

    // What a word's expansions put into it, and the places inside it a shell
    // evaluates ($((…)), a subscript, ${!v}).
    // quotes unset: a here-document's body, where quotes are plain bytes.
    Taint word(QByteArrayView raw, int line, int depth, bool quotes = true)
    {
        // Expansions nested past any script's depth: fail closed.
        if (m_nest > 64)
            return built;
        ++m_nest;
        const Taint taint = wordAt(raw, line, depth, quotes);
        --m_nest;
        return taint;
    }

    Taint wordAt(QByteArrayView raw, int line, int depth, bool quotes)
    {
        Taint out = none;
        const auto raise = [&](Taint t) { out = std::max(out, t); };
        // Inside "…": $'…' is no quote there.
        bool doubleQuoted = !quotes;
        for (qsizetype at = 0; at < raw.size(); ++at) {
            const char c = raw[at];
            if (c == '\\') {
                ++at;
                continue;
            }
            if (c == '"' && quotes) {
                doubleQuoted = !doubleQuoted;
                continue;
            }
            if (c == '\'' && !doubleQuoted) {
                const qsizetype close = raw.indexOf('\'', at + 1);
                if (close < 0)
                    break;
                at = close;
                continue;
            }
            int newlines = 0;
            // $'…' decodes its escapes; within "…" it is decoded when the text is evaluated again.
            if (c == '$' && at + 1 < raw.size() && raw[at + 1] == '\'') {
                qsizetype close = at + 2;
                while (close < raw.size() && raw[close] != '\'')
                    close += raw[close] == '\\' ? 2 : 1;
                if (ShellWords::spellsByEscapes(raw.sliced(at, std::min(close, raw.size()) - at)))
                    raise(built);
                at = close;
                continue;
            }
            if ((c == '$' || c == '<' || c == '>') && at + 1 < raw.size() && raw[at + 1] == '(') {
                const qsizetype close = closeOf(raw, at + 1, newlines);
                const qsizetype end = close < 0 ? raw.size() : close;
                if (c == '$' && at + 2 < raw.size() && raw[at + 2] == '(') {
                    // $(( … )): arithmetic, evaluated; its value a number.
                    arithmetic(raw.sliced(at + 3, std::max<qsizetype>(0, end - at - 4)), line, depth);
                } else {
                    raise(output(raw.sliced(at + 2, std::max<qsizetype>(0, end - at - 2)), line, depth));
                }
                at = end;
                continue;
            }
            if (c == '`') {
                qsizetype close = at + 1;
                while (close < raw.size() && raw[close] != '`')
                    close += raw[close] == '\\' ? 2 : 1;
                raise(output(raw.sliced(at + 1, std::min(close, raw.size()) - at - 1), line, depth));
                at = close;
                continue;
            }
            if (c == '$' && at + 1 < raw.size() && raw[at + 1] == '{') {
                const qsizetype close = closeOf(raw, at + 1, newlines);
                const qsizetype end = close < 0 ? raw.size() : close;
                const QByteArrayView inside = raw.sliced(at + 2, std::max<qsizetype>(0, end - at - 2));
                raise(parameter(inside, line, depth));
                at = end;
                continue;
            }
            if (c == '$' && at + 1 < raw.size()) {
                qsizetype end = at + 1;
                if (isNameByte(raw[end]) && !(raw[end] >= '0' && raw[end] <= '9')) {
                    while (end < raw.size() && isNameByte(raw[end]))
                        ++end;
                } else {
                    ++end;
                }
                raise(variable(raw.sliced(at + 1, end - at - 1)));
                at = end - 1;
            }
        }
        return out;
    }

    // ${…}: its name's taint, a transformation that decodes (@E, @P), an
    // indirection or a subscript evaluated.
    Taint parameter(QByteArrayView inside, int line, int depth)
    {
        Taint out = none;
        const bool indirect = inside.startsWith('!');
        const QByteArrayView rest = indirect ? inside.sliced(1) : inside;
        qsizetype end = 0;
        if (!rest.isEmpty() && (rest[0] == '@' || rest[0] == '*' || rest[0] == '#' || rest[0] == '?'))
            end = 1;
        while (end < rest.size() && isNameByte(rest[end]))
            ++end;
        const QByteArrayView name = rest.first(end);
        const Taint own = variable(name);
        out = own;
        const QByteArrayView after = rest.sliced(end);
        // ${!a[@]} lists keys and ${!p*} names; ${!v} reads the variable v names, subscripts evaluated.
        const bool listing = after == "[@]" || after == "[*]" || after == "*" || after == "@";
        if (indirect && listing)
            return none;
        if (indirect && own != none)
            hit(line);
        if (after.startsWith('[') && !m_associative.contains(name.toByteArray())) {
            const qsizetype close = after.indexOf(']');
            if (close > 0 && word(after.sliced(1, close - 1), line, depth) == built)
                hit(line);
        }
        if (after.startsWith("@E") || after.startsWith("@P") || after.startsWith("@A") || after.startsWith("@K"))
            out = built;
        // ${x:-$(…)}, ${x/…/…}: the operators' words.
        if (after.size() > 1)
            out = std::max(out, word(after.sliced(1), line, depth));
        return out;
    }

    // Text evaluated as arithmetic: a name's value is evaluated again, its
    // subscripts run.
    void arithmetic(QByteArrayView expression, int line, int depth)
    {
        if (word(expression, line, depth) == built) {
            hit(line);
            return;
        }
        for (qsizetype at = 0; at < expression.size(); ++at) {
            if (!isNameByte(expression[at]) || (at > 0 && (isNameByte(expression[at - 1]) || expression[at - 1] == '$')))
                continue;
            qsizetype end = at;
            while (end < expression.size() && isNameByte(expression[end]))
                ++end;
            if (variable(expression.sliced(at, end - at)) == built)
                hit(line);
            at = end;
        }
    }

    // The output of a command text ($(…), `…`, <(…)), its commands walked too.
    Taint output(QByteArrayView text, int line, int depth)
    {
        if (depth >= 4)
            return built;
        const std::vector<Command> inner = parse(text, line);
        Taint out = none;
        Taint piped = none;
        const Command *previous = nullptr;
        for (const Command &command : inner) {
            m_pipedFromLookup = command.piped && previous && printsNumberOrName(*previous);
            piped = visit(command, command.piped ? piped : none, depth + 1);
            out = std::max(out, piped);
            previous = &command;
        }
        return out;
    }

    QByteArray normalised(QByteArrayView raw) const
    {
        QByteArray path = plainOf(raw);
        for (qsizetype at = path.indexOf('$'); at >= 0; at = path.indexOf('$', at + 1)) {
            qsizetype end = at + 1;
            const bool braced = end < path.size() && path[end] == '{';
            if (braced)
                ++end;
            const qsizetype nameStart = end;
            while (end < path.size() && isNameByte(path[end]))
                ++end;
            const QByteArray name = path.sliced(nameStart, end - nameStart);
            if (braced && (end >= path.size() || path[end] != '}'))
                continue;
            const auto literal = m_literals.constFind(name);
            if (literal == m_literals.cend())
                continue;
            path.replace(at, end + (braced ? 1 : 0) - at, *literal);
        }
        // The kernel reads //, /./ and a leading ./ as nothing.
        for (bool again = true; again;) {
            again = false;
            for (const char *redundant : { "//", "/./" }) {
                const qsizetype at = path.indexOf(redundant);
                if (at >= 0) {
                    path.replace(at, qsizetype(qstrlen(redundant)), "/");
                    again = true;
                }
            }
        }
        while (path.startsWith("./"))
            path.remove(0, 2);
        if (path.endsWith("/."))
            path.chop(2);
        for (const char *folder : { "/dev/fd/", "/proc/self/fd/", "/proc/thread-self/fd/", "/proc/$$/fd/" }) {
            if (path.startsWith(folder)) {
                const QByteArray number = path.sliced(qsizetype(qstrlen(folder)));
                return m_fds.value(number, "fd:" + number);
            }
        }
        if (path == "/dev/stdin")
            return "fd:0";
        for (int hop = 0; hop < 8 && m_links.contains(path); ++hop)
            path = m_links.value(path);
        return path;
    }

    // What a file named by a word holds: a file the script wrote, the output
    // of a process substitution, or (the path itself built) any file.
    Taint file(QByteArrayView raw, int line, int depth)
    {
        const Taint path = word(raw, line, depth);
        if (raw.startsWith("<(") || raw.startsWith("\"<("))
            return path;
        return std::max(path == built ? built : none, look(m_files, normalised(raw)));
    }

    void wrote(QByteArrayView raw, Taint taint)
    {
        if (taint == none)
            return;
        const QByteArray path = normalised(raw);
        raise(m_files, path, taint);
    }

    // What a program may be: named by a parameter or a substitution (a
    // shell looked up, $BASH, "$SHELL"), it may be any.
    static bool mayBeShell(const QByteArray &raw, const QByteArray &plain)
    {
        if (isOneOf(QByteArrayView(baseName(plain)), shellNames))
            return true;
        return raw.contains('$') || raw.contains('`');
    }

    // A shell's words after its name: where its command text comes from.
    void shell(const Command &command, std::size_t at, Taint input, int depth)
    {
        const std::vector<QByteArray> &words = command.words;
        // A program named by a parameter is asked for its standard input and -c;
        // its operands are a shell's file only where it is named one.
        const bool named = isOneOf(QByteArrayView(baseName(plainOf(words[at]))), shellNames);
        Taint stdinTaint = input;
        for (const Redirect &redirect : command.redirects) {
            if (redirect.op == "<<<")
                stdinTaint = std::max(stdinTaint, word(redirect.target, command.line, depth));
            else if (redirect.op == "<" || redirect.op == "<>")
                stdinTaint = std::max(stdinTaint, file(redirect.target, command.line, depth));
        }
        if (command.heredoc && command.heredocExpands)
            stdinTaint = std::max(stdinTaint, word(command.heredocBody, command.line, depth, false));
        bool fromStdin = false;
        for (std::size_t k = at + 1; k < words.size(); ++k) {
            const QByteArray plain = plainOf(words[k]);
            if (plain == "--" || plain == "-") {
                if (k + 1 < words.size() && file(words[k + 1], command.line, depth) != none)
                    hit(command.line);
                return;
            }
            if (plain.startsWith("--")) {
                if ((plain == "--rcfile" || plain == "--init-file") && k + 1 < words.size()
                    && file(words[++k], command.line, depth) != none)
                    hit(command.line);
                continue;
            }
            if (plain.size() > 1 && (plain.startsWith('-') || plain.startsWith('+'))) {
                if (plain.contains('c') && plain.startsWith('-')) {
                    if (k + 1 < words.size() && word(words[k + 1], command.line, depth) != none)
                        hit(command.line);
                    return;
                }
                if (plain.contains('s'))
                    fromStdin = true;
                if (plain.back() == 'o' || plain.back() == 'O')
                    ++k;
                continue;
            }
            if (fromStdin)
                break;
            if (named && file(words[k], command.line, depth) != none)
                hit(command.line);
            return;
        }
        if (stdinTaint != none)
            hit(command.line);
    }

    // Walks one simple command: its sinks, the taint it sets, its output's taint.
    Taint visit(const Command &command, Taint input, int depth)
    {
        if (depth == 0)
            m_function = command.function;
        const std::vector<QByteArray> &words = command.words;
        const int line = command.line;
        Taint stdinTaint = input;
        for (const Redirect &redirect : command.redirects) {
            if (redirect.op == "<<<")
                stdinTaint = std::max(stdinTaint, word(redirect.target, line, depth));
            else if (redirect.op == "<" || redirect.op == "<>")
                stdinTaint = std::max(stdinTaint, std::max(file(redirect.target, line, depth), read));
        }
        if (command.heredoc)
            stdinTaint = std::max(stdinTaint, command.heredocExpands ? word(command.heredocBody, line, depth, false) : none);
        Taint out = none;
        std::size_t at = 0;
        // NAME=VALUE before the program, or standing alone.
        const auto assignment = [&](const QByteArray &raw) {
            const qsizetype equals = raw.indexOf('=');
            if (equals <= 0)
                return false;
            qsizetype nameEnd = equals;
            if (raw.at(equals - 1) == '+')
                --nameEnd;
            const qsizetype key = raw.indexOf('[');
            if (key > 0 && key < nameEnd)
                nameEnd = key;
            if (!std::all_of(raw.begin(), raw.begin() + nameEnd, [](char c) { return isNameByte(c); }) || nameEnd == 0)
                return false;
            return true;
        };
        const auto reserved = [](const QByteArray &plain) {
            return plain == "!" || plain == "{" || plain == "}" || plain == "then" || plain == "do" || plain == "else"
                || plain == "if" || plain == "elif" || plain == "while" || plain == "until" || plain == "time"
                || plain == "nohup";
        };
        while (at < words.size() && (assignment(words[at]) || reserved(plainOf(words[at])))) {
            if (!assignment(words[at])) {
                ++at;
                continue;
            }
            const QByteArray &raw = words[at];
            const qsizetype equals = raw.indexOf('=');
            qsizetype nameEnd = raw.at(equals - 1) == '+' ? equals - 1 : equals;
            const qsizetype key = raw.indexOf('[');
            if (key > 0 && key < nameEnd && !m_associative.contains(raw.first(key))) {
                arithmetic(raw.sliced(key + 1, std::max<qsizetype>(0, raw.lastIndexOf(']', equals) - key - 1)), line, depth);
                nameEnd = key;
            }
            const QByteArray name = raw.first(nameEnd);
            const QByteArrayView value = QByteArrayView(raw).sliced(equals + 1);
            const Taint taint = word(value, line, depth);
            if (isOneOf(QByteArrayView(name), runVariables)
                && (taint != none || ((name == "ENV" || name == "BASH_ENV") && file(value, line, depth) != none)))
                hit(line);
            setVariable(name, taint, value.toByteArray());
            ++at;
        }
        // Launchers and reserved words before the program.
        for (int guard = 0; guard < 8 && at < words.size(); ++guard) {
            const QByteArray plain = plainOf(words[at]);
            if (reserved(plain)) {
                ++at;
                continue;
            }
            const QByteArray base = baseName(plain);
            if (OptionGrammar::knowsWrapper(base) && base != "exec") {
                QList<QByteArray> rest;
                for (std::size_t k = at; k < words.size(); ++k)
                    rest.append(plainOf(words[k]));
                const OptionGrammar::Walk walked = OptionGrammar::wrapper(base, rest, 1);
                if (walked.commandLine) {
                    if (depth >= 4) {
                        hit(line);
                        return read;
                    }
                    if (word(*walked.commandLine, line, depth) != none)
                        hit(line);
                    Taint piped = stdinTaint;
                    for (const Command &inner : parse(*walked.commandLine, line))
                        piped = visit(inner, piped, depth + 1);
                    return read;
                }
                if (walked.untold || walked.command < 0) {
                    // Options the review cannot read: any later word may be the shell.
                    for (std::size_t k = at + 1; k < words.size(); ++k) {
                        if (mayBeShell(words[k], plainOf(words[k])) && (stdinTaint != none || word(words[k], line, depth) != none))
                            hit(line);
                    }
                    return read;
                }
                at += std::size_t(walked.command);
                continue;
            }
            break;
        }
        if (at >= words.size()) {
            // $(<file): the file's text.
            if (words.empty() && std::any_of(command.redirects.begin(), command.redirects.end(), [](const Redirect &r) { return r.op == "<"; }))
                return std::max(stdinTaint, read);
            return none;
        }
        const QByteArray &raw = words[at];
        const QByteArray plain = plainOf(raw);
        const QByteArray base = baseName(plain);
        const auto anyWord = [&](std::size_t from) {
            Taint t = none;
            for (std::size_t k = from; k < words.size(); ++k)
                t = std::max(t, word(words[k], line, depth));
            return t;
        };
        const auto operands = [&](std::size_t from) {
            std::vector<std::size_t> list;
            bool ended = false;
            for (std::size_t k = from; k < words.size(); ++k) {
                const QByteArray p = plainOf(words[k]);
                if (!ended && p == "--") {
                    ended = true;
                    continue;
                }
                if (!ended && p.size() > 1 && p.startsWith('-'))
                    continue;
                list.push_back(k);
            }
            return list;
        };
        // The program's own words are expanded first.
        const Taint programTaint = word(raw, line, depth);
        Taint argsTaint = none;
        if (base == "exec") {
            // exec 3>x: descriptors named for later redirections.
            for (const Redirect &redirect : command.redirects) {
                if (!redirect.op.contains('&') && redirect.op.startsWith('>') && !redirect.fd.isEmpty())
                    m_fds.insert(redirect.fd, normalised(redirect.target));
            }
        }
        // A program named by built text: its words are what runs.
        if (programTaint == built)
            hit(line);
        if (base == "eval") {
            if (anyWord(at + 1) != none)
                hit(line);
            return read;
        }
        if (base == "source" || base == ".") {
            const std::vector<std::size_t> list = operands(at + 1);
            if (!list.empty()) {
                const QByteArray target = plainOf(words[list.front()]);
                if (file(words[list.front()], line, depth) != none
                    || ((target == "/dev/stdin" || target == "-" || target == "/proc/self/fd/0") && stdinTaint != none))
                    hit(line);
            }
            return read;
        }
        if (base == "alias" || base == "trap") {
            const std::vector<std::size_t> list = operands(at + 1);
            if (base == "trap" && !list.empty() && word(words[list.front()], line, depth) != none)
                hit(line);
            if (base == "alias" && anyWord(at + 1) != none)
                hit(line);
            return none;
        }
        if (base == "mapfile" || base == "readarray") {
            QByteArray name = "MAPFILE";
            for (std::size_t k = at + 1; k < words.size(); ++k) {
                const QByteArray p = plainOf(words[k]);
                if (p.startsWith('-') && p.size() > 1) {
                    const bool callback = p.endsWith('C');
                    if (p.size() == 2 && QByteArrayView("dnOsuCc").contains(p[1]) && k + 1 < words.size()) {
                        ++k;
                        if (callback && word(words[k], line, depth) != none)
                            hit(line);
                    }
                    continue;
                }
                if (word(words[k], line, depth) != none)
                    hit(line);
                name = p;
            }
            setVariable(name, std::max(stdinTaint, read));
            return none;
        }
        if (base == "let") {
            for (std::size_t k = at + 1; k < words.size(); ++k)
                arithmetic(words[k], line, depth);
            return none;
        }
        if (plain.startsWith("((")) {
            arithmetic(QByteArrayView(raw).sliced(2, std::max<qsizetype>(0, raw.size() - 4)), line, depth);
            return none;
        }
        if (base == "declare" || base == "typeset" || base == "local" || base == "export" || base == "readonly") {
            bool integer = false;
            bool associative = false;
            for (std::size_t k = at + 1; k < words.size(); ++k) {
                const QByteArray &one = words[k];
                if ((one.startsWith('-') || one.startsWith('+')) && !one.contains('=')) {
                    integer = integer || one.contains('i');
                    associative = associative || one.contains('A');
                    continue;
                }
                const qsizetype equals = one.indexOf('=');
                const QByteArrayView name = equals < 0 ? QByteArrayView(one) : QByteArrayView(one).first(equals);
                const QByteArrayView value = equals < 0 ? QByteArrayView() : QByteArrayView(one).sliced(equals + 1);
                // The name itself built: declare, local and typeset read the word as an
                // assignment, subscripts evaluated (export and readonly refuse it).
                if (base != "export" && base != "readonly" && word(name, line, depth) != none)
                    hit(line);
                const Taint taint = word(value, line, depth);
                const qsizetype key = name.indexOf('[');
                const QByteArray bare = (key > 0 ? name.first(key) : name).toByteArray();
                if (associative)
                    m_associative.insert(bare);
                if (key > 0 && !m_associative.contains(bare))
                    arithmetic(name.sliced(key + 1, std::max<qsizetype>(0, name.size() - key - 2)), line, depth);
                if (integer && taint == built)
                    hit(line);
                if (isOneOf(QByteArrayView(bare), runVariables)
                    && (taint != none || ((bare == "ENV" || bare == "BASH_ENV") && file(value, line, depth) != none)))
                    hit(line);
                if (equals > 0)
                    setVariable(bare, taint, value.toByteArray());
            }
            return none;
        }
        if (base == "printf" && at + 2 < words.size() && plainOf(words[at + 1]) == "-v") {
            if (word(words[at + 2], line, depth) != none)
                hit(line);
            setVariable(plainOf(words[at + 2]), printed(command, at + 2, depth));
            return none;
        }
        if (base == "read") {
            for (std::size_t k = at + 1; k < words.size(); ++k) {
                const QByteArray p = plainOf(words[k]);
                if (p.startsWith('-') && p.size() > 1) {
                    if (QByteArrayView("adeinptu").contains(p.back()) && p != "-e" && p != "-r" && p != "-s"
                        && k + 1 < words.size()) {
                        ++k;
                        if (p.back() == 'a')
                            setVariable(plainOf(words[k]), std::max(stdinTaint, read));
                    }
                    continue;
                }
                if (word(words[k], line, depth) != none)
                    hit(line);
                setVariable(p, std::max(stdinTaint, read));
            }
            return none;
        }
        if (plain == "[[" || plain == "test" || plain == "[") {
            for (std::size_t k = at + 1; k < words.size(); ++k) {
                const QByteArray p = plainOf(words[k]);
                if (p == "-v" && k + 1 < words.size() && word(words[k + 1], line, depth) != none)
                    hit(line);
                const bool compares = p == "-eq" || p == "-ne" || p == "-lt" || p == "-le" || p == "-gt" || p == "-ge";
                if (plain == "[[" && compares) {
                    arithmetic(words[k - 1], line, depth);
                    if (k + 1 < words.size())
                        arithmetic(words[k + 1], line, depth);
                }
            }
            return none;
        }
        if (base == "for" && words.size() > at + 2 && plainOf(words[at + 2]) == "in") {
            Taint t = none;
            for (std::size_t k = at + 3; k < words.size(); ++k)
                t = std::max(t, word(words[k], line, depth));
            setVariable(plainOf(words[at + 1]), t);
            return none;
        }
        if (base == "set") {
            const std::vector<std::size_t> list = operands(at + 1);
            for (const std::size_t k : list)
                raisePositional(m_function, word(words[k], line, depth));
            return none;
        }
        if (m_functions.contains(plain)) {
            raisePositional(plain, anyWord(at + 1));
            return read;
        }
        if (base == "ln" || base == "cp" || base == "mv" || base == "install") {
            const std::vector<std::size_t> list = operands(at + 1);
            if (list.size() >= 2) {
                const QByteArray to = normalised(words[list.back()]);
                for (std::size_t n = 0; n + 1 < list.size(); ++n) {
                    const QByteArray from = normalised(words[list[n]]);
                    if (base == "ln") {
                        m_links.insert(to, from);
                    } else if (const Taint t = look(m_files, from); t != none) {
                        wrote(words[list.back()], t);
                    }
                }
            }
        }
        // Downloads and writers naming their output file by an option.
        // A download is the download rules' to judge (lowered in prose where
        // they say so); here only one written by a path spelt otherwise than
        // the file later run (a symlink made first, //, /./).
        const bool fetcher = base == "curl" || base == "wget" || base == "wget2" || base == "aria2c";
        const auto downloaded = [&](QByteArrayView path) {
            if (normalised(path) != plainOf(path))
                wrote(path, read);
        };
        if (fetcher) {
            for (std::size_t k = at + 1; k < words.size(); ++k) {
                const QByteArray p = plainOf(words[k]);
                const bool output = base == "curl" ? (p == "-o" || p == "--output") : (p == "-O" || p == "--output-document" || p == "-o");
                if (output && k + 1 < words.size())
                    downloaded(words[++k]);
                else if (base == "curl" && p.startsWith("-o") && p.size() > 2)
                    downloaded(p.sliced(2));
                else if (p.startsWith("--output=") || p.startsWith("--output-document="))
                    downloaded(p.sliced(p.indexOf('=') + 1));
            }
        }
        if (OptionGrammar::isOptionWriter(base)) {
            QList<QByteArray> rest;
            for (std::size_t k = at; k < words.size(); ++k)
                rest.append(plainOf(words[k]));
            const OptionGrammar::Walk walked = OptionGrammar::writer(base, rest, 1);
            if (walked.output)
                wrote(*walked.output, std::max(stdinTaint, read));
        }
        // A shell, or a program that may be one, given text to run.
        if (mayBeShell(raw, plain) || base == "xargs") {
            if (base == "xargs") {
                // Its command is the first word past its options and their values.
                for (std::size_t k = at + 1; k < words.size(); ++k) {
                    const QByteArray p = plainOf(words[k]);
                    if (p.startsWith('-') && p.size() > 1) {
                        static constexpr std::array valued { "-a", "-d", "-E", "-I", "-L", "-n", "-P", "-s",
                            "--arg-file", "--delimiter", "--max-args", "--max-procs", "--max-lines",
                            "--process-slot-var", "--max-chars" };
                        if (isOneOf(QByteArrayView(p), valued))
                            ++k;
                        continue;
                    }
                    if ((mayBeShell(words[k], p) || p == "eval") && stdinTaint != none)
                        hit(line);
                    break;
                }
            } else {
                shell(command, at, input, depth);
            }
        }
        argsTaint = anyWord(at + 1);
        // What it prints.
        if (base == "echo" || base == "printf") {
            const bool decodes = base == "printf" || std::any_of(words.begin() + qsizetype(at) + 1, words.end(),
                [](const QByteArray &w) { return w.startsWith("-") && w.contains('e'); });
            bool escapes = false;
            for (std::size_t k = at + 1; k < words.size() && decodes && !escapes; ++k)
                escapes = ShellWords::spellsByEscapes(words[k]);
            out = base == "printf" ? printed(command, at, depth) : (escapes ? built : argsTaint);
        } else if (base == "tee" || base == "cat") {
            out = std::max(stdinTaint, argsTaint);
            const std::vector<std::size_t> list = operands(at + 1);
            for (const std::size_t k : list) {
                if (base == "tee")
                    wrote(words[k], stdinTaint);
                else
                    out = std::max(out, std::max(file(words[k], line, depth), read));
            }
            if (base == "cat" && list.empty() && !command.piped && stdinTaint == none && !command.heredoc
                && std::none_of(command.redirects.begin(), command.redirects.end(), [](const Redirect &r) { return r.op.startsWith('<'); }))
                out = none;
        } else if (isOneOf(QByteArrayView(base), lookups) || (base == "command" || base == "git")) {
            out = std::max(argsTaint, programTaint);
            if (base == "git" && !(at + 1 < words.size() && plainOf(words[at + 1]) == "rev-parse"))
                out = std::max(out, read);
        } else {
            std::vector<QByteArray> plainWords;
            for (std::size_t k = at; k < words.size(); ++k)
                plainWords.push_back(plainOf(words[k]));
            if (isSetupTool(plainWords) && argsTaint == none)
                out = none;
            else if (isOneOf(QByteArrayView(base), decoders))
                // Fed by a program that prints a number or a name (wc -l | tr -d ' '), it decodes nothing.
                out = m_pipedFromLookup && stdinTaint == none ? argsTaint : built;
            else
                out = std::max({ read, argsTaint, stdinTaint == built ? built : none });
        }
        if (fetcher) {
            for (const Redirect &redirect : command.redirects) {
                if (redirect.op.startsWith('>') && !redirect.op.endsWith('&') && redirect.fd != "2")
                    downloaded(redirect.target);
            }
            return none;
        }
        // Where the output goes.
        for (const Redirect &redirect : command.redirects) {
            if ((!redirect.op.startsWith('>') && !redirect.op.startsWith("&>")) || redirect.fd == "2")
                continue;
            if (redirect.op.endsWith('&')) {
                // >&3: the descriptor's file.
                const QByteArray fd = plainOf(redirect.target);
                if (m_fds.contains(fd)) {
                    const QByteArray path = m_fds.value(fd);
                    raise(m_files, path, out);
                }
                continue;
            }
            wrote(redirect.target, out);
        }
        return out;
    }

    // What printf prints: its format and arguments put together.
    Taint printed(const Command &command, std::size_t formatAt, int depth)
    {
        const std::vector<QByteArray> &words = command.words;
        std::size_t first = formatAt + 1;
        if (first < words.size() && plainOf(words[first]) == "--")
            ++first;
        Taint t = none;
        for (std::size_t k = first; k < words.size(); ++k)
            t = std::max(t, word(words[k], command.line, depth));
        if (first >= words.size())
            return t;
        const QByteArray format = plainOf(words[first]);
        // Pieces joined by a format, or escapes decoded: a text not written whole.
        // A conversion that copies text (%s, %b, %c, %q) with arguments to
        // copy; numbers printed (%03d) build no command.
        bool copies = false;
        for (qsizetype at = format.indexOf('%'); at >= 0 && at + 1 < format.size(); at = format.indexOf('%', at + 1)) {
            qsizetype end = at + 1;
            while (end < format.size() && QByteArrayView("-+ #0123456789.*").contains(format[end]))
                ++end;
            if (end < format.size() && QByteArrayView("sbcq").contains(format[end]))
                copies = true;
            at = end;
        }
        const bool joins = copies
            && (words.size() - first > 2 || (words.size() - first == 2 && format != "%s" && format != "%s\\n"));
        if (ShellWords::spellsByEscapes(words[first]) || joins || std::any_of(words.begin() + qsizetype(first), words.end(),
                [](const QByteArray &w) { return ShellWords::spellsByEscapes(w); }))
            return built;
        return t;
    }

    std::vector<Command> m_commands;
    QSet<QByteArray> m_functions;
    QHash<QByteArray, Slot> m_variables;
    // declare -A: their subscripts are strings, not evaluated.
    QSet<QByteArray> m_associative;
    QHash<QByteArray, QByteArray> m_literals;
    QHash<QByteArray, Slot> m_files;
    QHash<QByteArray, QByteArray> m_links;
    QHash<QByteArray, QByteArray> m_fds;
    // Positional parameters by function ("" the script's own, given by set --).
    QHash<QByteArray, Slot> m_positional;
    QByteArray m_function;
    bool m_pipedFromLookup = false;
    int m_nest = 0;
    bool m_again = false;
    std::set<int> m_found;
};

} // namespace

std::vector<int> lines(QByteArrayView text)
{
    return Walker(text).run();
}

} // namespace EvaluatedText
