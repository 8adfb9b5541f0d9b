#include "Skills/DownloadRun.h"

#include "Skills/OptionGrammar.h"

#include <QByteArray>

#include <algorithm>
#include <array>
#include <vector>

namespace DownloadRun {
namespace {

constexpr std::array downloaders { "curl", "curl.exe", "wget", "wget2", "aria2c", "invoke-webrequest", "iwr",
    "invoke-restmethod", "irm", "lwp-request", "lwp-download" };

// Programs that run the text they are given as code, by base name; a
// version after the name (python3.11, pypy3) is the same program.
constexpr std::array interpreters { "sh", "bash", "dash", "zsh", "ksh", "mksh", "ash", "rbash", "yash", "posh",
    "lksh", "oksh", "pdksh", "fish", "csh", "tcsh",
    "busybox", "source", ".", "eval", "python", "pypy", "node", "nodejs", "deno", "bun", "perl", "ruby",
    "php", "lua", "luajit", "tclsh", "wish", "rscript", "julia", "osascript", "pwsh", "powershell", "iex",
    "invoke-expression" };

bool isWordByte(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-' || c == '.' || c == '/'
        || c == '\\' || c == ':';
}

template <std::size_t Count> bool isOneOf(QByteArrayView word, const std::array<const char *, Count> &list)
{
    return std::any_of(list.begin(), list.end(), [&](const char *known) { return word == known; });
}

// The program's base name (after the last slash or backslash).
QByteArrayView baseName(QByteArrayView word)
{
    const qsizetype slash = std::max(word.lastIndexOf('/'), word.lastIndexOf('\\'));
    return word.sliced(slash + 1);
}

bool isInterpreter(QByteArrayView word)
{
    const QByteArrayView name = baseName(word);
    if (isOneOf(name, interpreters))
        return true;
    // python3.11, perl5.36, lua5.4, bash.exe
    qsizetype end = name.size();
    if (name.endsWith(".exe"))
        end -= 4;
    while (end > 0 && ((name[end - 1] >= '0' && name[end - 1] <= '9') || name[end - 1] == '.'))
        --end;
    return end > 0 && end < name.size() && isOneOf(name.first(end), interpreters);
}

// Whether an interpreter's words from `at` on give it literal code to run
// (-c/-e and a quoted text that expands nothing) that runs nothing it reads:
// the download piped in is then its data (json.load(sys.stdin)), not its code.
bool runsOnlyLiteralText(QByteArrayView line, qsizetype at)
{
    while (at < line.size() && (line[at] == ' ' || line[at] == '\t'))
        ++at;
    const QByteArrayView rest = line.sliced(at);
    qsizetype flag = 0;
    for (const char *option : { "-c ", "-e ", "-e", "--eval " }) {
        if (rest.startsWith(option)) {
            flag = qsizetype(qstrlen(option));
            break;
        }
    }
    if (flag == 0)
        return false;
    qsizetype open = flag;
    while (open < rest.size() && (rest[open] == ' ' || rest[open] == '\t'))
        ++open;
    if (open >= rest.size() || (rest[open] != '\'' && rest[open] != '"'))
        return false;
    const char quote = rest[open];
    const qsizetype close = rest.indexOf(quote, open + 1);
    if (close < 0)
        return false;
    const QByteArrayView text = rest.sliced(open + 1, close - open - 1);
    if (quote == '"' && (text.contains('$') || text.contains('`') || text.contains('\\')))
        return false;
    // Code that runs what it reads, or hands it to another program.
    for (const char *runner : { "exec", "eval", "compile", "system", "popen", "subprocess", "spawn", "pickle",
             "marshal", "runpy", "import(", "require(", "__import__", "function(", "vm.", "child_process",
             "|", "<(", "/dev/", "os.", "source", "load(" }) {
        if (text.contains(runner) && !(QByteArrayView(runner) == "load(" && text.contains("json.load(")))
            return false;
    }
    return true;
}

// The words of the simple command from `at` (quotes and backslashes
// dropped, redirections left out), each with where it ends in the line.
std::vector<std::pair<QByteArray, qsizetype>> commandWords(QByteArrayView line, qsizetype at)
{
    std::vector<std::pair<QByteArray, qsizetype>> words;
    while (at < line.size() && words.size() < 32) {
        while (at < line.size() && (line[at] == ' ' || line[at] == '\t' || line[at] == '"' || line[at] == '\'' || line[at] == '\\'))
            ++at;
        if (at >= line.size() || line[at] == '|' || line[at] == ';' || line[at] == '&' || line[at] == ')'
            || line[at] == '\n' || line[at] == '`')
            break;
        // Quotes cut words and are dropped: a string holding such a command
        // runs it once passed on ("… | sh" in an echo).
        QByteArray word;
        const bool redirection = line[at] == '<' || line[at] == '>'
            || (line[at] >= '0' && line[at] <= '9' && at + 1 < line.size() && (line[at + 1] == '<' || line[at + 1] == '>'));
        for (; at < line.size(); ++at) {
            const char c = line[at];
            if (c == '\\' && at + 1 < line.size() && line[at + 1] != '"' && line[at + 1] != '\'') {
                word += line[++at];
                continue;
            }
            if (c == ' ' || c == '\t' || c == '|' || c == ';' || c == '&' || c == ')' || c == '\n' || c == '`'
                || c == '"' || c == '\'' || c == '\\')
                break;
            word += c;
        }
        if (redirection) {
            // "> x": the file is the next word.
            if (word.size() <= 2 && std::all_of(word.begin(), word.end(), [](char c) { return c == '<' || c == '>'; })) {
                while (at < line.size() && (line[at] == ' ' || line[at] == '\t'))
                    ++at;
                while (at < line.size() && line[at] != ' ' && line[at] != '\t' && line[at] != '|' && line[at] != ';')
                    ++at;
            }
            continue;
        }
        words.push_back({ word, at });
    }
    return words;
}

// Whether the command starting at `at` is an interpreter, past sudo, env,
// wrappers, their options (read by each one's own grammar) and VAR=value
// settings. A wrapper whose words the review cannot take apart runs an
// interpreter wherever one of its later words names one.
bool commandIsInterpreter(QByteArrayView line, qsizetype at, int depth = 0, QByteArrayView written = {})
{
    // Options are read in the case they are written (env -S is not env -s); names lower-cased.
    const std::vector<std::pair<QByteArray, qsizetype>> words = commandWords(line, at);
    const std::vector<std::pair<QByteArray, qsizetype>> asWritten
        = written.size() == line.size() ? commandWords(written, at) : words;
    QList<QByteArray> plain;
    for (std::size_t k = 0; k < words.size(); ++k)
        plain.append(k < asWritten.size() && asWritten[k].first.startsWith('-') ? asWritten[k].first : words[k].first);
    const auto anyInterpreter = [&](qsizetype from) {
        return std::any_of(plain.begin() + from, plain.end(), [](const QByteArray &word) {
            return isInterpreter(word) && word != "." && word != "source" && word != "eval";
        });
    };
    qsizetype k = 0;
    bool wrapped = false;
    while (k < plain.size()) {
        const QByteArray &word = plain[k];
        const qsizetype equals = word.indexOf('=');
        if (equals > 0 && !word.startsWith('-')
            && std::all_of(word.begin(), word.begin() + equals, [](char c) { return isWordByte(c) && c != '/' && c != '.'; })) {
            ++k;
            continue;
        }
        const QByteArrayView name = baseName(word);
        if (OptionGrammar::isWrapper(name)) {
            const OptionGrammar::Walk walked = OptionGrammar::wrapper(name, plain, k + 1);
            // A value cut off by a quote (--split-string="sh") is read as the words after it.
            if (walked.untold || (walked.commandLine && walked.commandLine->trimmed().isEmpty()))
                return anyInterpreter(k + 1);
            if (walked.commandLine)
                return depth < 4 && commandIsInterpreter(*walked.commandLine, 0, depth + 1);
            if (walked.command < 0)
                return false;
            k = walked.command;
            wrapped = true;
            continue;
        }
        // "." and source read a file named next: a download only by "<(" or standard input.
        if (word == "." || word == "source") {
            const qsizetype after = words[std::size_t(k)].second;
            qsizetype next = after;
            while (next < line.size() && (line[next] == ' ' || line[next] == '\t'))
                ++next;
            const QByteArrayView rest = line.sliced(next);
            return next > after && (rest.startsWith("<(") || rest.startsWith("/dev/stdin") || rest.startsWith("-"));
        }
        if (isInterpreter(word))
            return !runsOnlyLiteralText(line, words[std::size_t(k)].second);
        // A program named by a parameter or a substitution past a wrapper
        // ($BASH, "$SHELL", $(printf s)h), or a shell looked up by name
        // ("$(command -v sh)"): it may be a shell.
        if (word.startsWith('$')) {
            if (wrapped)
                return true;
            if (word.startsWith("$(command") || word.startsWith("$(which") || word.startsWith("$(type")) {
                for (qsizetype n = k + 1; n < plain.size() && n <= k + 3; ++n) {
                    QByteArray looked = plain[n];
                    while (looked.endsWith(')'))
                        looked.chop(1);
                    if (isInterpreter(looked))
                        return true;
                }
            }
        }
        return false;
    }
    return false;
}

// Where the simple command holding position `at` begins: after the last
// ';', '|', '&', '(', '`', '{' or line start before it.
qsizetype commandStart(QByteArrayView line, qsizetype at)
{
    while (at > 0) {
        const char c = line[at - 1];
        if (c == ';' || c == '|' || c == '&' || c == '(' || c == '`' || c == '{')
            break;
        --at;
    }
    return at;
}

// The openers ("(", "<(", "$(", "`") still open at `at`, innermost last.
std::vector<qsizetype> openersBefore(QByteArrayView line, qsizetype at)
{
    std::vector<qsizetype> open;
    bool backtick = false;
    qsizetype backtickAt = -1;
    for (qsizetype k = 0; k < at; ++k) {
        if (line[k] == '(')
            open.push_back(k);
        else if (line[k] == ')' && !open.empty())
            open.pop_back();
        else if (line[k] == '`') {
            backtick = !backtick;
            backtickAt = k;
        }
    }
    if (backtick)
        open.push_back(backtickAt);
    std::sort(open.begin(), open.end());
    return open;
}

// A download's output reaches an interpreter: through a later pipe, or as
// the text of a substitution whose command is one.
bool downloadIsRun(QByteArrayView line, qsizetype at, QByteArrayView written)
{
    for (qsizetype k = at; k < line.size(); ++k) {
        if (line[k] != '|')
            continue;
        if ((k + 1 < line.size() && line[k + 1] == '|') || (k > 0 && line[k - 1] == '|')) {
            ++k;
            continue;
        }
        const qsizetype next = k + 1 < line.size() && line[k + 1] == '&' ? k + 2 : k + 1;
        if (commandIsInterpreter(line, next, 0, written))
            return true;
    }
    for (const qsizetype opener : openersBefore(line, at)) {
        qsizetype before = opener;
        // "<(", "$(": the opener's own sign is not part of the command.
        if (before > 0 && (line[before - 1] == '<' || line[before - 1] == '$'))
            --before;
        const qsizetype start = commandStart(line, before);
        if (commandIsInterpreter(line, start, 0, written))
            return true;
    }
    return false;
}

} // namespace

bool runsDownload(QByteArrayView line)
{
    const QByteArray lower = QByteArray(line.data(), line.size()).toLower();
    const QByteArrayView text(lower);
    for (qsizetype at = 0; at < text.size(); ++at) {
        if (at > 0 && isWordByte(text[at - 1]) && text[at - 1] != '/' && text[at - 1] != '\\')
            continue;
        qsizetype end = at;
        while (end < text.size() && isWordByte(text[end]) && text[end] != '/' && text[end] != '\\')
            ++end;
        if (end == at)
            continue;
        QByteArrayView word = text.sliced(at, end - at);
        // ".DownloadString(" and ".DownloadFile(": PowerShell's WebClient.
        const bool webClient = word.startsWith("downloadstring") || word.endsWith(".downloadstring");
        // A downloader run: its name then a blank, a quote or the end ("curl/x.md" is a path).
        const bool run = end == text.size() || text[end] == ' ' || text[end] == '\t' || text[end] == '"'
            || text[end] == '\'' || text[end] == ')' || text[end] == '`';
        if (webClient || (isOneOf(word, downloaders) && run))
            if (downloadIsRun(text, at, line))
                return true;
        at = end - 1;
    }
    return false;
}

} // namespace DownloadRun
