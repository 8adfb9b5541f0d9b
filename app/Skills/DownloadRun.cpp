#include "Skills/DownloadRun.h"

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
constexpr std::array interpreters { "sh", "bash", "dash", "zsh", "ksh", "mksh", "ash", "fish", "csh", "tcsh",
    "busybox", "source", ".", "eval", "python", "pypy", "node", "nodejs", "deno", "bun", "perl", "ruby",
    "php", "lua", "luajit", "tclsh", "wish", "rscript", "julia", "osascript", "pwsh", "powershell", "iex",
    "invoke-expression" };

// Words that run the next word as the program: sudo -E bash, env bash.
constexpr std::array launchers { "sudo", "doas", "env", "exec", "command", "nohup", "time", "nice" };

// Programs that run a later word as the program, past values of their own
// that are no options (timeout 9 sh, chrt -o 0 sh, flock f sh, taskset 1 sh).
constexpr std::array wrappers { "timeout", "stdbuf", "setsid", "ionice", "taskset", "chrt", "flock", "unshare",
    "chroot", "runuser", "nsenter", "numactl", "cgexec", "firejail", "strace", "ltrace", "watch", "systemd-run",
    "catchsegv", "schedtool", "cpulimit", "prlimit", "setpriv", "faketime", "proxychains", "torsocks",
    "script", "unbuffer", "rlwrap", "nocache", "eatmydata", "fakeroot", "trickle" };

bool isWordByte(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-' || c == '.' || c == '/'
        || c == '\\' || c == ':';
}

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '"' || c == '\'' || c == '\\';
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

// The word at `at` (blanks and quotes passed over first), and where it ends.
std::pair<QByteArrayView, qsizetype> wordAt(QByteArrayView line, qsizetype at)
{
    while (at < line.size() && isBlank(line[at]))
        ++at;
    qsizetype end = at;
    while (end < line.size() && isWordByte(line[end]))
        ++end;
    // "." alone is a command; "./x" is a path.
    return { line.sliced(at, end - at), end };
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

// Whether the command starting at `at` is an interpreter, past sudo, env,
// their options and VAR=value settings.
bool commandIsInterpreter(QByteArrayView line, qsizetype at)
{
    // Values a wrapper may still take before its program.
    int values = 0;
    for (int words = 0; words < 12; ++words) {
        const auto [word, end] = wordAt(line, at);
        if (word.isEmpty()) {
            // env VAR=value: the word stops at '='; pass the value over.
            if (end < line.size() && line[end] == '=')
                return false;
            return false;
        }
        at = end;
        if (at < line.size() && line[at] == '=') {
            while (at < line.size() && line[at] != ' ' && line[at] != '\t')
                ++at;
            continue;
        }
        if (isOneOf(baseName(word), launchers) || (word.startsWith('-') && words > 0))
            continue;
        if (isOneOf(baseName(word), wrappers)) {
            values = 2;
            continue;
        }
        // "." and source read a file named next: a download only by "<(" or standard input.
        if (word == "." || word == "source") {
            qsizetype next = at;
            while (next < line.size() && (line[next] == ' ' || line[next] == '\t'))
                ++next;
            const QByteArrayView rest = line.sliced(next);
            return next > at
                && (rest.startsWith("<(") || rest.startsWith("/dev/stdin") || rest.startsWith("-"));
        }
        if (isInterpreter(word))
            return !runsOnlyLiteralText(line, at);
        // A wrapper's own value (a duration, a lock file, a mask): the program comes later.
        if (values-- <= 0)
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
bool downloadIsRun(QByteArrayView line, qsizetype at)
{
    for (qsizetype k = at; k < line.size(); ++k) {
        if (line[k] != '|')
            continue;
        if ((k + 1 < line.size() && line[k + 1] == '|') || (k > 0 && line[k - 1] == '|')) {
            ++k;
            continue;
        }
        const qsizetype next = k + 1 < line.size() && line[k + 1] == '&' ? k + 2 : k + 1;
        if (commandIsInterpreter(line, next))
            return true;
    }
    for (const qsizetype opener : openersBefore(line, at)) {
        qsizetype before = opener;
        // "<(", "$(": the opener's own sign is not part of the command.
        if (before > 0 && (line[before - 1] == '<' || line[before - 1] == '$'))
            --before;
        const qsizetype start = commandStart(line, before);
        if (commandIsInterpreter(line, start))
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
            if (downloadIsRun(text, at))
                return true;
        at = end - 1;
    }
    return false;
}

} // namespace DownloadRun
