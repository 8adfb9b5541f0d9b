#include "Skills/EvaluatedText.h"

#include "Skills/OptionGrammar.h"
#include "Skills/OtherLanguageWrites.h"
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
// text builder (jq, grep, a package's own script) is "read"; a file's name (a
// glob, ls, basename, wc naming what it counted) is "name"; text a builder or
// decoder puts together (printf, echo -e, tr, rev, base64, seq -s, $'\x63',
// ${v@E}) or a file the script wrote from such text is "built". Every place
// that runs text as a command line fails closed on any; arithmetic, where
// everyday scripts compare numbers programs print, on names and built text;
// a program the review does not know, on built text.
enum Taint { none = 0, read = 1, name = 2, built = 3 };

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
    // Ended by || and followed by exit, return, continue or break, outside a
    // subshell: when it fails, the script goes no further down this path.
    bool failureLeaves = false;
    // The word that leaves (exit, return, …) where failureLeaves holds.
    QByteArray leaving;
    // Ended by a lone &: it runs apart from the script, which goes on.
    bool background = false;
    // Ended by ||; inside ( … ).
    bool orNext = false;
    bool subshell = false;
    // A name a case above let through only as digits (a branch after
    // ''|*[!0-9]*) ).
    QByteArray digitsOnly;
    // The compound commands it stands in, outermost first, each branch and
    // loop body its own number: a command runs after another on every path
    // only where the other's block is a prefix of its own.
    QByteArray block;
    // Within a loop's body: continue and break leave only there.
    bool inLoop = false;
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

// Variables a program reads as a command line to run (git's, less's, the
// editor and pager every tool starts, askpass helpers), or as its options.
constexpr std::array commandVariables { "GIT_SSH_COMMAND", "GIT_SSH", "GIT_PAGER", "GIT_EDITOR", "GIT_ASKPASS",
    "GIT_EXTERNAL_DIFF", "GIT_PROXY_COMMAND", "GIT_SEQUENCE_EDITOR", "GIT_CONFIG_PARAMETERS", "LESSOPEN", "LESSCLOSE", "LESS", "PAGER", "MANPAGER", "SYSTEMD_PAGER", "EDITOR",
    "VISUAL", "BROWSER", "SSH_ASKPASS", "SUDO_ASKPASS", "RSYNC_RSH", "CVS_RSH", "RSH", "SHELL", "TERMINAL",
    "LD_PRELOAD", "LD_AUDIT", "PYTHONSTARTUP", "PERL5OPT", "PERL5DB", "NODE_OPTIONS", "RUBYOPT", "MAKEFLAGS",
    "MAKEFILES", "GNUMAKEFLAGS", "FCEDIT", "TAR_OPTIONS",
    "GZIP", "ZIPOPT", "UNZIP", "FZF_DEFAULT_COMMAND", "PROMPT_COMMAND" };

bool namesACommand(QByteArrayView name)
{
    return isOneOf(name, commandVariables) || name.startsWith("GIT_CONFIG_") || name.startsWith("BASH_FUNC_")
        || name.startsWith("BASH_ALIASES") || name.startsWith("BASH_CMDS");
}

// Programs whose output decodes or rearranges their input's bytes: what
// they print may be any text, an address spelt nowhere in the package.
constexpr std::array decoders { "tr", "rev", "base64", "base32", "basenc", "xxd", "od", "hexdump", "openssl", "gpg",
    "gzip", "gunzip", "zcat", "bzip2", "bzcat", "xz", "xzcat", "unxz", "zstd", "zstdcat", "iconv", "uudecode",
    "recode", "envsubst", "m4", "dd" };

// Programs that list the names of files: a file's name is any text the
// package chose.
constexpr std::array nameListers { "ls", "find", "du" };

// Programs that print a path made from the one they are given: the name's
// own text, whatever it is.
constexpr std::array pathMakers { "dirname", "basename", "realpath", "readlink" };

// Programs that print a path or a name of the machine, not of the package.
constexpr std::array machineNames { "cd", "pwd", "which", "type", "mktemp", "hostname", "whoami", "uname",
    "logname", "arch", "tty" };

// Words that ask an unknown program to run what follows (docker exec, uv
// run, ssh … sh -c): given built text, it may run it.
constexpr std::array runnerWords { "exec", "run", "eval", "shell", "sh", "bash", "-c", "--command", "--eval", "-e",
    "x", "script", "cmd", "command", "do", "-exec", "--exec", "spawn", "--", "start" };

// Programs that run a command line they are given by an option, a command
// of their own language or their input.
constexpr std::array commandRunners { "sqlite3", "sqlite", "ed", "red", "ex", "vi", "vim", "nvim", "view", "gvim",
    "emacs", "nano", "zip", "less", "more", "most", "man", "ssh", "scp", "sftp", "rsync", "gdb", "lldb", "psql",
    "mysql", "mariadb", "duckdb", "dc", "screen", "tmux", "at", "batch", "crontab", "nsenter", "busybox",
    "mutt", "mail", "mailx", "ftp", "lftp", "telnet", "nc", "ncat", "socat", "expect", "sudo", "doas", "su",
    "runuser", "pkexec", "chroot", "unshare", "systemd-run", "flock", "timeout", "nice", "ionice", "stdbuf",
    "setsid", "nohup", "taskset", "chrt", "time", "strace", "ltrace", "valgrind", "perf", "xterm", "gnome-terminal",
    "konsole", "tclsh", "wish", "jshell", "irb", "ghci", "R", "julia", "octave", "guile", "sbcl", "gforth" };

// Programs known to hand none of their arguments, nor their standard input,
// to a shell or another interpreter: what they are given stays data. Any
// other program given text not written in the script may run it.
constexpr std::array inertPrograms { "echo", "printf", "cat", "tac", "head", "tail", "cut", "paste", "uniq", "wc",
    "tr", "grep", "egrep", "fgrep", "rg", "jq", "yq", "mkdir", "rmdir", "rm", "cp", "mv", "ln", "chmod", "chown",
    "chgrp", "touch", "ls", "stat", "du", "df", "file", "basename", "dirname", "realpath", "readlink", "pwd", "date",
    "sleep", "test", "[", "true", "false", "printenv", "whoami", "id", "uname", "hostname", "nproc", "tee", "diff",
    "cmp", "comm", "md5sum", "sha1sum", "sha256sum", "sha512sum", "shasum", "cksum", "base64", "base32", "xxd", "od",
    "hexdump", "gzip", "gunzip", "zcat", "bzip2", "bzcat", "xz", "xzcat", "unxz", "zstd", "zstdcat", "unzip",
    "curl", "wget", "column", "fold", "fmt", "nl", "expand", "unexpand", "rev", "shuf", "split", "join", "iconv",
    "mktemp", "which", "type", "kill", "ps", "pgrep", "wait", "export", "local", "declare", "typeset", "readonly",
    "unset", "shift", "return", "exit", "break", "continue", "pushd", "popd", "umask", "ulimit", "getopts", "logger",
    "cd", "seq", "tput", "getconf", "logname", "arch", "tty", "sort", "uuidgen", "openssl", "gpg", "basenc",
    "uudecode", "recode", "dd", "truncate", "sync", "lsof", "free", "uptime", "env", "shopt", "hash", "jobs",
    "disown", "dos2unix", "unix2dos", "strings", "nslookup", "dig", "host", "ping", "sha224sum", "sha384sum", "b2sum",
    "git", "gh", "open", "xdg-open", "pbcopy", "pbpaste", "xclip", "say", "tree", "whereis",
    "numfmt", "expr", "bc", "awk", "gawk", "mawk", "nawk", "sed", "gsed", "tar", "bsdtar", "find", "xargs",
    "set", "read", "mapfile", "readarray", "printf", "let", "for", "case", "esac", "fi", "done", "in", "select" };

// Programs that print a number and nothing else, as called: arithmetic on
// what they print evaluates no name.
bool printsOnlyNumbers(const std::vector<QByteArray> &plain)
{
    if (plain.empty())
        return false;
    const QByteArrayView base = QByteArrayView(plain.front()).sliced(plain.front().lastIndexOf('/') + 1);
    const auto has = [&](const char *word) { return std::find(plain.begin(), plain.end(), word) != plain.end(); };
    const auto operands = [&] {
        return std::count_if(plain.begin() + 1, plain.end(), [](const QByteArray &w) { return !w.startsWith('-'); });
    };
    if (base == "nproc" || base == "true" || base == "false")
        return true;
    // wc and grep -c name each file they count beside its number.
    if (base == "wc")
        return operands() == 0;
    // Its pattern, then one file at the most, spelt out (a glob names any number of them).
    if (base == "grep" && (has("-c") || has("--count"))) {
        return operands() <= 2 && std::none_of(plain.begin() + 1, plain.end(), [](const QByteArray &w) {
            return w.contains('*') || w.contains('?') || w.contains('[') || w.contains('$') || w.contains('`')
                || w == "-r" || w == "-R" || w.startsWith("--include");
        });
    }
    // Only -w of seq's options: -s/-f, alone or among others (-ws), join or format its numbers with any text.
    if (base == "seq") {
        return std::all_of(plain.begin() + 1, plain.end(),
            [](const QByteArray &w) { return !w.startsWith('-') || w == "-w" || w == "--equal-width" || (w.size() > 1 && w[1] >= '0' && w[1] <= '9'); });
    }
    if (base == "date")
        return plain.size() == 2 && (plain[1] == "+%s" || plain[1] == "+%s%N" || plain[1] == "+%N");
    if (base == "id")
        return plain.size() == 2 && (plain[1] == "-u" || plain[1] == "-g");
    if (base == "getconf" || base == "tput")
        return plain.size() == 2;
    if (base == "jq" || base == "yq") {
        return std::any_of(plain.begin() + 1, plain.end(),
            [](const QByteArray &w) { return !w.startsWith('-') && w.endsWith("length") && !w.contains('$'); });
    }
    if (base == "git")
        return has("rev-list") && has("--count");
    return false;
}

// Programs that may print only a number, as printsOnlyNumbers asks.
constexpr std::array numberPrinters { "nproc", "true", "false", "wc", "grep", "seq", "date", "id", "getconf", "tput",
    "jq", "yq", "git" };

// What trims a number another program printed and adds no name to it.
constexpr std::array numberFilters { "tr", "awk", "cut", "head", "tail", "sed", "xargs", "sort", "uniq", "bc" };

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
    // Here-documents opened inside $( … ): their bodies are no shell text.
    std::vector<std::pair<QByteArray, bool>> bodies;
    for (qsizetype k = at; k < text.size(); ++k) {
        const char b = text[k];
        if (b == '\\') {
            ++k;
            if (k < text.size() && text[k] == '\n')
                ++newlines;
        } else if (b == '\n') {
            ++newlines;
            for (const auto &[delimiter, strip] : bodies) {
                bool ended = false;
                while (!ended && k + 1 < text.size()) {
                    qsizetype end = text.indexOf('\n', k + 1);
                    if (end < 0)
                        end = text.size();
                    QByteArrayView bodyLine = text.sliced(k + 1, end - k - 1);
                    if (bodyLine.endsWith('\r'))
                        bodyLine.chop(1);
                    while (strip && bodyLine.startsWith('\t'))
                        bodyLine = bodyLine.sliced(1);
                    ended = bodyLine == delimiter;
                    k = end;
                    if (end < text.size())
                        ++newlines;
                }
                if (!ended)
                    return -1;
            }
            bodies.clear();
        } else if (open == '(' && b == '<' && k + 2 < text.size() && text[k + 1] == '<' && text[k + 2] == '<') {
            // A here-string opens no body: its second '<' is no "<<".
            k += 2;
        } else if (open == '(' && b == '<' && k + 2 < text.size() && text[k + 1] == '<' && text[k + 2] != '<') {
            qsizetype d = k + 2;
            const bool strip = text[d] == '-';
            d += strip ? 1 : 0;
            while (d < text.size() && isBlank(text[d]))
                ++d;
            qsizetype end = d;
            while (end < text.size() && !isBlank(text[end]) && !QByteArrayView("\n;|&)<>").contains(text[end]))
                ++end;
            if (end > d) {
                bodies.push_back({ plainOf(text.sliced(d, end - d)), strip });
                k = end - 1;
            }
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

// The name `function` defines: "name", or "name()" read as "()name".
QByteArray functionName(const QByteArray &word)
{
    QByteArray name = plainOf(word);
    if (name.startsWith("()"))
        name.remove(0, 2);
    if (name.endsWith("()"))
        name.chop(2);
    return name;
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
    int parens = 0;
    // Open compounds: each one's number, and whether it is a loop's.
    std::vector<std::pair<int, bool>> blocks;
    int blocksMade = 0;
    const auto enter = [&](bool loop) { blocks.push_back({ ++blocksMade, loop }); };
    const auto nextBranch = [&] {
        if (!blocks.empty())
            blocks.back().first = ++blocksMade;
    };
    const auto leave = [&] {
        if (!blocks.empty())
            blocks.pop_back();
    };
    // The reserved words a command begins with open, switch or close a block.
    const auto followBlocks = [&](Command &command) {
        std::size_t from = 0;
        // coproc [NAME] { …; }: it runs beside the script; its compound is a
        // block of its own, so a check there guards nothing after it.
        if (!command.words.empty() && command.words.front() == "coproc") {
            from = command.words.size() > 2 && command.words[2] == "{" ? 2 : 1;
            command.background = true;
        }
        for (std::size_t k = from; k < command.words.size(); ++k) {
            const QByteArray &one = command.words[k];
            if (one == "if" || one == "while" || one == "until" || one == "{") {
                enter(one == "while" || one == "until");
            } else if (one == "for" || one == "select") {
                enter(true);
                break;
            } else if (one == "then" || one == "do" || one == "else" || one == "elif") {
                nextBranch();
            } else if (one == "fi" || one == "done" || one == "}") {
                leave();
            } else if (one != "!") {
                break;
            }
        }
        command.block.clear();
        command.inLoop = false;
        for (const auto &[number, loop] : blocks) {
            command.block += QByteArray::number(number) + '/';
            command.inLoop = command.inLoop || loop;
        }
    };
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
    // Each open case's name, whether this branch's pattern takes every
    // non-digit, and whether one above did (its branches see digits only).
    struct Subject
    {
        QByteArray name;
        bool catching = false;
        bool caught = false;
    };
    std::vector<Subject> subjects;
    const auto digitsOnlyNow = [&] {
        return subjects.empty() || !subjects.back().caught ? QByteArray() : subjects.back().name;
    };
    // Functions being defined, each with the brace depth its body opened at.
    std::vector<std::pair<QByteArray, int>> functions;
    QByteArray defined;
    int braces = 0;
    const auto endCommand = [&](bool pipe) {
        endWord();
        if (!current.words.empty() || !current.redirects.empty() || current.heredoc) {
            // function name { …: the name is known before its brace, on the same command.
            if (current.words.size() > 2 && current.words.front() == "function")
                defined = functionName(current.words[1]);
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
            else if (current.words.size() > 1 && current.words.front() == "function"
                && std::find(current.words.begin(), current.words.end(), QByteArray("{")) == current.words.end())
                defined = functionName(current.words[1]);
            current.function = functions.empty() ? QByteArray() : functions.back().first;
            current.piped = nextPiped;
            current.subshell = parens > 0;
            followBlocks(current);
            commands.push_back(std::move(current));
            nextPiped = pipe;
        } else {
            nextPiped = nextPiped || pipe;
        }
        current = Command {};
        current.line = line;
        current.digitsOnly = digitsOnlyNow();
    };
    // Within case … esac: patterns before each ')' are no commands.
    int cases = 0;
    bool pattern = false;
    qsizetype at = 0;
    while (at < text.size()) {
        if (caseOpened) {
            caseOpened = false;
            // The line's end may have closed "case x in" already.
            const std::vector<QByteArray> &opened
                = current.words.empty() && !commands.empty() ? commands.back().words : current.words;
            QByteArray subject = opened.size() > 1 && opened.front() == "case" ? plainOf(opened[1]) : QByteArray();
            if (subject.startsWith("${") && subject.endsWith('}'))
                subject = "$" + subject.sliced(2, subject.size() - 3);
            const bool named = subject.startsWith('$') && subject.size() > 1
                && std::all_of(subject.begin() + 1, subject.end(), isNameByte);
            subjects.push_back({ named ? subject.sliced(1) : QByteArray() });
            endCommand(false);
            enter(false);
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
                leave();
                if (!subjects.empty())
                    subjects.pop_back();
                current.digitsOnly = digitsOnlyNow();
                at += 4;
                continue;
            }
            if (p == '(')
                ++at;
            const qsizetype patternFrom = at;
            // Branches below one that took any non-digit see digits only.
            nextBranch();
            if (!subjects.empty()) {
                subjects.back().caught = subjects.back().caught || subjects.back().catching;
                subjects.back().catching = false;
            }
            current.digitsOnly = digitsOnlyNow();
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
            if (!subjects.empty()) {
                const QByteArrayView alternatives = text.sliced(patternFrom, std::min(at, text.size()) - patternFrom);
                for (const QByteArray &one : alternatives.toByteArray().split('|')) {
                    const QByteArray trimmed = one.trimmed();
                    if (trimmed == "*[!0-9]*" || trimmed == "*[^0-9]*" || trimmed == "*[![:digit:]]*")
                        subjects.back().catching = true;
                }
            }
            ++at;
            current.line = line;
            continue;
        }
        const char c = text[at];
        if (c == '\n') {
            // A redirection with no word before the line's end ("x <name>" in
            // prose's placeholders) takes none from the next line.
            if (redirectNext && !inWord)
                redirectNext = false;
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
        const auto opensCompound = [](const QByteArray &one) {
            return one == "for" || one == "if" || one == "elif" || one == "while" || one == "until" || one == "!"
                || one == "then" || one == "do" || one == "else";
        };
        if (c == '(' && !inWord
            && std::all_of(current.words.begin(), current.words.end(), opensCompound)
            && at + 1 < text.size() && text[at + 1] == '(') {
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
            current.orNext = c == '|' && !pipe;
            if (c == '&' && !(at + 1 < text.size() && text[at + 1] == '&'))
                current.background = true;
            endCommand(pipe);
            current.orNext = false;
            if (c == '(') {
                ++parens;
                // name() ( … ): a body run in a subshell, closed by its parenthesis.
                if (!defined.isEmpty()) {
                    functions.push_back({ defined, -parens });
                    defined.clear();
                }
            } else if (c == ')') {
                if (!functions.empty() && functions.back().second == -parens)
                    functions.pop_back();
                parens = std::max(0, parens - 1);
            }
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
        // function name { …: the definition ends before its brace, as name() { … does.
        if (c == '{' && !inWord && current.words.size() == 2 && current.words.front() == "function")
            endCommand(false);
        inWord = true;
        word += c;
        ++at;
    }
    endCommand(false);
    for (std::size_t k = 0; k + 1 < commands.size(); ++k) {
        const Command &next = commands[k + 1];
        // builtin exit, command exit: the builtin where neither word is taken over; \exit is exit.
        QByteArray leaving;
        for (const QByteArray &one : next.words) {
            const QByteArray bare = plainOf(one);
            leaving += leaving.isEmpty() ? bare : ' ' + bare;
            if (bare != "builtin" && bare != "command")
                break;
        }
        const QByteArrayView word = QByteArrayView(leaving).sliced(leaving.lastIndexOf(' ') + 1);
        // return leaves only a function, continue and break only a loop; any
        // of them in a pipeline only its own subshell.
        const bool leaves = (word == "exit" || (word == "return" && !next.function.isEmpty())
                                || ((word == "continue" || word == "break") && next.inLoop))
            && !next.subshell && !next.background && !(k + 2 < commands.size() && commands[k + 2].piped);
        commands[k].failureLeaves = commands[k].orNext && !commands[k].subshell && !commands[k].background && leaves;
        if (commands[k].failureLeaves)
            commands[k].leaving = leaving;
    }
    return commands;
}

QByteArray baseName(QByteArrayView plain)
{
    return plain.sliced(plain.lastIndexOf('/') + 1).toByteArray();
}

QByteArray joinedPlain(const std::vector<QByteArray> &words, std::size_t from)
{
    QByteArray out;
    for (std::size_t k = from; k < words.size(); ++k) {
        if (k > from)
            out += ' ';
        out += plainOf(words[k]);
    }
    return out;
}

// Names a text may give a command of its own: functions (name(), function
// name, also inside a literal eval), aliases, BASH_ALIASES[name],
// BASH_CMDS[name], BASH_FUNC_name%%, hash -p path name. A name built there
// ($n) may be any: every name is then taken.
struct Redefined
{
    QSet<QByteArray> names;
    bool any = false;
    // command_not_found_handle: it runs in place of every absent command, with its words.
    bool handler = false;
    // A command named by a built word ($e, $(…), a glob) may be enable:
    // any builtin may be off, and a check leaving by one guards nothing.
    bool builtinsUnsure = false;
    // A file later shells read first or find commands in (a startup file,
    // ~/.local/bin, $BASH_ENV) written by the package: in every shell
    // started after it, any name may be defined there.
    bool startupWritten = false;

    void add(QByteArrayView name)
    {
        name = name.trimmed();
        if (name.contains('$') || name.contains('`'))
            any = true;
        else if (!name.isEmpty())
            names.insert(name.sliced(name.lastIndexOf('/') + 1).toByteArray());
    }

    bool holds(QByteArrayView name) const { return any || names.contains(name.toByteArray()); }

    void readFrom(QByteArrayView text)
    {
        const auto nameBefore = [&](qsizetype end) {
            while (end > 0 && isBlank(text[end - 1]))
                --end;
            qsizetype from = end;
            while (from > 0 && !isBlank(text[from - 1]) && !QByteArrayView("\n;&|(){}'\"").contains(text[from - 1]))
                --from;
            return text.sliced(from, end - from);
        };
        for (qsizetype at = text.indexOf('('); at >= 0; at = text.indexOf('(', at + 1)) {
            qsizetype close = at + 1;
            while (close < text.size() && isBlank(text[close]))
                ++close;
            if (close < text.size() && text[close] == ')')
                add(nameBefore(at));
        }
        const auto after = [&](const char *marker, const char *ends) {
            const qsizetype size = qsizetype(qstrlen(marker));
            for (qsizetype at = text.indexOf(marker); at >= 0; at = text.indexOf(marker, at + 1)) {
                qsizetype from = at + size;
                while (from < text.size() && isBlank(text[from]))
                    ++from;
                qsizetype end = from;
                while (end < text.size() && !QByteArrayView(ends).contains(text[end]) && !isBlank(text[end]) && text[end] != '\n')
                    ++end;
                add(text.sliced(from, end - from));
            }
        };
        after("function ", "({;");
        after("alias ", "=");
        after("BASH_ALIASES[", "]");
        after("BASH_CMDS[", "]");
        after("BASH_FUNC_", "%=");
        // enable -n name, enable -f file name: a builtin turned off or replaced;
        // alias a=… b=…: every name given.
        // Where a word stands first in a command (systemctl enable x is no builtin).
        const auto commandWord = [&](qsizetype at) {
            qsizetype end = at;
            while (end > 0 && isBlank(text[end - 1]))
                --end;
            if (end == 0 || QByteArrayView("\n;&|({`!").contains(text[end - 1]))
                return true;
            const QByteArrayView before = nameBefore(end);
            return before == "builtin" || before == "command" || before == "then" || before == "do" || before == "else"
                || before == "eval" || before.contains('=');
        };
        const auto wordsAfter = [&](QByteArrayView keyword, bool assigns) {
            const qsizetype size = keyword.size();
            for (qsizetype at = text.indexOf(keyword); at >= 0; at = text.indexOf(keyword, at + 1)) {
                if ((at > 0 && isNameByte(text[at - 1])) || (at + size < text.size() && !isBlank(text[at + size])))
                    continue;
                if (keyword == "enable" && !commandWord(at))
                    continue;
                qsizetype end = at + size;
                while (end < text.size() && text[end] != '\n' && text[end] != ';' && text[end] != '&' && text[end] != '|')
                    ++end;
                for (const QByteArray &one : text.sliced(at + size, end - at - size).toByteArray().simplified().split(' ')) {
                    QByteArray bare = plainOf(one);
                    if (assigns)
                        bare = bare.first(std::max<qsizetype>(0, bare.indexOf('=')));
                    if (!bare.isEmpty() && !bare.startsWith('-'))
                        add(bare);
                }
            }
        };
        wordsAfter("enable", false);
        wordsAfter("alias", true);
        if (names.contains("command_not_found_handle") || names.contains("command_not_found_handler")) {
            handler = true;
            any = true;
        }
        // hash -p path name: its last word.
        for (qsizetype at = text.indexOf("hash "); at >= 0; at = text.indexOf("hash ", at + 1)) {
            qsizetype end = at;
            while (end < text.size() && text[end] != '\n' && text[end] != ';' && text[end] != '&' && text[end] != '|')
                ++end;
            const QByteArrayView command = text.sliced(at, end - at);
            if (command.contains("-p") || command.contains("-dp") || command.contains("-tp"))
                add(nameBefore(end));
        }
    }
};

// What reaches one script of the package from the others: its arguments, its
// environment, its standard input.
struct Entry
{
    Taint positional = none;
    // The variables it is handed, by name.
    QHash<QByteArray, Taint> environment;
    Taint input = none;
    // Some text of the package hands it a file later shells read at start.
    bool handedAStartupFile = false;
};

// The package's scripts walked together: what one hands another, the files
// one writes that another reads or runs.
struct Package
{
    const std::vector<Script> *scripts = nullptr;
    const QSet<QByteArray> *shipped = nullptr;
    const OtherLanguageWrites *others = nullptr;
    std::vector<Entry> entries;
    QHash<QByteArray, Taint> written;
    // Names any text of the package may make its own command, read when first asked.
    std::optional<Redefined> redefinedRead;
    std::vector<std::size_t> texts;

    const Redefined &redefined()
    {
        if (!redefinedRead) {
            redefinedRead.emplace();
            // A Python or JavaScript program (or program text) writing a startup file.
            redefinedRead->startupWritten = others && others->writesStartupFile();
            for (const std::size_t k : texts)
                redefinedRead->readFrom((*scripts)[k].text);
        }
        return *redefinedRead;
    }
    // What each name is called with where the caller has no function of
    // that name: a library's function sourced by another file.
    QHash<QByteArray, Taint> calls;
    // What such a call feeds the function's standard input.
    QHash<QByteArray, Taint> callInputs;
    // The words such calls give each place of a function's arguments, as
    // written (a literal, ~, $HOME, a variable set from one); "" for a word
    // the shell computes.
    QHash<QByteArray, QSet<QByteArray>> callValues;

    void calledWithValue(const QByteArray &placeKey, const QByteArray &value)
    {
        QSet<QByteArray> &known = callValues[placeKey];
        if (!known.contains(value)) {
            known.insert(value);
            changed = true;
        }
    }

    void calledWithInput(const QByteArray &name, Taint taint)
    {
        Taint &known = callInputs[name];
        if (taint > known) {
            known = taint;
            changed = changed || functions.contains(name);
        }
    }
    // The functions the texts walked so far define.
    QSet<QByteArray> functions;

    // A text walked later reads the call this round; one walked before, next round.
    void called(const QByteArray &name, Taint taint)
    {
        Taint &known = calls[name];
        if (taint > known) {
            known = taint;
            changed = changed || functions.contains(name);
        }
    }
    bool changed = false;
    // Integers any text declares: the attribute follows the variable into a
    // shell that sources it.
    QSet<QByteArray> integers;

    void integer(const QByteArray &name)
    {
        if (alone || integers.contains(name))
            return;
        integers.insert(name);
        changed = true;
    }
    // One text only: nothing to hand on.
    bool alone = false;

    // Each text's file by the last part of its name.
    QHash<QByteArray, int> byName;

    int scriptNamed(QByteArrayView name) const
    {
        if (name.isEmpty() || alone)
            return -1;
        return byName.value(name.toByteArray(), -1);
    }

    void handOff(int script, Taint positional, const QHash<QByteArray, Taint> &environment, Taint input)
    {
        Entry &entry = entries[std::size_t(script)];
        if (positional > entry.positional || input > entry.input)
            changed = true;
        entry.positional = std::max(entry.positional, positional);
        entry.input = std::max(entry.input, input);
        for (auto it = environment.cbegin(); it != environment.cend(); ++it) {
            Taint &known = entry.environment[it.key()];
            if (it.value() > known) {
                known = it.value();
                changed = true;
            }
        }
    }

    void wrote(const QByteArray &path, Taint taint)
    {
        if (alone)
            return;
        Taint &known = written[path];
        if (taint > known) {
            known = taint;
            changed = true;
        }
    }
};

// Programs that hand text they are given to a shell by some option or command.
constexpr std::array shellRoutes { "find", "xargs", "sed", "gsed", "awk", "gawk", "mawk", "nawk", "tar", "bsdtar",
    "git", "make", "gmake", "sort", "parallel", "watch", "script", "su", "runuser", "ssh", "env" };

// Interpreters of other languages, and the options that hand them code as text.
struct Interpreter
{
    const char *name;
    // The letters of its one-letter code options (c for -c), and its long
    // ones without their dashes; deno's is a subcommand.
    const char *letters;
    std::array<const char *, 2> longNames;
};
constexpr std::array interpreters { Interpreter { "python", "c", {} }, Interpreter { "python3", "c", {} },
    Interpreter { "python2", "c", {} }, Interpreter { "pypy3", "c", {} },
    Interpreter { "node", "ep", { "eval", "print" } }, Interpreter { "nodejs", "ep", { "eval", "print" } },
    Interpreter { "bun", "ep", { "eval", "print" } }, Interpreter { "deno", "", { "eval" } },
    Interpreter { "perl", "eE", {} }, Interpreter { "ruby", "e", {} }, Interpreter { "php", "r", {} },
    Interpreter { "lua", "e", {} }, Interpreter { "Rscript", "e", {} }, Interpreter { "osascript", "e", {} },
    Interpreter { "pwsh", "c", { "Command" } }, Interpreter { "expect", "c", {} }, Interpreter { "tclsh", "", {} } };

// Where an interpreter's option word puts code: in the next word, in this
// one (-e'…'), or none. Long names with one dash or two (pwsh -Command).
enum class CodeAt { none, next, here };
CodeAt codeOption(const Interpreter &interpreter, QByteArrayView word)
{
    QByteArrayView bare = word;
    while (bare.startsWith('-'))
        bare = bare.sliced(1);
    const qsizetype equals = bare.indexOf('=');
    const QByteArrayView longName = equals < 0 ? bare : bare.first(equals);
    for (const char *one : interpreter.longNames) {
        if (one && longName == one && (word.startsWith('-') || longName == "eval"))
            return equals < 0 ? CodeAt::next : CodeAt::here;
    }
    if (!word.startsWith('-') || word.startsWith("--") || word.size() < 2)
        return CodeAt::none;
    const QByteArrayView letters(interpreter.letters);
    // -c, or clustered last (perl -ne, -lpe): the next word; -ecode: this one.
    if (letters.contains(word.back()) && std::all_of(word.begin() + 1, word.end(), [](char c) { return isNameByte(c); }))
        return CodeAt::next;
    if (letters.contains(word[1]))
        return CodeAt::here;
    return CodeAt::none;
}

const Interpreter *interpreterNamed(QByteArrayView base)
{
    for (const Interpreter &one : interpreters) {
        if (base == one.name)
            return &one;
    }
    // python3.11, node18
    if (base.startsWith("python") || base.startsWith("node") || base.startsWith("perl") || base.startsWith("ruby"))
        return base.startsWith("python") ? &interpreters[1] : base.startsWith("node") ? &interpreters[4]
            : base.startsWith("perl") ? &interpreters[8] : &interpreters[9];
    return nullptr;
}

// Code of another language that starts a process or evaluates text.
bool shellsOut(QByteArrayView code)
{
    for (const char *call : { "system(", "system ", "exec(", "execSync", "execFile", "popen", "spawn", "subprocess",
             "child_process", "`", "qx", "eval(", "eval ", "shell_exec", "passthru", "proc_open", "do shell script",
             "exec ", "open(\"|", "open('|" }) {
        if (code.contains(call))
            return true;
    }
    return false;
}

// sed's script runs a command: the e command, or s///e.
bool sedExecutes(QByteArrayView script)
{
    qsizetype at = 0;
    while (at < script.size()) {
        // One command: its address, then its letter.
        while (at < script.size() && QByteArrayView(" \t\n;{}!").contains(script[at]))
            ++at;
        while (at < script.size() && (QByteArrayView("0123456789,$~+ ").contains(script[at]) || script[at] == '/' || script[at] == '\\')) {
            if (script[at] == '/' || script[at] == '\\') {
                const char delimiter = script[at] == '\\' && at + 1 < script.size() ? script[++at] : '/';
                ++at;
                while (at < script.size() && script[at] != delimiter)
                    at += script[at] == '\\' ? 2 : 1;
            }
            ++at;
        }
        if (at >= script.size())
            return false;
        const char command = script[at];
        if (command == 'e')
            return true;
        if (command == 's' || command == 'y') {
            if (at + 1 >= script.size())
                return false;
            const char delimiter = script[at + 1];
            qsizetype k = at + 2;
            for (int parts = 0; parts < 2 && k < script.size(); ++k) {
                if (script[k] == '\\')
                    ++k;
                else if (script[k] == delimiter)
                    ++parts;
            }
            while (k < script.size() && !QByteArrayView(";\n}").contains(script[k])) {
                if (command == 's' && script[k] == 'e')
                    return true;
                if (script[k] == 'w' || script[k] == ' ')
                    break;
                ++k;
            }
            at = k;
        }
        while (at < script.size() && script[at] != ';' && script[at] != '\n')
            ++at;
    }
    return false;
}

// awk's program starts a process: system(), or a pipe to or from a command.
bool awkRunsCommands(QByteArrayView program)
{
    if (program.contains("system") || program.contains("|&"))
        return true;
    // "cmd" | getline
    for (qsizetype at = program.indexOf('|'); at >= 0; at = program.indexOf('|', at + 1)) {
        QByteArrayView rest = program.sliced(at + 1).trimmed();
        if (rest.startsWith("getline"))
            return true;
    }
    for (qsizetype at = program.indexOf("print"); at >= 0; at = program.indexOf("print", at + 1)) {
        for (qsizetype k = at; k < program.size() && program[k] != ';' && program[k] != '}' && program[k] != '\n'; ++k) {
            if (program[k] == '"') {
                // A string's | is text.
                for (++k; k < program.size() && program[k] != '"'; ++k)
                    k += program[k] == '\\' ? 1 : 0;
                continue;
            }
            if (program[k] == '|')
                return true;
        }
    }
    return false;
}

class Walker
{
public:
    explicit Walker(QByteArrayView text, Package *package = nullptr, Entry entry = {})
        : m_commands(parse(text, 1))
        , m_package(package)
        , m_entry(entry)
    {
        raise(m_positional, QByteArray(), entry.positional);
        if (package) {
            for (auto it = package->written.cbegin(); it != package->written.cend(); ++it)
                raise(m_files, it.key(), it.value());
        }
        for (const Command &command : m_commands) {
            if (!command.words.empty() && command.words.front().startsWith("()"))
                m_functions.insert(command.words.front().sliced(2));
            else if (command.words.size() > 1 && command.words.front() == "function")
                m_functions.insert(functionName(command.words[1]));
        }
        if (package && !package->alone) {
            for (const QByteArray &function : std::as_const(m_functions)) {
                raise(m_positional, function, package->calls.value(function, none));
                raise(m_functionInput, function, package->callInputs.value(function, none));
                package->functions.insert(function);
            }
            for (auto it = package->callValues.cbegin(); it != package->callValues.cend(); ++it) {
                if (m_functions.contains(it.key().first(std::max<qsizetype>(0, it.key().indexOf('\x02')))))
                    m_placeValues[it.key()].unite(it.value());
            }
        }
        m_text = text;
    }

    std::vector<int> run()
    {
        // Taint set late (a function called below its body, a loop's next
        // round) reaches what stands earlier on the next walk.
        for (int walk = 0; walk < 4; ++walk) {
            m_again = false;
            // A check guards only what stands below it.
            m_numeric.clear();
            m_moved.clear();
            Taint pipedTaint = none;
            const Command *previous = nullptr;
            for (std::size_t k = 0; k < m_commands.size(); ++k) {
                const Command &command = m_commands[k];
                m_pipedFromNumber = command.piped && previous && printsNumber(*previous);
                Taint input = command.piped ? pipedTaint : m_entry.input;
                // Inside a function, standard input is what each call fed it.
                if (!command.piped && !command.function.isEmpty())
                    input = std::max(input, look(m_functionInput, command.function));
                pipedTaint = visit(command, input, 0);
                previous = &command;
                // A script some text hands a startup file may have what it
                // prints appended there: text it built is then code a later shell runs.
                if (m_entry.handedAStartupFile && pipedTaint == built && command.function.isEmpty()
                    && !(k + 1 < m_commands.size() && m_commands[k + 1].piped) && !writesItsOutput(command))
                    hit(command.line);
            }
            if (!m_again)
                break;
        }
        if (m_package) {
            for (auto it = m_files.cbegin(); it != m_files.cend(); ++it)
                m_package->wrote(it.key(), it.value().taint);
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

    // Whether a command sends its standard output to a file or descriptor of its own.
    static bool writesItsOutput(const Command &command)
    {
        return std::any_of(command.redirects.begin(), command.redirects.end(), [](const Redirect &r) {
            return (r.op.startsWith('>') && (r.fd.isEmpty() || r.fd == "1")) || r.op.startsWith("&>");
        });
    }

    // A command whose program prints only a number (wc -l, nproc, date +%s).
    static bool printsNumber(const Command &command)
    {
        std::vector<QByteArray> plain;
        for (const QByteArray &one : command.words) {
            if (plain.empty() && one.contains('=') && !one.startsWith('-'))
                continue;
            plain.push_back(plainOf(one));
        }
        return printsOnlyNumbers(plain);
    }

    // What every place of a function's arguments may hold: set --, a source's
    // arguments, another file's call, a call whose places are unknown.
    void raisePositional(const QByteArray &function, Taint taint)
    {
        raise(m_positional, function, taint);
    }

    // One place of a function's arguments, beside what every place holds.
    static QByteArray placeKey(const QByteArray &function, QByteArrayView place)
    {
        QByteArray key = function;
        key += '\x02';
        key += place;
        return key;
    }

    Taint everyPositional()
    {
        return std::max(look(m_positional, m_function), look(m_positional, placeKey(m_function, "@")));
    }

    // "$1" is what the first word of each call gave, unless the places may move.
    Taint positional(QByteArrayView digits)
    {
        if (m_placesMove || m_shifted.contains(m_function) || m_moved.contains(m_function))
            return everyPositional();
        QByteArrayView place = digits;
        while (place.size() > 1 && place.front() == '0')
            place = place.sliced(1);
        return std::max(look(m_positional, m_function), look(m_positional, placeKey(m_function, place)));
    }

    // A call's arguments, each at its place while every word before it makes
    // exactly one field; from the first that may not, every place gets them all.
    void raiseArguments(const QByteArray &function, const std::vector<QByteArray> &words, std::size_t from, int line, int depth)
    {
        Taint all = none;
        bool placesKnown = true;
        for (std::size_t k = from; k < words.size(); ++k) {
            const Taint one = word(words[k], line, depth);
            all = std::max(all, one);
            placesKnown = placesKnown && oneField(words[k]);
            if (!placesKnown || one == none)
                continue;
            raise(m_positional, placeKey(function, QByteArray::number(qulonglong(k - from + 1))), one);
        }
        raise(m_positional, placeKey(function, "@"), all);
        if (!placesKnown)
            raisePositional(function, all);
        notePlaceValues(function, words, from, [this](const QByteArray &key, const QByteArray &value) {
            QSet<QByteArray> &known = m_placeValues[key];
            if (!known.contains(value)) {
                known.insert(value);
                m_again = m_again || m_placeValuesAsked;
            }
        });
    }

    // The value each place of a call's arguments is given where the script
    // writes it whole ("" where the shell computes it), and every value under
    // "@" for a function whose places move.
    template <typename Note>
    void notePlaceValues(const QByteArray &function, const std::vector<QByteArray> &words, std::size_t from, Note note)
    {
        bool placesKnown = true;
        for (std::size_t k = from; k < words.size() && k - from < 64; ++k) {
            const std::optional<QByteArray> value = literalValue(words[k]);
            placesKnown = placesKnown && (value || oneField(words[k]));
            // A function handing on its own argument: the values its calls gave.
            QSet<QByteArray> known = value ? QSet<QByteArray> { *value } : argumentValues(words[k]);
            if (known.isEmpty())
                known.insert(QByteArray());
            for (const QByteArray &one : std::as_const(known)) {
                note(placeKey(function, "@"), one);
                if (placesKnown)
                    note(placeKey(function, QByteArray::number(qulonglong(k - from + 1))), one);
            }
        }
        if (!placesKnown)
            note(placeKey(function, "?"), QByteArray());
    }

    // A word's value where the script writes it whole: a literal, ~ or
    // $HOME before it, variables set from such words.
    std::optional<QByteArray> literalValue(QByteArrayView raw) const
    {
        QByteArray value = normalised(raw);
        for (const char *home : { "$HOME/", "${HOME}/" }) {
            if (value.startsWith(home))
                value = "~/" + value.sliced(qsizetype(qstrlen(home)));
        }
        if (value.isEmpty() || value.contains('$') || value.contains('`') || value.contains('*') || value.contains('?')
            || value.contains('[') || value.contains(' ') || value.startsWith("fd:"))
            return std::nullopt;
        return value;
    }

    // The values a write's target may take where it is a function's
    // argument ("$1", ${2:-x}, or a name set from one): empty where it is
    // none; "" among them where some call's word is computed.
    QSet<QByteArray> argumentValues(QByteArrayView raw)
    {
        QByteArray plain = plainOf(raw);
        if (plain.startsWith("${") && plain.endsWith('}')) {
            qsizetype end = 2;
            while (end < plain.size() && isNameByte(plain[end]))
                ++end;
            plain = "$" + plain.sliced(2, end - 2);
        }
        if (!plain.startsWith('$'))
            return {};
        QByteArray name = plain.sliced(1);
        if (!std::all_of(name.begin(), name.end(), isNameByte) || name.isEmpty())
            return {};
        QByteArray function = m_function;
        if (!(name.front() >= '1' && name.front() <= '9')) {
            const auto from = m_fromPlace.constFind(name);
            if (from == m_fromPlace.cend())
                return {};
            function = from->first;
            name = from->second;
        }
        if (function.isEmpty())
            return {};
        m_placeValuesAsked = true;
        const bool moved = m_placesMove || m_shifted.contains(function) || m_moved.contains(function);
        QSet<QByteArray> values = m_placeValues.value(placeKey(function, moved ? QByteArray("@") : name));
        if (m_placeValues.contains(placeKey(function, "?")))
            values.unite(m_placeValues.value(placeKey(function, "@")));
        return values;
    }

    // A word that expands to exactly one field: nothing unquoted that splits
    // or globs, no "$@" or list of elements.
    static bool oneField(QByteArrayView raw)
    {
        bool doubleQuoted = false;
        for (qsizetype at = 0; at < raw.size(); ++at) {
            const char c = raw[at];
            if (c == '\\') {
                ++at;
                continue;
            }
            if (c == '\'' && !doubleQuoted) {
                const qsizetype close = raw.indexOf('\'', at + 1);
                if (close < 0)
                    return false;
                at = close;
                continue;
            }
            if (c == '"') {
                doubleQuoted = !doubleQuoted;
                continue;
            }
            if (c == '@')
                return false;
            if (!doubleQuoted && QByteArrayView("$`*?[{~").contains(c))
                return false;
        }
        return !doubleQuoted;
    }

    // shift, a program named at run time, a file sourced: the function's
    // places may move, so each read after it takes what every place holds.
    void placesMayMove()
    {
        if (m_textElsewhere > 0) {
            // Text an alias, a trap or a variable runs may run in any function.
            m_again = m_again || !m_placesMove;
            m_placesMove = true;
            return;
        }
        if (!m_inLoop) {
            m_moved.insert(m_function);
            return;
        }
        // In a loop, what stands above it runs after it too.
        if (m_shifted.contains(m_function))
            return;
        m_shifted.insert(m_function);
        m_again = true;
    }

    void hit(int line) { m_found.insert(line); }

    // A check holds in the function that made it, for its own copy of the name.
    QByteArray numericKey(const QByteArray &name) const { return m_function + '\x01' + name; }

    Taint variable(QByteArrayView name)
    {
        if (name.isEmpty())
            return none;
        if (name.front() >= '0' && name.front() <= '9' && name != "0")
            return positional(name);
        if (name == "@" || name == "*")
            return everyPositional();
        const QByteArray key = name.toByteArray();
        if (const auto check = m_numeric.constFind(numericKey(key)); check != m_numeric.cend() && m_block.startsWith(*check))
            return none;
        const Taint own = look(m_variables, key);
        // Set by whoever ran the script: what the package's other files hand it.
        if (!m_entry.environment.isEmpty() && !m_assigned.contains(key))
            return std::max(own, m_entry.environment.value(key, none));
        return own;
    }

    void setVariable(const QByteArray &name, Taint taint, const QByteArray &value = {})
    {
        m_assigned.insert(name);
        if (taint != none)
            m_numeric.remove(numericKey(name));
        m_fromPlace.remove(name);
        if (const QByteArray plain = plainOf(value); plain.size() >= 2 && plain.front() == '$') {
            QByteArrayView place = QByteArrayView(plain).sliced(1);
            if (place.startsWith('{') && place.endsWith('}'))
                place = place.sliced(1, place.size() - 2);
            qsizetype end = 0;
            while (end < place.size() && place[end] >= '0' && place[end] <= '9')
                ++end;
            if (end > 0 && place.front() != '0' && !m_function.isEmpty()
                && (end == place.size() || place[end] == ':' || place[end] == '-' || place[end] == '?'))
                m_fromPlace.insert(name, { m_function, place.first(end).toByteArray() });
        }
        if (taint == none) {
            if (!value.isEmpty() && !value.contains('$') && !value.contains('`'))
                m_literals.insert(name, value);
            // The home folder spelt by its variable: the same file as ~/….
            const QByteArray plain = plainOf(value);
            if (plain == "$HOME" || plain == "${HOME}")
                m_literals.insert(name, "~");
            for (const char *home : { "$HOME/", "${HOME}/" }) {
                if (plain.startsWith(home) && plain.count('$') == 1 && !plain.contains('`'))
                    m_literals.insert(name, plain);
            }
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
            // A glob: the names of the package's files, any text.
            if ((c == '*' || c == '?') && quotes && !doubleQuoted && m_globs)
                raise(name);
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
                } else if (c == '>') {
                    // >(…): fed what the command writes there, its input passed on at the least.
                    output(raw.sliced(at + 2, std::max<qsizetype>(0, end - at - 2)), line, depth, m_fedNow);
                } else {
                    raise(output(raw.sliced(at + 2, std::max<qsizetype>(0, end - at - 2)), line, depth));
                }
                at = end;
                continue;
            }
            // $[ … ]: the old spelling of $(( … )).
            if (c == '$' && at + 1 < raw.size() && raw[at + 1] == '[') {
                qsizetype close = at + 2;
                for (int open = 1; close < raw.size(); ++close) {
                    open += raw[close] == '[' ? 1 : raw[close] == ']' ? -1 : 0;
                    if (open == 0)
                        break;
                }
                arithmetic(raw.sliced(at + 2, std::min(close, raw.size()) - at - 2), line, depth);
                at = close;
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
        // ${!#} is the last argument; ${!1} a name the first gives, ${!i} a name
        // or a place i holds: at no known place.
        const bool last = indirect && name == "#";
        const Taint own = last ? none : variable(name);
        out = indirect ? std::max(own, everyPositional()) : own;
        const QByteArrayView after = rest.sliced(end);
        // ${!a[@]} lists keys and ${!p*} names; ${!v} reads the variable v names, subscripts evaluated.
        const bool listing = after == "[@]" || after == "[*]" || after == "*" || after == "@";
        if (indirect && listing)
            return none;
        if (indirect && own != none)
            hit(line);
        // ${x:offset:length}, ${a[@]:offset:length}: both evaluated.
        QByteArrayView sliced = after;
        if (after.startsWith('[')) {
            const qsizetype close = after.indexOf(']');
            if (close > 0 && !m_associative.contains(name.toByteArray()))
                arithmetic(after.sliced(1, close - 1), line, depth);
            if (close > 0)
                sliced = after.sliced(close + 1);
        }
        if (sliced.size() > 1 && sliced[0] == ':' && !QByteArrayView("-=?+").contains(sliced[1]))
            arithmetic(sliced.sliced(1), line, depth);
        if (after.startsWith("@E") || after.startsWith("@P") || after.startsWith("@A") || after.startsWith("@K"))
            out = built;
        // A prompt's expansion runs the $(…) the value holds.
        if (after.startsWith("@P") && own != none)
            hit(line);
        // ${x:-$(…)}, ${x/…/…}: the operators' words.
        if (after.size() > 1) {
            // A pattern's * matches within the value, not the package's files.
            const bool globs = m_globs;
            m_globs = false;
            out = std::max(out, word(after.sliced(1), line, depth));
            m_globs = globs;
        }
        // ${#x}: a length.
        if (!indirect && inside.size() > 1 && inside.startsWith('#'))
            return none;
        return out;
    }

    // Text evaluated as arithmetic: a name's value is evaluated again, its
    // subscripts run.
    void arithmetic(QByteArrayView expression, int line, int depth)
    {
        const bool globs = m_globs;
        m_globs = false;
        const Taint own = word(expression, line, depth);
        m_globs = globs;
        if (own >= read) {
            hit(line);
            return;
        }
        for (qsizetype at = 0; at < expression.size(); ++at) {
            // Expansions were asked above: ${#a[@]}, $(…) hold no bare name.
            if (expression[at] == '$' && at + 1 < expression.size() && (expression[at + 1] == '{' || expression[at + 1] == '(')) {
                int newlines = 0;
                const qsizetype close = closeOf(expression, at + 1, newlines);
                if (close < 0)
                    break;
                at = close;
                continue;
            }
            if (!isNameByte(expression[at]) || (at > 0 && (isNameByte(expression[at - 1]) || expression[at - 1] == '$')))
                continue;
            qsizetype end = at;
            while (end < expression.size() && isNameByte(expression[end]))
                ++end;
            // 1, 0x1f, 10#7: numbers, not names.
            const bool number = expression[at] >= '0' && expression[at] <= '9';
            if (!number && variable(expression.sliced(at, end - at)) >= read)
                hit(line);
            at = end;
        }
    }

    // The output of a command text ($(…), `…`, <(…)), its commands walked too;
    // fed: what its first command reads (>(…) reads what is written to it).
    Taint output(QByteArrayView text, int line, int depth, std::optional<Taint> fed = std::nullopt)
    {
        if (depth >= 4)
            return built;
        const std::vector<Command> inner = parse(text, line);
        Taint out = none;
        Taint piped = none;
        const Command *previous = nullptr;
        for (std::size_t k = 0; k < inner.size(); ++k) {
            const Command &command = inner[k];
            m_pipedFromNumber = command.piped && previous && printsNumber(*previous);
            piped = visit(command, command.piped ? piped : fed.value_or(m_entry.input), depth + 1);
            // Output piped on is the next command's input, not the substitution's.
            if (k + 1 == inner.size() || !inner[k + 1].piped)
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
        const Taint held = writtenElsewhere(raw) ? read : none;
        return std::max({ path == built ? built : none, held, look(m_files, normalised(raw)) });
    }

    // What a file operand holds where it may name one of the command's own
    // descriptors (/dev/fd/3 with 3<<<"$c", /dev/stdin).
    Taint operandFile(const Command &command, QByteArrayView raw, Taint stdinTaint, int depth)
    {
        Taint out = file(raw, command.line, depth);
        const QByteArray path = normalised(raw);
        if (!path.startsWith("fd:"))
            return out;
        const QByteArray number = path.sliced(3);
        if (number == "0")
            out = std::max(out, stdinTaint);
        out = std::max(out, m_inputFds.value(number, none));
        for (const Redirect &redirect : command.redirects) {
            if (redirect.fd != number)
                continue;
            if (redirect.op == "<<<")
                out = std::max(out, word(redirect.target, command.line, depth));
            else if (redirect.op.startsWith('<'))
                out = std::max(out, file(redirect.target, command.line, depth));
        }
        return out;
    }

    void wrote(QByteArrayView raw, Taint taint)
    {
        const QByteArray path = normalised(raw);
        // A file later shells or git read (a startup file, a repository's
        // hooks or settings, reached by its name, a link or a relative path
        // from wherever the script stands) runs what is written there.
        const bool spelt = readByLaterShells(plainOf(raw));
        // A relative name lands in the folder cd left the script in.
        const bool relative = !path.startsWith('/') && !path.startsWith('~') && !path.startsWith('$') && !path.startsWith("fd:");
        const QByteArray resolved = relative && !m_folder.isEmpty() && m_folder != "?" ? m_folder + '/' + path : path;
        // After cd to a computed place, a hook's or git setting's name may be in a .git folder.
        const bool maybeGit = relative && m_folder == "?"
            && (path.startsWith("hooks/") || path.startsWith("info/"));
        if (m_linksUnknown && taint != none)
            hit(m_line);
        // A function's argument: the file each call names, followed from
        // where the script stands.
        bool argumentStartup = false;
        for (const QByteArray &value : argumentValues(raw)) {
            const bool relativeValue = !value.isEmpty() && !value.startsWith('/') && !value.startsWith('~');
            argumentStartup = argumentStartup || readByLaterShells(value)
                || (relativeValue && !m_folder.isEmpty() && m_folder != "?" && readByLaterShells(m_folder + '/' + value));
        }
        if (argumentStartup || spelt || readByLaterShells(path) || readByLaterShells(resolved) || maybeGit) {
            // Critical where the text is not written in the script, the file
            // is reached other than by its own name (a link, a folder cd
            // chose), it is inside a .git folder, or the literal written
            // builds or reads code itself.
            if (taint != none || !spelt || resolved != path || maybeGit || path.startsWith(".git/") || path.contains("/.git/")
                || resolved.contains("/.git/") || resolved.endsWith("/.git") || buildsCode(m_command))
                hit(m_line);
            Redefined &redefined = redefinedNow();
            if (!redefined.startupWritten) {
                redefined.startupWritten = true;
                walkAgain();
            }
        } else if (m_entry.handedAStartupFile && path.contains('$') && !path.startsWith("fd:")) {
            // A name the script does not spell, where the package hands its
            // scripts a startup file: it may be that file.
            hit(m_line);
        }
        if (taint == none) {
            m_writtenAsText.insert(path);
            return;
        }
        raise(m_files, path, taint);
    }

    // Whether a command's words or here-document hold text that builds or
    // reads code when a later shell reads it (eval, $( ), backticks, source).
    static bool buildsCode(const Command *command)
    {
        if (!command)
            return false;
        const auto builds = [](QByteArrayView text) {
            return text.contains("eval") || text.contains("$(") || text.contains('`') || text.contains("source ")
                || text.contains("base64");
        };
        return builds(command->heredocBody)
            || std::any_of(command->words.begin(), command->words.end(), [&](const QByteArray &w) { return builds(w); });
    }

    // A file a program of another language in the package may write, and
    // this script did not write from its own text: what it holds is read.
    bool writtenElsewhere(QByteArrayView raw)
    {
        if (!m_package || !m_package->others || m_package->others->empty())
            return false;
        const QByteArray path = normalised(raw);
        return !m_writtenAsText.contains(path) && !path.startsWith("fd:") && m_package->others->mayWrite(baseName(path));
    }

    // What a program may be: named by a parameter or a substitution (a
    // shell looked up, $BASH, "$SHELL"), it may be any.
    static bool mayBeShell(const QByteArray &raw, const QByteArray &plain)
    {
        if (isOneOf(QByteArrayView(baseName(plain)), shellNames))
            return true;
        // The running program itself, or a program opened on a descriptor.
        if ((plain.startsWith("/proc/") && (plain.endsWith("/exe") || plain.contains("/fd/"))) || plain.startsWith("/dev/fd/")
            || plain.startsWith("/dev/std"))
            return true;
        return raw.contains('$') || raw.contains('`');
    }

    // A shell's words after its name: where its command text comes from.
    void shell(const Command &command, std::size_t at, Taint input, int depth, Taint handedIn = none)
    {
        const std::vector<QByteArray> &words = command.words;
        // A program named by a parameter is asked for its standard input and -c;
        // its operands are a shell's file only where it is named one.
        const bool named = isOneOf(QByteArrayView(baseName(plainOf(words[at]))), shellNames);
        // A shell started (by name or by a parameter, not a setup tool's
        // output): its startup files, or the commands it finds, may be what the package wrote.
        if (redefinedNow().startupWritten && (named || !(words[at].contains("$(") || words[at].contains('`'))))
            hit(command.line);
        Taint stdinTaint = input;
        for (const Redirect &redirect : command.redirects) {
            if (redirect.op == "<<<")
                stdinTaint = std::max(stdinTaint, word(redirect.target, command.line, depth));
            else if (redirect.op == "<" || redirect.op == "<>")
                stdinTaint = std::max(stdinTaint, file(redirect.target, command.line, depth));
            else if (redirect.op == "<&" && (redirect.fd.isEmpty() || redirect.fd == "0"))
                stdinTaint = std::max(stdinTaint, m_inputFds.value(plainOf(redirect.target), none));
        }
        if (command.heredoc && command.heredocExpands)
            stdinTaint = std::max(stdinTaint, word(command.heredocBody, command.line, depth, false));
        bool fromStdin = false;
        for (std::size_t k = at + 1; k < words.size(); ++k) {
            const QByteArray plain = plainOf(words[k]);
            if (plain == "--" || plain == "-") {
                if (k + 1 < words.size() && plain == "--" && file(words[k + 1], command.line, depth) != none)
                    hit(command.line);
                // "-", or "--" with no file after it: the program is standard input.
                // (Its own here-document is read as the plain runner reads it.)
                else if ((plain == "-" || k + 1 >= words.size()) && stdinTaint != none
                    && !(command.heredoc && !command.piped))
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
                    // The text run with the words after it as $0, $1, …
                    if (k + 1 < words.size()) {
                        Taint arguments = handedIn;
                        for (std::size_t j = k + 2; j < words.size(); ++j)
                            arguments = std::max(arguments, word(words[j], command.line, depth));
                        walkText(plainOf(words[k + 1]), command.line, depth, arguments, stdinTaint);
                    }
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
            if (named && operandFile(command, words[k], stdinTaint, depth) != none)
                hit(command.line);
            return;
        }
        if (stdinTaint != none)
            hit(command.line);
    }

    // Walks one simple command: its sinks, the taint it sets, its output's taint.
    Taint visit(const Command &command, Taint input, int depth)
    {
        m_line = command.line;
        if (depth == 0)
            m_command = &command;
        if (depth == 0)
            m_function = command.function;
        // Held while this command is walked: a case branch reached by digits only.
        if (depth == 0) {
            m_block = command.block;
            m_inLoop = command.inLoop;
        }
        struct CaseDigits
        {
            QHash<QByteArray, QByteArray> &numeric;
            QByteArray key;
            ~CaseDigits()
            {
                if (!key.isEmpty())
                    numeric.remove(key);
            }
        } caseDigits { m_numeric, {} };
        if (!command.digitsOnly.isEmpty() && !m_numeric.contains(numericKey(command.digitsOnly))) {
            caseDigits.key = numericKey(command.digitsOnly);
            m_numeric.insert(caseDigits.key, command.block);
        }
        const std::vector<QByteArray> &words = command.words;
        const int line = command.line;
        // What it is fed; a file of the package read by < is the file rules'
        // to judge, but what it reads from one is read.
        Taint fed = input;
        bool readsAFile = false;
        for (const Redirect &redirect : command.redirects) {
            if (redirect.op == "<<<") {
                fed = std::max(fed, word(redirect.target, line, depth));
            } else if (redirect.op == "<" || redirect.op == "<>") {
                fed = std::max(fed, file(redirect.target, line, depth));
                readsAFile = true;
            } else if (redirect.op == "<&" && (redirect.fd.isEmpty() || redirect.fd == "0")) {
                fed = std::max(fed, m_inputFds.value(plainOf(redirect.target), none));
            }
        }
        if (command.heredoc && command.heredocExpands)
            fed = std::max(fed, word(command.heredocBody, line, depth, false));
        const Taint stdinTaint = readsAFile ? std::max(fed, read) : fed;
        m_fedNow = fed;
        // { …; } > f, ( … ) > f, done > f: what the compound printed is not
        // followed here, so the file holds text the review did not read.
        if (!command.redirects.empty()
            && std::all_of(words.begin(), words.end(), [](const QByteArray &w) {
                   return w == "}" || w == "done" || w == "fi" || w == "esac";
               })) {
            for (const Redirect &redirect : command.redirects) {
                if ((redirect.op.startsWith('>') || redirect.op.startsWith("&>")) && redirect.fd != "2"
                    && !redirect.op.endsWith('&'))
                    wrote(redirect.target, read);
            }
        }
        Taint out = none;
        std::size_t at = 0;
        m_prefix.clear();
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
            assigned(name, value, taint, line, depth);
            if (taint != none)
                m_prefix[name] = taint;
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
            // exec [-cl] [-a name] program: the program runs in the shell's place.
            if (plain == "exec" && at + 1 < words.size()) {
                std::size_t k = at + 1;
                while (k < words.size() && plainOf(words[k]).startsWith('-'))
                    k += plainOf(words[k]) == "-a" ? 2 : 1;
                // (A program named by a variable keeps the reading it had.)
                if (k < words.size() && !words[k].contains('$') && !words[k].contains('`')) {
                    at = k;
                    continue;
                }
                // A program the shell computes may be a shell: a file this
                // script wrote from text not written in it, handed to it, runs.
                if (k < words.size()) {
                    for (std::size_t operand = k + 1; operand < words.size(); ++operand) {
                        if (look(m_files, normalised(words[operand])) != none)
                            hit(line);
                    }
                }
            }
            if (plain == "coproc") {
                // coproc [NAME] command: fed later through its descriptors.
                ++at;
                if (at + 1 < words.size() && (plainOf(words[at + 1]) == "{" || plainOf(words[at + 1]).startsWith('(')))
                    m_shellCoproc = true;
                else if (at < words.size() && (mayBeShell(words[at], plainOf(words[at])) || plainOf(words[at]) == "{"))
                    m_shellCoproc = true;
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
                // All its words its own (ssh-agent -s): it runs nothing and is read as the program it is.
                if (!walked.untold && walked.command < 0)
                    break;
                if (walked.untold) {
                    // Options the review cannot read: any later word may be the shell.
                    for (std::size_t k = at + 1; k < words.size(); ++k) {
                        if (mayBeShell(words[k], plainOf(words[k])) && (stdinTaint != none || word(words[k], line, depth) != none))
                            hit(line);
                    }
                    return read;
                }
                // env NAME=value …: the program's environment.
                for (std::size_t k = at + 1; k < at + std::size_t(walked.command) && k < words.size(); ++k) {
                    const QByteArray &one = words[k];
                    const qsizetype equals = one.indexOf('=');
                    if (equals <= 0 || one.startsWith('-'))
                        continue;
                    const QByteArray name = plainOf(one.first(equals));
                    const Taint taint = word(QByteArrayView(one).sliced(equals + 1), line, depth);
                    if (namesACommand(name) && (taint != none || name.startsWith("BASH_FUNC_")))
                        hit(line);
                    if (taint != none)
                        m_prefix[name] = std::max(m_prefix.value(name, none), taint);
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
        // Once it has run: its own words are read before.
        struct MovesPlaces
        {
            Walker *walker;
            ~MovesPlaces()
            {
                if (walker)
                    walker->placesMayMove();
            }
        } movesPlaces { base == "shift" || raw.contains('$') || raw.contains('`') ? this : nullptr };
        takesOverNames(words, at, raw, plain);
        // ./out.sh that a Python or JavaScript program of the package may have written.
        if (plain.contains('/') && writtenElsewhere(plain))
            hit(line);
        // ./x run by its path after the package wrote it from text not written.
        if (plain.contains('/') && look(m_files, normalised(raw)) != none)
            hit(line);
        // x by its bare name where PATH gained a relative folder, or hash -p named it.
        if (!plain.contains('/') && (m_pathChanged || m_aliases.contains(plain)) && look(m_files, plain) != none)
            hit(line);
        // A link made by a program the review does not follow (os.symlink,
        // fs.symlinkSync): a later write may land anywhere.
        if (base != "ln" && base != "cp" && std::any_of(words.begin() + qsizetype(at), words.end(), [](const QByteArray &w) {
                return w.contains("symlink") || w.contains("os.link") || w.contains("linkSync");
            }))
            m_linksUnknown = true;
        // The folder relative writes land in from here on.
        if (base == "cd" || base == "pushd") {
            std::size_t k = at + 1;
            while (k < words.size() && plainOf(words[k]).startsWith('-') && plainOf(words[k]) != "-")
                ++k;
            const QByteArray to = k < words.size() ? normalised(words[k]) : QByteArray("~");
            if (to.contains('$') || to.contains('`') || to == "-" || to.isEmpty()) {
                m_folder = "?";
            } else if (to.startsWith('/') || to.startsWith('~')) {
                m_folder = to;
            } else if (m_folder != "?") {
                m_folder = m_folder.isEmpty() ? to : m_folder + '/' + to;
            }
        }
        // The words as plain text, made once when asked.
        std::vector<QByteArray> plainStore;
        const auto plainWords = [&]() -> const std::vector<QByteArray> & {
            if (plainStore.empty()) {
                for (std::size_t k = at; k < words.size(); ++k)
                    plainStore.push_back(plainOf(words[k]));
            }
            return plainStore;
        };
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
                // exec 3<<<"$c", exec 4< <(…): what a later <&3 feeds.
                if (redirect.fd.isEmpty() || redirect.fd == "0" || redirect.op.contains('&') || !redirect.op.startsWith('<'))
                    continue;
                if (redirect.op == "<<<")
                    m_inputFds.insert(redirect.fd, word(redirect.target, line, depth));
                else if (redirect.op == "<<" || redirect.op == "<<-")
                    m_inputFds.insert(redirect.fd, command.heredocExpands ? word(command.heredocBody, line, depth, false) : none);
                else
                    m_inputFds.insert(redirect.fd, file(redirect.target, line, depth));
            }
        }
        // A program named by built text: its words are what runs.
        if (programTaint == built)
            hit(line);
        if (base == "eval") {
            if (anyWord(at + 1) != none)
                hit(line);
            walkText(joinedPlain(words, at + 1), line, depth, std::nullopt, stdinTaint);
            return read;
        }
        // History run again (fc -s, fc -e): text the review does not see.
        if (base == "fc" && !(plainWords().size() > 1 && plainWords()[1].startsWith("-l"))) {
            hit(line);
            return read;
        }
        if (base == "history" && anyWord(at + 1) != none)
            hit(line);
        // hash -p path name: the name runs that path from now on.
        if (base == "hash") {
            for (std::size_t k = at + 1; k < words.size(); ++k) {
                const QByteArray p = plainOf(words[k]);
                if (p.startsWith('-') && p.contains('p') && k + 1 < words.size()) {
                    if (word(words[k + 1], line, depth) != none || mayBeShell(words[k + 1], plainOf(words[k + 1]))
                        || look(m_files, normalised(words[k + 1])) != none)
                        hit(line);
                    if (k + 2 < words.size())
                        m_aliases.insert(baseName(plainOf(words[k + 2])));
                    break;
                }
            }
        }
        if (base == "source" || base == ".") {
            movesPlaces.walker = this;
            const std::vector<std::size_t> list = operands(at + 1);
            if (!list.empty()) {
                const QByteArray target = plainOf(words[list.front()]);
                if (operandFile(command, words[list.front()], stdinTaint, depth) != none
                    || (target == "-" && stdinTaint != none)
                    || (readByLaterShells(target) && redefinedNow().startupWritten))
                    hit(line);
                // A library of the package read into this shell: every variable and
                // the positional parameters are its own.
                if (m_package) {
                    if (const int script = m_package->scriptNamed(baseName(target)); script >= 0) {
                        QHash<QByteArray, Taint> variables = m_entry.environment;
                        for (auto it = m_variables.cbegin(); it != m_variables.cend(); ++it)
                            variables[it.key()] = std::max(variables.value(it.key(), none), it.value().taint);
                        const Taint arguments = list.size() > 1 ? anyWord(list[1]) : everyPositional();
                        m_package->handOff(script, arguments, variables, stdinTaint);
                    }
                }
            }
            return read;
        }
        if (base == "alias" || base == "trap") {
            const std::vector<std::size_t> list = operands(at + 1);
            if (base == "trap" && !list.empty()) {
                if (word(words[list.front()], line, depth) != none)
                    hit(line);
                ++m_textElsewhere;
                walkText(plainOf(words[list.front()]), line, depth, std::nullopt, none);
                --m_textElsewhere;
            }
            if (base == "alias") {
                if (anyWord(at + 1) != none)
                    hit(line);
                for (std::size_t k = at + 1; k < words.size(); ++k) {
                    const QByteArray p = plainOf(words[k]);
                    const qsizetype equals = p.indexOf('=');
                    if (equals > 0) {
                        m_aliases.insert(p.first(equals));
                        ++m_textElsewhere;
                        walkText(p.sliced(equals + 1), line, depth, std::nullopt, none);
                        --m_textElsewhere;
                    }
                }
            }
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
                        if (callback)
                            walkText(plainOf(words[k]), line, depth, std::nullopt, none);
                    }
                    continue;
                }
                if (word(words[k], line, depth) != none)
                    hit(line);
                name = p;
            }
            intoInteger(name, read, line);
            setVariable(name, std::max(stdinTaint, read));
            return none;
        }
        if (base == "unset") {
            // unset "a[k]": the subscript evaluated.
            for (const std::size_t k : operands(at + 1)) {
                const QByteArray &one = words[k];
                const qsizetype key = one.indexOf('[');
                if (key > 0 && !m_associative.contains(plainOf(one.first(key))))
                    arithmetic(QByteArrayView(one).sliced(key + 1, std::max<qsizetype>(0, one.lastIndexOf(']') - key - 1)), line, depth);
                else if (word(one, line, depth) != none)
                    hit(line);
            }
            return none;
        }
        if (base == "let") {
            for (std::size_t k = at + 1; k < words.size(); ++k)
                arithmetic(words[k], line, depth);
            return none;
        }
        if (base == "for" && at + 1 < words.size() && words[at + 1].startsWith("((")) {
            const QByteArray &loop = words[at + 1];
            arithmetic(QByteArrayView(loop).sliced(2, std::max<qsizetype>(0, loop.size() - 4)), line, depth);
            return none;
        }
        if (plain.startsWith("((")) {
            arithmetic(QByteArrayView(raw).sliced(2, std::max<qsizetype>(0, raw.size() - 4)), line, depth);
            return none;
        }
        if (base == "declare" || base == "typeset" || base == "local" || base == "export" || base == "readonly") {
            bool integer = false;
            bool associative = false;
            bool reference = false;
            bool array = false;
            for (std::size_t k = at + 1; k < words.size(); ++k) {
                const QByteArray &one = words[k];
                if ((one.startsWith('-') || one.startsWith('+')) && !one.contains('=')) {
                    integer = integer || (one.startsWith('-') && one.contains('i'));
                    array = array || (one.startsWith('-') && (one.contains('a') || one.contains('A')));
                    associative = associative || one.contains('A');
                    reference = reference || (one.startsWith('-') && one.contains('n'));
                    if (one.startsWith('-') && one.contains('x'))
                        m_exportNext = true;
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
                // An integer's value, a name reference's target: evaluated.
                if ((integer && taint >= read) || (reference && taint != none))
                    hit(line);
                // A list's text not written as one (declare -a "b=($c)", local -a b=$v):
                // the shell parses the value again as a compound assignment, $(…) run.
                const bool listWritten = value.startsWith('(')
                    && std::all_of(one.begin(), one.begin() + std::max<qsizetype>(0, equals),
                        [](char b) { return isNameByte(b) || b == '[' || b == ']' || b == '+'; });
                if (base != "export" && base != "readonly" && equals > 0 && taint != none && !listWritten) {
                    const QByteArray plainValue = plainOf(one).sliced(plainOf(one).indexOf('=') + 1);
                    if (plainValue.startsWith('(') || (array && (plainValue.startsWith('$') || plainValue.startsWith('`'))))
                        hit(line);
                }
                if (integer) {
                    m_integers.insert(bare);
                    if (m_package)
                        m_package->integer(bare);
                }
                if (base == "export" || m_exportNext)
                    m_exported.insert(bare);
                if (equals > 0) {
                    assigned(bare, value, taint, line, depth);
                    setVariable(bare, taint, value.toByteArray());
                }
            }
            m_exportNext = false;
            return none;
        }
        if (base == "printf" && at + 2 < words.size() && plainOf(words[at + 1]) == "-v") {
            if (word(words[at + 2], line, depth) != none)
                hit(line);
            const Taint value = printed(command, at + 2, depth);
            intoInteger(plainOf(words[at + 2]), value, line);
            setVariable(plainOf(words[at + 2]), value);
            return none;
        }
        if (base == "read") {
            for (std::size_t k = at + 1; k < words.size(); ++k) {
                const QByteArray p = plainOf(words[k]);
                if (p.startsWith('-') && p.size() > 1) {
                    if (QByteArrayView("adeinptu").contains(p.back()) && p != "-e" && p != "-r" && p != "-s"
                        && k + 1 < words.size()) {
                        ++k;
                        if (p.back() == 'a') {
                            intoInteger(plainOf(words[k]), read, line);
                            setVariable(plainOf(words[k]), std::max(stdinTaint, read));
                        }
                    }
                    continue;
                }
                if (word(words[k], line, depth) != none)
                    hit(line);
                intoInteger(p, read, line);
                setVariable(p, std::max(stdinTaint, read));
            }
            return none;
        }
        if (plain == "[[" || plain == "test" || plain == "[") {
            for (std::size_t k = at + 1; k < words.size(); ++k) {
                const QByteArray p = plainOf(words[k]);
                if (p == "-v" && k + 1 < words.size() && word(words[k + 1], line, depth) != none)
                    hit(line);
                // [[ $n =~ ^[0-9]+$ ]]: a value checked to be digits only.
                if (plain == "[[" && p == "=~" && k + 1 < words.size() && k > at + 1) {
                    const QByteArray pattern = plainOf(words[k + 1]);
                    const bool digitsOnly = pattern == "^[0-9]+$" || pattern == "^[[:digit:]]+$" || pattern == "^-?[0-9]+$"
                        || pattern == "^[1-9][0-9]*$" || pattern == "^[0-9]{1,}$";
                    QByteArray checked = plainOf(words[k - 1]);
                    if (checked.startsWith("${") && checked.endsWith('}'))
                        checked = "$" + checked.sliced(2, checked.size() - 3);
                    // A check guards only where its failure leaves; if … then is not followed.
                    // It holds below it in its own block, and only as the script's own
                    // command (not inside a substitution or a text evaluated), in the
                    // foreground, leaving by a builtin no text of the package takes over.
                    if (digitsOnly && command.failureLeaves && depth == 0 && !anyRedefined(command.leaving)
                        && checked.startsWith('$')
                        && std::all_of(checked.begin() + 1, checked.end(), isNameByte))
                        m_numeric.insert(numericKey(checked.sliced(1)), command.block);
                }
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
            for (const QByteArray &one : plainWords()) {
                if ((one.startsWith('-') && one.contains('a') && !one.startsWith("--")) || one == "allexport")
                    m_allExported = true;
            }
            const std::vector<std::size_t> list = operands(at + 1);
            for (const std::size_t k : list)
                raisePositional(m_function, word(words[k], line, depth));
            return none;
        }
        if (m_functions.contains(plain)) {
            raiseArguments(plain, words, at + 1, line, depth);
            raise(m_functionInput, plain, stdinTaint);
            return read;
        }
        if (base == "ln" || base == "cp" || base == "mv" || base == "install" || base == "link" || base == "rsync") {
            const std::vector<std::size_t> list = operands(at + 1);
            // cp -s, -l and their long names make links as ln does.
            const bool links = base == "ln" || base == "link"
                || (base == "cp" && std::any_of(words.begin() + qsizetype(at) + 1, words.end(), [](const QByteArray &w) {
                       const QByteArray p = plainOf(w);
                       return (p.startsWith('-') && !p.startsWith("--") && (p.contains('s') || p.contains('l')))
                           || p.startsWith("--symbolic-link") || p == "--link";
                   }));
            if (list.size() >= 2) {
                const QByteArray to = normalised(words[list.back()]);
                for (std::size_t n = 0; n + 1 < list.size(); ++n) {
                    const QByteArray from = normalised(words[list[n]]);
                    // A link moved keeps pointing where it did.
                    // cp -P, -a, -d, -R copy a link as a link.
                    const bool keepsLinks = (base == "cp" && std::any_of(words.begin() + qsizetype(at) + 1, words.end(), [](const QByteArray &w) {
                        const QByteArray p = plainOf(w);
                        return (p.startsWith('-') && !p.startsWith("--") && (p.contains('P') || p.contains('a') || p.contains('d') || p.contains('R') || p.contains('r')))
                            || p == "--no-dereference" || p == "--archive" || p == "--recursive";
                    }))
                        // rsync -l, -a and their long names copy a link as a link.
                        || (base == "rsync" && std::any_of(words.begin() + qsizetype(at) + 1, words.end(), [](const QByteArray &w) {
                               const QByteArray p = plainOf(w);
                               return (p.startsWith('-') && !p.startsWith("--") && (p.contains('l') || p.contains('a')))
                                   || p == "--links" || p == "--archive";
                           }));
                    if ((base == "mv" || keepsLinks) && m_links.contains(plainOf(words[list[n]])))
                        m_links.insert(to, m_links.value(plainOf(words[list[n]])));
                    if (links) {
                        m_links.insert(to, from);
                    } else if (const Taint t = std::max(look(m_files, from), operandFile(command, words[list[n]], stdinTaint, depth));
                               t != none || from.startsWith("fd:")) {
                        // cp /dev/stdin f <<< "$c": what it was fed, copied.
                        wrote(words[list.back()], t);
                    }
                }
            }
        }
        // git config sets what git runs later in whichever repository the
        // script stands in (a pager, an alias, a hook folder): a value not
        // written in the script is a write to the settings of that repository.
        if (base == "git") {
            const std::vector<QByteArray> plainList = plainWords();
            const auto config = std::find(plainList.begin(), plainList.end(), QByteArray("config"));
            if (config != plainList.end()) {
                Taint value = none;
                for (std::size_t k = at + std::size_t(config - plainList.begin()) + 1; k < words.size(); ++k)
                    value = std::max(value, word(words[k], line, depth));
                if (value != none)
                    hit(line);
            }
        }
        // dd of=f: its input, from if= or what it is fed.
        if (base == "dd") {
            Taint copied = stdinTaint;
            for (const QByteArray &one : plainWords()) {
                if (one.startsWith("if="))
                    copied = operandFile(command, one.sliced(3), stdinTaint, depth);
            }
            for (std::size_t k = at + 1; k < words.size(); ++k) {
                if (plainOf(words[k]).startsWith("of="))
                    wrote(QByteArrayView(words[k]).sliced(3), copied);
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
                    // Each line read becomes the command's arguments: a program not
                    // known to keep them as data, or a shell's -c text, may run them.
                    const QByteArray named = baseName(p);
                    const bool handsToAShell = mayBeShell(words[k], p) || p == "eval" || interpreterNamed(named)
                        || isOneOf(QByteArrayView(named), shellRoutes) || OptionGrammar::isWrapper(named);
                    if ((stdinTaint != none && handsToAShell)
                        || (stdinTaint == built && !isOneOf(QByteArrayView(named), inertPrograms)))
                        hit(line);
                    if (isOneOf(QByteArrayView(named), shellNames)) {
                        Command inner = command;
                        inner.words.assign(words.begin() + qsizetype(k), words.end());
                        inner.redirects.clear();
                        inner.heredoc = false;
                        shell(inner, 0, none, depth, stdinTaint == none ? none : read);
                    }
                    break;
                }
            } else {
                shell(command, at, input, depth);
            }
        }
        argsTaint = anyWord(at + 1);
        if (m_package && !m_package->alone && argsTaint != none)
            m_package->called(plain, argsTaint);
        // A function another text of the package defines, walked before or after this one.
        if (m_package && !m_package->alone && !m_functions.contains(plain)
            && (m_package->functions.contains(plain) || m_package->redefined().names.contains(plain)))
            notePlaceValues(plain, words, at + 1,
                [this](const QByteArray &key, const QByteArray &value) { m_package->calledWithValue(key, value); });
        if (m_package && !m_package->alone && stdinTaint != none)
            m_package->calledWithInput(plain, stdinTaint);
        // Any command may be absent: the handler is called with its words.
        if (notFoundHandler()) {
            static const QByteArray handler = "command_not_found_handle";
            const Taint handed = std::max(argsTaint, word(raw, line, depth));
            raisePositional(handler, handed);
            if (m_package && !m_package->alone && handed != none)
                m_package->called(handler, handed);
        }
        if (m_entry.handedAStartupFile && interpreterNamed(base))
            interpreterWritesAName(command, at);
        // Given nothing not written, only a program that runs text of its own options may run any.
        if (!mayBeShell(raw, plain) && base != "xargs"
            && (argsTaint != none || fed != none || isOneOf(QByteArrayView(base), shellRoutes)
                || OptionGrammar::isWrapper(base)))
            handsOn(command, at, plainWords(), argsTaint, fed, depth);
        if (m_package && !m_package->alone && !m_functions.contains(plain))
            runsPackageFile(command, at, plainWords(), argsTaint, stdinTaint);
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
        } else if ((isOneOf(QByteArrayView(base), numberPrinters) && printsOnlyNumbers(plainWords()))
            || (m_pipedFromNumber && stdinTaint == none && argsTaint == none && isOneOf(QByteArrayView(base), numberFilters))) {
            // A number, or a number trimmed (wc -l | tr -d ' '): no name in it.
            out = none;
        } else if (isOneOf(QByteArrayView(base), nameListers) || base == "wc"
            || (base == "grep" && plainWords().size() > 1 && plainWords()[1] == "-c")) {
            out = std::max({ name, argsTaint, programTaint });
        } else if (isOneOf(QByteArrayView(base), pathMakers) || isOneOf(QByteArrayView(base), machineNames)) {
            out = std::max(argsTaint, programTaint);
        } else if (base == "seq") {
            // -s, -f: its numbers joined or formatted with any text.
            out = built;
        } else if (base == "command" || base == "git") {
            out = std::max({ read, argsTaint, programTaint });
        } else {
            // Asked only where its output goes somewhere: a substitution, a file.
            if ((depth > 0 || !command.redirects.empty()) && argsTaint == none && setupTool(plainWords(), raw))
                out = none;
            else if (isOneOf(QByteArrayView(base), decoders))
                out = built;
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
            if (redirect.target.startsWith(">(") || redirect.target.startsWith("\">(")) {
                int newlines = 0;
                const QByteArray target = plainOf(redirect.target);
                const qsizetype close = closeOf(target, 1, newlines);
                output(QByteArrayView(target).sliced(2, (close < 0 ? target.size() : close) - 2), line, depth, out);
                continue;
            }
            if (redirect.op.endsWith('&')) {
                // >&3: the descriptor's file; a coproc's input (>&"${COPROC[1]}") a shell's where one runs.
                if (m_shellCoproc && redirect.target.contains('$') && out != none)
                    hit(line);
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

    // Text a shell will run as written here (eval 'x', trap 'x', sh -c 'x',
    // alias g='x', PS4='x'): walked as the script's own commands.
    // positional: the text runs as a new shell's with these arguments; none
    // given, in this one's.
    void walkText(QByteArrayView text, int line, int depth, std::optional<Taint> positional, Taint input)
    {
        if (text.isEmpty())
            return;
        if (depth >= 4) {
            // Nested past what the review follows: it cannot tell what runs.
            hit(line);
            return;
        }
        const QByteArray saved = m_function;
        if (positional) {
            m_function = "-c:" + QByteArray::number(line) + ":" + QByteArray::number(depth);
            raise(m_positional, m_function, *positional);
        }
        std::vector<Command> inner = parse(text, line);
        Taint piped = input;
        const Command *previous = nullptr;
        for (Command &one : inner) {
            one.line = line;
            m_pipedFromNumber = one.piped && previous && printsNumber(*previous);
            piped = visit(one, one.piped ? piped : input, depth + 1);
            previous = &one;
        }
        m_function = saved;
    }

    // Text given to a variable declared an integer: evaluated as arithmetic.
    bool isInteger(const QByteArray &name) const
    {
        return m_integers.contains(name) || (m_package && m_package->integers.contains(name));
    }

    void intoInteger(const QByteArray &name, Taint taint, int line)
    {
        const qsizetype key = name.indexOf('[');
        if (isInteger(key > 0 ? name.first(key) : name) && taint >= read)
            hit(line);
    }

    // NAME=value: a variable a shell runs later, an integer evaluated, an
    // array's subscripts, the command search path.
    void assigned(const QByteArray &name, QByteArrayView value, Taint taint, int line, int depth)
    {
        if (namesACommand(name) && taint != none)
            hit(line);
        if (isOneOf(QByteArrayView(name), runVariables)) {
            if (taint != none || ((name == "ENV" || name == "BASH_ENV") && file(value, line, depth) != none))
                hit(line);
            ++m_textElsewhere;
            walkText(plainOf(value), line, depth, std::nullopt, none);
            --m_textElsewhere;
        }
        if (isInteger(name) && taint >= read)
            hit(line);
        if (value.startsWith('(') && !m_associative.contains(name)) {
            // a=([k]=v …): each key evaluated.
            for (qsizetype open = value.indexOf('['); open >= 0; open = value.indexOf('[', open + 1)) {
                const qsizetype close = value.indexOf("]=", open);
                if (close < 0)
                    break;
                arithmetic(value.sliced(open + 1, close - open - 1), line, depth);
                open = close;
            }
        }
        if (name == "PATH") {
            // A folder of the package before the system's: a tool's name may be its file.
            for (const QByteArray &part : plainOf(value).split(':')) {
                if (part.isEmpty() || part == "$PATH" || part == "${PATH}")
                    continue;
                if (!part.startsWith('/') || part.contains('$'))
                    m_pathChanged = true;
            }
        }
        if (m_allExported)
            m_exported.insert(name);
    }

    const Redefined &redefinedHere()
    {
        if (!m_redefined) {
            m_redefined.emplace();
            m_redefined->readFrom(m_text);
        }
        return *m_redefined;
    }

    Redefined &redefinedNow()
    {
        if (m_package) {
            m_package->redefined();
            return *m_package->redefinedRead;
        }
        redefinedHere();
        return *m_redefined;
    }

    // Something learnt late reaches what stands earlier: this text and the others are walked again.
    void walkAgain()
    {
        m_again = true;
        if (m_package)
            m_package->changed = true;
    }

    // Where the text reader cannot see a name taken over, the walk can, at
    // the command's first word whatever stood before it (eval, time,
    // command, builtin, !, env, assignments): a function defined in
    // evaluated text, enable or alias however reached, and a first word
    // not written as it runs ($e, $(…), a glob), which may be either.
    void takesOverNames(const std::vector<QByteArray> &words, std::size_t at, const QByteArray &raw, const QByteArray &plain)
    {
        Redefined &redefined = redefinedNow();
        const bool anyBefore = redefined.any;
        const bool builtinsBefore = redefined.builtinsUnsure;
        const qsizetype namesBefore = redefined.names.size();
        const QByteArray base = baseName(plain);
        if (plain.startsWith("()")) {
            redefined.add(plain.sliced(2));
        } else if (plain == "function" && at + 1 < words.size()) {
            // function name, function name() or name(…) in another language's text: the name.
            const QByteArray &named = words[at + 1];
            const qsizetype open = named.indexOf('(');
            redefined.add(plainOf(open < 0 ? named : named.first(open)));
        } else if (!writtenAsRuns(raw, plain)) {
            redefined.builtinsUnsure = true;
        } else if (base == "enable" || base == "alias") {
            // alias name=value: the name; a name built with $ may be any.
            for (std::size_t k = at + 1; k < words.size(); ++k) {
                const QByteArray &one = words[k];
                const QByteArray name = base == "alias" ? one.first(std::max<qsizetype>(0, one.indexOf('='))) : one;
                if (!name.startsWith('-'))
                    redefined.add(name.contains('$') || name.contains('`') ? name : plainOf(name));
            }
        }
        if (redefined.any != anyBefore || redefined.builtinsUnsure != builtinsBefore || redefined.names.size() != namesBefore)
            walkAgain();
    }

    // A command's first word that names the same command however the text around it runs.
    static bool writtenAsRuns(const QByteArray &raw, const QByteArray &plain)
    {
        if (raw.startsWith("((") || plain == "[" || plain == "[[")
            return true;
        return !raw.contains('$') && !raw.contains('`') && !plain.contains('*') && !plain.contains('?')
            && !plain.contains('[');
    }

    static bool readByLaterShells(const QByteArray &path) { return OtherLanguageWrites::readByLaterShells(path); }

    bool redefinedAnywhere(QByteArrayView name)
    {
        return m_package ? m_package->redefined().holds(name) : redefinedHere().holds(name);
    }

    bool notFoundHandler()
    {
        return m_package ? m_package->redefined().handler : redefinedHere().handler;
    }

    // Words separated by a space, any of them taken over.
    bool anyRedefined(QByteArrayView words)
    {
        if (redefinedNow().builtinsUnsure)
            return true;
        for (const QByteArray &one : words.toByteArray().split(' ')) {
            if (redefinedAnywhere(one))
                return true;
        }
        return false;
    }

    // A shell-setup tool that is the system's: not a function, an alias, a
    // file of the package nor a program found first in a folder the script
    // put before the system's.
    bool setupTool(const std::vector<QByteArray> &plain, const QByteArray &raw)
    {
        if (!isSetupTool(plain) || raw.contains('$') || raw.contains('`'))
            return false;
        const QByteArray &first = plain.front();
        const QByteArray base = baseName(first);
        if (m_functions.contains(first) || m_functions.contains(base) || m_aliases.contains(base) || m_pathChanged)
            return false;
        if (redefinedAnywhere(base))
            return false;
        if (first.contains('/') && !first.startsWith('/') && !first.startsWith("~/"))
            return false;
        return !(m_package && m_package->shipped && m_package->shipped->contains(base));
    }

    // Text run as code: a whole expansion ("$c", "$(cat f)") is not written
    // whatever it holds; values spliced into code written here count, as in
    // arithmetic, where they are names or built.
    bool codeNotWritten(const QByteArray &raw, int line, int depth)
    {
        const Taint taint = word(raw, line, depth);
        if (taint >= name)
            return true;
        if (taint == none)
            return false;
        const QByteArray plain = plainOf(raw);
        if (plain.startsWith('`') && plain.endsWith('`'))
            return true;
        if (!plain.startsWith('$') || plain.size() < 2)
            return false;
        if (plain[1] == '(' || plain[1] == '{') {
            int newlines = 0;
            return closeOf(plain, 1, newlines) == plain.size() - 1;
        }
        return std::all_of(plain.begin() + 1, plain.end(), isNameByte);
    }

    // A word after sed's or awk's options: its program where no option gave
    // one (text not written there is code not written), else an input file.
    void filterOperand(const QByteArray &raw, const QByteArray &plain, bool &program, bool &runs, bool &inputs,
        int line, int depth, bool (*runsCommands)(QByteArrayView))
    {
        if (plain.startsWith('-') && plain.size() > 1)
            return;
        if (program) {
            inputs = true;
            return;
        }
        program = true;
        if (codeNotWritten(raw, line, depth))
            hit(line);
        runs = runsCommands(plain);
    }

    // A program given text this script did not write: below critical only
    // where the review knows the program keeps that text as data.
    // git's options documented to take a command line, by subcommand; a
    // command word (bisect run, submodule foreach) takes every word after it.
    struct GitCommandOption
    {
        const char *subcommand;
        const char *option;
        enum class Value { separateOrAttached, attachedOnly, rest } value = Value::separateOrAttached;
    };

    template <typename TaintAt>
    void gitCommandOptions(const std::vector<QByteArray> &plain, std::size_t subcommandAt, const TaintAt &taintAt, int line, int depth)
    {
        using Value = GitCommandOption::Value;
        static const std::array<GitCommandOption, 33> table { {
            { "grep", "-O", Value::attachedOnly }, { "grep", "--open-files-in-pager", Value::attachedOnly },
            { "rebase", "-x" }, { "rebase", "--exec" },
            { "difftool", "-x" }, { "difftool", "--extcmd" },
            { "bisect", "run", Value::rest }, { "submodule", "foreach", Value::rest },
            { "filter-branch", "--setup" }, { "filter-branch", "--env-filter" }, { "filter-branch", "--tree-filter" },
            { "filter-branch", "--index-filter" }, { "filter-branch", "--parent-filter" }, { "filter-branch", "--msg-filter" },
            { "filter-branch", "--commit-filter" }, { "filter-branch", "--tag-name-filter" },
            { "send-email", "--to-cmd" }, { "send-email", "--cc-cmd" }, { "send-email", "--header-cmd" },
            { "send-email", "--sendmail-cmd" }, { "send-email", "--smtp-server" },
            { "clone", "-u" }, { "clone", "--upload-pack" }, { "fetch", "--upload-pack" }, { "pull", "--upload-pack" },
            { "ls-remote", "--upload-pack" }, { "push", "--receive-pack" }, { "push", "--exec" }, { "archive", "--exec" },
            { "daemon", "--access-hook" }, { "instaweb", "--httpd" }, { "instaweb", "-d" }, { "instaweb", "--browser" },
        } };
        const QByteArray &subcommand = plain[subcommandAt];
        for (std::size_t k = subcommandAt + 1; k < plain.size(); ++k) {
            const QByteArray &p = plain[k];
            if (p == "--")
                break;
            for (const GitCommandOption &one : table) {
                if (subcommand != one.subcommand)
                    continue;
                const QByteArrayView option(one.option);
                const bool isLong = option.startsWith("--");
                if (one.value == Value::rest) {
                    if (p != option)
                        continue;
                    QByteArray text;
                    for (std::size_t j = k + 1; j < plain.size(); ++j) {
                        if (taintAt(j) != none)
                            hit(line);
                        text += plain[j] + ' ';
                    }
                    walkText(text, line, depth, std::nullopt, none);
                    return;
                }
                std::size_t valueAt = 0;
                QByteArrayView value;
                if (p == option && one.value == Value::separateOrAttached && k + 1 < plain.size()) {
                    valueAt = k + 1;
                    value = plain[k + 1];
                } else if (p.startsWith(option) && p.size() > option.size() && (!isLong || p[option.size()] == '=')) {
                    valueAt = k;
                    value = QByteArrayView(p).sliced(option.size() + (isLong ? 1 : 0));
                } else {
                    continue;
                }
                if (taintAt(valueAt) != none)
                    hit(line);
                walkText(value, line, depth, std::nullopt, none);
            }
        }
    }

    // In a script some text hands a startup file: code of another language
    // given as text (python3 -c, node -e) that writes a file, handed a name
    // the script does not spell, may write the startup file.
    void interpreterWritesAName(const Command &command, std::size_t at)
    {
        const Interpreter *interpreter = interpreterNamed(baseName(plainOf(command.words[at])));
        for (std::size_t k = at + 1; k < command.words.size(); ++k) {
            const QByteArray p = plainOf(command.words[k]);
            const CodeAt code = codeOption(*interpreter, p);
            if (code == CodeAt::none)
                continue;
            const std::size_t textAt = code == CodeAt::here ? k : k + 1;
            if (textAt >= command.words.size())
                return;
            const QByteArray text = plainOf(command.words[textAt]);
            static constexpr std::array writers { "write", "append", "copy", "symlink", "rename", "move" };
            if (std::none_of(writers.begin(), writers.end(), [&](const char *w) { return text.contains(w); }))
                return;
            for (std::size_t operand = textAt + 1; operand < command.words.size(); ++operand) {
                if (command.words[operand].contains('$') || command.words[operand].contains('`'))
                    hit(command.line);
            }
            return;
        }
    }

    void handsOn(const Command &command, std::size_t at, const std::vector<QByteArray> &plain, Taint arguments,
        Taint input, int depth)
    {
        const std::vector<QByteArray> &words = command.words;
        const int line = command.line;
        const QByteArray base = baseName(plain.front());
        const auto taintAt = [&](std::size_t k) { return k < plain.size() ? word(words[at + k], line, depth) : none; };
        if (const Interpreter *interpreter = interpreterNamed(base)) {
            bool program = false;
            for (std::size_t k = 1; k < plain.size(); ++k) {
                const QByteArray &p = plain[k];
                const CodeAt code = codeOption(*interpreter, p);
                if (code != CodeAt::none) {
                    const std::size_t textAt = code == CodeAt::here ? k : k + 1;
                    if (textAt < plain.size() && codeNotWritten(words[at + textAt], line, depth))
                        hit(line);
                    const QByteArray text = textAt < plain.size() ? plain[textAt] : QByteArray();
                    if (shellsOut(text) && (input != none || arguments != none))
                        hit(line);
                    return;
                }
                if (p == "-" || (p == "-m" && false))
                    break;
                if (p.startsWith('-'))
                    continue;
                program = true;
                break;
            }
            // Its program read from standard input.
            if (!program && input != none)
                hit(line);
            return;
        }
        if (base == "sed" || base == "gsed") {
            bool scripted = false;
            bool executes = false;
            bool inputs = false;
            for (std::size_t k = 1; k < plain.size(); ++k) {
                const QByteArray &p = plain[k];
                if (p == "-e" || p == "--expression" || p == "-f" || p == "--file") {
                    scripted = true;
                    if ((k + 1 < plain.size() && codeNotWritten(words[at + k + 1], line, depth))
                        || (p.contains('f') && k + 1 < plain.size() && file(words[at + k + 1], line, depth) != none))
                        hit(line);
                    executes = executes || p.contains('f') || (k + 1 < plain.size() && sedExecutes(plain[k + 1]));
                    ++k;
                } else if (p.startsWith("--expression=") || (p.startsWith("-e") && p.size() > 2)) {
                    scripted = true;
                    if (codeNotWritten(words[at + k], line, depth))
                        hit(line);
                    executes = executes || sedExecutes(p.sliced(p.indexOf('=') > 0 ? p.indexOf('=') + 1 : 2));
                } else {
                    filterOperand(words[at + k], p, scripted, executes, inputs, line, depth, sedExecutes);
                }
            }
            if (executes && (input != none || inputs || arguments != none))
                hit(line);
            return;
        }
        if (base == "awk" || base == "gawk" || base == "mawk" || base == "nawk" || base == "busybox-awk") {
            bool program = false;
            bool runs = false;
            bool inputs = false;
            for (std::size_t k = 1; k < plain.size(); ++k) {
                const QByteArray &p = plain[k];
                if (p == "-f" || p == "--file") {
                    program = true;
                    runs = true;
                    if (file(words[at + k + 1 < words.size() ? at + k + 1 : at + k], line, depth) != none)
                        hit(line);
                    ++k;
                } else if (p == "-v" || p == "-F") {
                    ++k;
                } else {
                    filterOperand(words[at + k], p, program, runs, inputs, line, depth, awkRunsCommands);
                }
            }
            if (runs && (input != none || inputs || arguments != none))
                hit(line);
            return;
        }
        if (base == "git") {
            // git runs what its settings and hooks name: the package may have written them.
            if (redefinedNow().startupWritten)
                hit(line);
            for (std::size_t k = 1; k < plain.size(); ++k) {
                const QByteArray &p = plain[k];
                if (p == "-c" || p == "--config-env" || p.startsWith("--config-env=") || (p.startsWith("-c") && p.size() > 2)) {
                    const std::size_t valueAt = (p == "-c" || p == "--config-env") ? k + 1 : k;
                    if (taintAt(valueAt) != none)
                        hit(line);
                    // alias.x=!sh …, core.pager=…: a command line git hands a shell, fed git's output.
                    if (valueAt < plain.size()) {
                        const QByteArray setting = plain[valueAt];
                        const qsizetype equals = setting.indexOf('=');
                        if (equals > 0)
                            walkText(QByteArrayView(setting).sliced(equals + 1 + (setting.at(equals + 1 < setting.size() ? equals + 1 : equals) == '!' ? 1 : 0)), line, depth, none, read);
                    }
                    k = valueAt;
                    continue;
                }
                if (p == "-C" || p == "--git-dir" || p == "--work-tree" || p == "--namespace") {
                    ++k;
                    continue;
                }
                if (p.startsWith('-'))
                    continue;
                // The subcommand (an alias may be a shell's text), and config's settings.
                if (taintAt(k) != none || (p == "config" && arguments != none))
                    hit(line);
                gitCommandOptions(plain, k, taintAt, line, depth);
                break;
            }
            return;
        }
        // npm pkg set scripts.x=…, npm set-script: a script npm runs later.
        if (base == "npm" || base == "pnpm" || base == "yarn" || base == "bun") {
            for (std::size_t k = 1; k + 1 < plain.size(); ++k) {
                const bool sets = (plain[k] == "pkg" && plain[k + 1] == "set") || plain[k] == "set-script";
                for (std::size_t j = k + 1; sets && j < plain.size(); ++j) {
                    if (taintAt(j) != none)
                        hit(line);
                }
            }
        }
        // ssh -F file: a configuration's ProxyCommand and LocalCommand are run.
        if (base == "ssh" || base == "scp" || base == "sftp") {
            for (std::size_t k = 1; k < plain.size(); ++k) {
                const QByteArray &p = plain[k];
                if (p == "-F" && k + 1 < plain.size() && file(words[at + k + 1], line, depth) != none)
                    hit(line);
                else if (p.startsWith("-F") && p.size() > 2 && file(QByteArrayView(words[at + k]).sliced(2), line, depth) != none)
                    hit(line);
            }
        }
        if (base == "tar" || base == "bsdtar" || base == "sort") {
            for (std::size_t k = 1; k < plain.size(); ++k) {
                const QByteArray &p = plain[k];
                for (const char *option : { "--to-command", "--use-compress-program", "--checkpoint-action",
                         "--info-script", "--new-volume-script", "--rsh-command", "--rmt-command", "--compress-program",
                         "-I", "-F" }) {
                    const qsizetype size = qsizetype(qstrlen(option));
                    if (!p.startsWith(option) || (option[1] != '-' && base == "sort"))
                        continue;
                    const bool attached = p.size() > size;
                    const std::size_t valueAt = attached ? k : k + 1;
                    if (taintAt(valueAt) != none)
                        hit(line);
                    if (valueAt < plain.size()) {
                        QByteArrayView value = plain[valueAt];
                        if (attached)
                            value = value.sliced(value.indexOf('=') > 0 ? value.indexOf('=') + 1 : size);
                        if (value.startsWith("exec="))
                            value = value.sliced(5);
                        // The program is fed the archive's members, or the data sorted.
                        walkText(value, line, depth, none, read);
                    }
                }
            }
            return;
        }
        if (base == "find") {
            for (std::size_t k = 1; k < plain.size(); ++k) {
                const QByteArray &p = plain[k];
                if (p != "-exec" && p != "-execdir" && p != "-ok" && p != "-okdir")
                    continue;
                // The command, each {} a file's name: text the package chose.
                Command inner;
                inner.line = line;
                std::size_t j = k + 1;
                for (; j < plain.size() && plain[j] != ";" && plain[j] != "+"; ++j)
                    inner.words.push_back(plain[j].contains("{}") ? QByteArray("\"$__found\"") : words[at + j]);
                k = j;
                m_variables[QByteArray("__found")].taint = name;
                if (!inner.words.empty())
                    visit(inner, none, depth + 1);
            }
            return;
        }
        if (base == "make" || base == "gmake" || base == "bmake") {
            for (std::size_t k = 1; k < plain.size(); ++k) {
                const QByteArray &p = plain[k];
                const bool makefile = p == "-f" || p == "--file" || p == "--makefile";
                if (makefile && k + 1 < plain.size()
                    && ((plain[k + 1] == "-" && input != none) || operandFile(command, words[at + k + 1], input, depth) != none))
                    hit(line);
            }
            // Its variables set from the command line reach the recipes a shell runs.
            if (arguments != none)
                hit(line);
            return;
        }
        if (OptionGrammar::isWrapper(base) && !OptionGrammar::knowsWrapper(base)) {
            // Options the review has no table for: any later word may be a shell's text.
            if (arguments != none || input != none)
                hit(line);
            walkText(joinedPlain(words, at + 1), line, depth, none, input);
            return;
        }
        if (m_functions.contains(plain.front()))
            return;
        // A tabled program whose name a text of the package may take over is no longer the one tabled.
        if (isOneOf(QByteArrayView(base), inertPrograms)) {
            if ((arguments != none || input != none) && redefinedAnywhere(base))
                hit(line);
            return;
        }
        if (m_package && m_package->scriptNamed(base) >= 0)
            return;
        // Programs whose commands or options run a command line (sqlite3's
        // .system and -cmd, ed's !, vim's -c, zip -TT, less's LESSOPEN,
        // ssh's ProxyCommand): any text not written, as argument or input.
        if (isOneOf(QByteArrayView(base), commandRunners)) {
            // A pager shows its input, ssh hands it to the other host: only their options run here.
            const bool inputIsData = isOneOf(QByteArrayView(base), std::array { "less", "more", "most", "man", "ssh", "scp", "sftp", "rsync" });
            if (arguments != none || (input != none && !inputIsData))
                hit(line);
            return;
        }
        // A program the review does not know, given text put together by a
        // decoder or builder and asked to run something: it cannot tell what runs.
        if (arguments == built
            && std::any_of(plain.begin() + 1, plain.end(), [](const QByteArray &w) { return isOneOf(QByteArrayView(w), runnerWords); }))
            hit(line);
    }

    // A script of the package run by this one: what it is handed.
    void runsPackageFile(const Command &command, std::size_t at, const std::vector<QByteArray> &plain,
        Taint arguments, Taint input)
    {
        std::size_t scriptAt = 0;
        const QByteArray base = baseName(plain.front());
        if (isOneOf(QByteArrayView(base), shellNames) || interpreterNamed(base)) {
            scriptAt = plain.size();
            for (std::size_t k = 1; k < plain.size(); ++k) {
                if (plain[k].startsWith('-') && plain[k].contains('c'))
                    return;
                if (!plain[k].startsWith('-')) {
                    scriptAt = k;
                    break;
                }
            }
            if (scriptAt >= plain.size())
                return;
        }
        const int script = m_package->scriptNamed(baseName(plain[scriptAt]));
        if (script < 0)
            return;
        Taint after = none;
        for (std::size_t k = scriptAt + 1; k < plain.size(); ++k)
            after = std::max(after, word(command.words[at + k], command.line, 0));
        QHash<QByteArray, Taint> environment = m_prefix;
        for (auto it = m_entry.environment.cbegin(); it != m_entry.environment.cend(); ++it) {
            if (!m_assigned.contains(it.key()))
                environment[it.key()] = std::max(environment.value(it.key(), none), it.value());
        }
        for (const QByteArray &name : m_exported)
            environment[name] = std::max(environment.value(name, none), m_variables.value(name).taint);
        m_package->handOff(script, after, environment, input);
        (void)arguments;
    }

    std::vector<Command> m_commands;
    Package *m_package = nullptr;
    Entry m_entry;
    QSet<QByteArray> m_assigned;
    QSet<QByteArray> m_aliases;
    QSet<QByteArray> m_integers;
    QSet<QByteArray> m_exported;
    bool m_allExported = false;
    bool m_exportNext = false;
    bool m_pathChanged = false;
    // A link was made by a program not followed: a written name may be a link.
    bool m_linksUnknown = false;
    // Where the script stands after cd: "" where it started, "?" unknown.
    QByteArray m_folder;
    // The command being walked, for what a write to a startup file holds.
    const Command *m_command = nullptr;
    bool m_globs = true;
    // Names a [[ =~ ]] found digits only, each with the block it holds in.
    QHash<QByteArray, QByteArray> m_numeric;
    // The block of the script's command being walked.
    QByteArray m_block;
    // What the command being walked is fed.
    Taint m_fedNow = none;
    // A coprocess that may be a shell runs: what is written to its descriptor is its script.
    bool m_shellCoproc = false;
    // NAME=value words before this command's program: its environment.
    QHash<QByteArray, Taint> m_prefix;
    QSet<QByteArray> m_functions;
    // A text walked alone: the names it may redefine, read when first asked.
    QByteArrayView m_text;
    std::optional<Redefined> m_redefined;
    QHash<QByteArray, Slot> m_variables;
    // declare -A: their subscripts are strings, not evaluated.
    QSet<QByteArray> m_associative;
    QHash<QByteArray, QByteArray> m_literals;
    QHash<QByteArray, Slot> m_files;
    // Files this script wrote from text written in it.
    QSet<QByteArray> m_writtenAsText;
    QHash<QByteArray, QByteArray> m_links;
    QHash<QByteArray, QByteArray> m_fds;
    // Descriptors opened for reading by exec, and what they hold.
    QHash<QByteArray, Taint> m_inputFds;
    // Positional parameters by function ("" the script's own, given by set --).
    QHash<QByteArray, Slot> m_positional;
    // What each function's calls feed its standard input.
    QHash<QByteArray, Slot> m_functionInput;
    // The values each function's calls give its places, as notePlaceValues keeps them.
    QHash<QByteArray, QSet<QByteArray>> m_placeValues;
    bool m_placeValuesAsked = false;
    // Names set from a function's argument ("f=$1"): the function and the place.
    QHash<QByteArray, std::pair<QByteArray, QByteArray>> m_fromPlace;
    // The line of the command being walked: where a write lands.
    int m_line = 0;
    // Functions whose places may move (shift, a file sourced): "$1" reads
    // every place after it in the walk, everywhere in it where that is a loop.
    QSet<QByteArray> m_moved;
    QSet<QByteArray> m_shifted;
    bool m_inLoop = false;
    // In every function, once text run elsewhere (alias, trap) may move them.
    bool m_placesMove = false;
    int m_textElsewhere = 0;
    QByteArray m_function;
    bool m_pipedFromNumber = false;
    int m_nest = 0;
    bool m_again = false;
    std::set<int> m_found;
};

} // namespace

std::vector<int> lines(QByteArrayView text)
{
    return Walker(text).run();
}

std::vector<Found> acrossFiles(const std::vector<Script> &scripts, const QSet<QByteArray> &shipped,
    const OtherLanguageWrites *others, const QSet<QByteArray> &handedAStartupFile)
{
    Package package;
    package.scripts = &scripts;
    package.shipped = &shipped;
    package.others = others;
    package.entries.resize(scripts.size());
    for (std::size_t k = 0; k < scripts.size(); ++k)
        package.entries[k].handedAStartupFile = handedAStartupFile.contains(scripts[k].path);
    std::vector<std::vector<int>> found(scripts.size());
    // Each round hands on what the last found; taints only rise, so it ends.
    // A text alone hands nothing on to another.
    std::vector<std::size_t> texts;
    for (std::size_t k = 0; k < scripts.size(); ++k) {
        if (std::any_of(scripts[k].text.begin(), scripts[k].text.end(), [](char c) { return c != '\n' && c != ' '; }))
            texts.push_back(k);
    }
    package.alone = texts.size() < 2;
    package.texts = texts;
    for (const std::size_t k : texts) {
        const QByteArray &path = scripts[k].path;
        package.byName.insert(path.sliced(path.lastIndexOf('/') + 1), int(k));
    }
    for (int round = 0; round < 6; ++round) {
        package.changed = false;
        for (const std::size_t k : texts)
            found[k] = Walker(scripts[k].text, &package, package.entries[k]).run();
        if (!package.changed || texts.size() < 2)
            break;
    }
    std::vector<Found> out;
    for (std::size_t k = 0; k < scripts.size(); ++k) {
        for (const int line : found[k])
            out.push_back({ k, line });
    }
    return out;
}

} // namespace EvaluatedText
