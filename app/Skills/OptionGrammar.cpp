#include "Skills/OptionGrammar.h"

#include <algorithm>
#include <initializer_list>
#include <string_view>

namespace OptionGrammar {
namespace {

enum class Takes { nothing, value, optional, command };

struct Long
{
    const char *name;
    Takes takes;
};

struct Grammar
{
    const char *program;
    // Short options alone, with a value, and whose value is a command line.
    const char *shortAlone;
    const char *shortValue;
    const char *shortCommand;
    std::initializer_list<Long> longs;
    // Operands before the command (timeout's duration, flock's file).
    int operands = 0;
    // NAME=VALUE words before the command (env).
    bool assignments = false;
    // -10 (nice's old form of -n 10).
    bool numeric = false;
    // Options after operands too (GNU's permutation), for writers.
    bool permutes = false;
    // The short option and long name whose value is the output file; or the operand that is.
    char outputShort = 0;
    const char *outputLong = nullptr;
    int outputOperand = -1;
    // Short options whose value may only be attached (nsenter -m[FILE], xargs -i[R]).
    const char *shortOptional = "";
    // A lone "-" is an option (su -, sg -), not the command.
    bool loneDash = false;
};

constexpr Takes N = Takes::nothing;
constexpr Takes V = Takes::value;
constexpr Takes O = Takes::optional;
constexpr Takes C = Takes::command;

// setarch's options, the same under each architecture's own name.
#define SETARCH_OPTIONS "BFILRSTXZ3vhV", "", "", \
        { { "32bit", N }, { "fdpic-funcptrs", N }, { "short-inode", N }, { "addr-compat-layout", N }, \
            { "addr-no-randomize", N }, { "whole-seconds", N }, { "sticky-timeouts", N }, { "read-implies-exec", N }, \
            { "mmap-page-zero", N }, { "3gb", N }, { "4gb", N }, { "uname-2.6", N }, { "verbose", N }, { "list", N }, \
            { "help", N }, { "version", N } }

const Grammar wrappers[] = {
    { "env", "i0v", "uC", "S",
        { { "ignore-environment", N }, { "null", N }, { "unset", V }, { "chdir", V }, { "split-string", C },
            { "block-signal", O }, { "default-signal", O }, { "ignore-signal", O },
            { "list-signal-handling", N }, { "debug", N }, { "help", N }, { "version", N } },
        0, true },
    { "exec", "cl", "a", "", {} },
    { "sudo", "AbEeHiKklnPSsVvB", "CDghpRrTtUu", "",
        { { "askpass", N }, { "background", N }, { "bell", N }, { "close-from", V }, { "chdir", V },
            { "preserve-env", O }, { "edit", N }, { "group", V }, { "set-home", N }, { "help", N },
            { "host", V }, { "login", N }, { "remove-timestamp", N }, { "reset-timestamp", N }, { "list", N },
            { "non-interactive", N }, { "preserve-groups", N }, { "prompt", V }, { "chroot", V },
            { "role", V }, { "stdin", N }, { "shell", N }, { "type", V }, { "command-timeout", V },
            { "other-user", V }, { "user", V }, { "version", N }, { "validate", N } },
        0, true },
    { "doas", "nsL", "uC", "", {} },
    { "command", "pvV", "", "", {} },
    { "builtin", "", "", "", {} },
    { "nohup", "", "", "", { { "help", N }, { "version", N } } },
    { "time", "pavq", "fo", "",
        { { "format", V }, { "output", V }, { "append", N }, { "verbose", N }, { "quiet", N },
            { "portability", N }, { "help", N }, { "version", N } } },
    { "nice", "", "n", "", { { "adjustment", V }, { "help", N }, { "version", N } }, 0, false, true },
    { "timeout", "v", "ks", "",
        { { "preserve-status", N }, { "foreground", N }, { "kill-after", V }, { "signal", V }, { "verbose", N },
            { "help", N }, { "version", N } },
        1 },
    { "stdbuf", "", "ioe", "", { { "input", V }, { "output", V }, { "error", V }, { "help", N }, { "version", N } } },
    { "setsid", "cfwhV", "", "", { { "ctty", N }, { "fork", N }, { "wait", N }, { "help", N }, { "version", N } } },
    { "ionice", "thV", "cnpPu", "",
        { { "class", V }, { "classdata", V }, { "pid", V }, { "pgid", V }, { "uid", V }, { "ignore", N },
            { "help", N }, { "version", N } } },
    { "taskset", "acphV", "", "",
        { { "all-tasks", N }, { "cpu-list", N }, { "pid", N }, { "help", N }, { "version", N } }, 1 },
    { "chrt", "bdfiorRamvphV", "TPD", "",
        { { "batch", N }, { "deadline", N }, { "fifo", N }, { "idle", N }, { "other", N }, { "rr", N },
            { "reset-on-fork", N }, { "sched-runtime", V }, { "sched-period", V }, { "sched-deadline", V },
            { "all-tasks", N }, { "max", N }, { "pid", N }, { "verbose", N }, { "help", N }, { "version", N } },
        1 },
    { "flock", "sxunoFhV", "wE", "c",
        { { "shared", N }, { "exclusive", N }, { "unlock", N }, { "nonblock", N }, { "timeout", V },
            { "conflict-exit-code", V }, { "close", N }, { "command", C }, { "no-fork", N }, { "verbose", N },
            { "help", N }, { "version", N } },
        1 },
    { "chroot", "", "", "", { { "userspec", V }, { "groups", V }, { "skip-chdir", N }, { "help", N }, { "version", N } },
        1 },
    // setarch ARCH, or under an architecture's own name with none.
    { "setarch", SETARCH_OPTIONS, 1 },
    { "linux32", SETARCH_OPTIONS },
    { "linux64", SETARCH_OPTIONS },
    { "i386", SETARCH_OPTIONS },
    { "x86_64", SETARCH_OPTIONS },
    { "ssh-agent", "cDdks", "aEOPt", "", {} },
    // sg [-] GROUP [-c] COMMAND
    { "sg", "", "", "c", {}, 1, false, false, false, 0, nullptr, -1, "", true },
    { "numactl", "abslHtuTdDV", "ipPCNmLoMISf", "",
        { { "all", N }, { "balancing", N }, { "interleave", V }, { "weighted-interleave", V }, { "preferred", V },
            { "preferred-many", V }, { "physcpubind", V }, { "cpunodebind", V }, { "membind", V },
            { "localalloc", N }, { "show", N }, { "hardware", N }, { "length", V }, { "offset", V },
            { "shmmode", V }, { "shmid", V }, { "shm", V }, { "file", V }, { "strict", N }, { "huge", N },
            { "touch", N }, { "dump", N }, { "dump-nodes", N }, { "version", N }, { "cpubind", V } } },
    { "unshare", "fhVrc", "RwSGl", "",
        { { "mount", O }, { "uts", O }, { "ipc", O }, { "net", O }, { "pid", O }, { "user", O }, { "cgroup", O },
            { "time", O }, { "fork", N }, { "map-user", V }, { "map-group", V }, { "map-root-user", N },
            { "map-current-user", N }, { "map-auto", N }, { "map-users", V }, { "map-groups", V },
            { "kill-child", O }, { "mount-proc", O }, { "mount-binfmt", O }, { "propagation", V },
            { "setgroups", V }, { "keep-caps", N }, { "root", V }, { "wd", V }, { "setuid", V }, { "setgid", V },
            { "monotonic", V }, { "boottime", V }, { "load-interp", V }, { "help", N }, { "version", N } },
        0, false, false, false, 0, nullptr, -1, "muinpUCT" },
    { "nsenter", "aFZhVe", "tSGWN", "",
        { { "all", N }, { "target", V }, { "mount", O }, { "uts", O }, { "ipc", O }, { "net", O }, { "pid", O },
            { "cgroup", O }, { "user", O }, { "time", O }, { "setuid", V }, { "setgid", V },
            { "preserve-credentials", N }, { "root", O }, { "wd", O }, { "wdns", V }, { "no-fork", N },
            { "follow-context", N }, { "env", N }, { "join-cgroup", N }, { "user-parent", N }, { "keep-caps", N },
            { "help", N }, { "version", N } },
        0, false, false, false, 0, nullptr, -1, "muinpCUTrw" },
    { "pkexec", "", "", "",
        { { "user", V }, { "disable-internal-agent", N }, { "keep-cwd", N }, { "help", N }, { "version", N } } },
    // su [-] [USER [ARGUMENT…]]: what follows the user is handed to the shell.
    { "su", "mplfPhV", "wgGs", "c",
        { { "preserve-environment", N }, { "whitelist-environment", V }, { "group", V }, { "supp-group", V },
            { "login", N }, { "command", C }, { "session-command", C }, { "fast", N }, { "shell", V }, { "pty", N },
            { "help", N }, { "version", N } },
        1, false, false, false, 0, nullptr, -1, "", true },
    // runuser -u USER COMMAND, or as su: the first word left is what it runs.
    { "runuser", "mplfPhV", "uwgGs", "c",
        { { "user", V }, { "preserve-environment", N }, { "whitelist-environment", V }, { "group", V },
            { "supp-group", V }, { "login", N }, { "command", C }, { "session-command", C }, { "fast", N },
            { "shell", V }, { "pty", N }, { "help", N }, { "version", N } },
        0, false, false, false, 0, nullptr, -1, "", true },
    { "systemd-run", "hrdtPqGS", "HMupE", "",
        { { "help", N }, { "version", N }, { "no-ask-password", N }, { "user", N }, { "system", N }, { "host", V },
            { "machine", V }, { "scope", N }, { "unit", V }, { "property", V }, { "description", V }, { "slice", V },
            { "slice-inherit", N }, { "no-block", N }, { "remain-after-exit", N }, { "wait", N },
            { "send-sighup", N }, { "service-type", V }, { "uid", V }, { "gid", V }, { "nice", V },
            { "working-directory", V }, { "same-dir", N }, { "setenv", V }, { "pty", N }, { "pipe", N },
            { "quiet", N }, { "collect", N }, { "shell", N }, { "path-property", V }, { "socket-property", V },
            { "on-active", V }, { "on-boot", V }, { "on-startup", V }, { "on-unit-active", V },
            { "on-unit-inactive", V }, { "on-calendar", V }, { "on-timezone-change", N }, { "on-clock-change", N },
            { "timer-property", V }, { "expand-environment", V }, { "json", V }, { "ignore-failure", N },
            { "background", V } } },
    // script [FILE]: only -c runs a command; a word after the file is taken as one, failing closed.
    { "script", "aefqhV", "IOBTmEo", "c",
        { { "log-in", V }, { "log-out", V }, { "log-io", V }, { "log-timing", V }, { "timing", O },
            { "logging-format", V }, { "append", N }, { "command", C }, { "return", N }, { "flush", N },
            { "force", N }, { "echo", V }, { "output-limit", V }, { "quiet", N }, { "help", N }, { "version", N } },
        1, false, false, false, 0, nullptr, -1, "t" },
    { "watch", "bcegptwxhv", "qn", "",
        { { "beep", N }, { "color", N }, { "no-color", N }, { "differences", O }, { "errexit", N },
            { "chgexit", N }, { "equexit", V }, { "interval", V }, { "precise", N }, { "no-title", N },
            { "no-wrap", N }, { "exec", N }, { "help", N }, { "version", N } },
        0, false, false, false, 0, nullptr, -1, "d" },
    { "prlimit", "hV", "po", "",
        { { "pid", V }, { "output", V }, { "noheadings", N }, { "raw", N }, { "verbose", N }, { "help", N },
            { "version", N }, { "core", O }, { "data", O }, { "nice", O }, { "fsize", O }, { "sigpending", O },
            { "memlock", O }, { "rss", O }, { "nofile", O }, { "msgqueue", O }, { "rtprio", O }, { "stack", O },
            { "cpu", O }, { "nproc", O }, { "as", O }, { "locks", O }, { "rttime", O } },
        0, false, false, false, 0, nullptr, -1, "cdefilmnqrstuvxy" },
    { "setpriv", "dhV", "", "",
        { { "dump", N }, { "nnp", N }, { "no-new-privs", N }, { "ambient-caps", V }, { "inh-caps", V },
            { "bounding-set", V }, { "ruid", V }, { "euid", V }, { "rgid", V }, { "egid", V }, { "reuid", V },
            { "regid", V }, { "clear-groups", N }, { "keep-groups", N }, { "init-groups", N }, { "groups", V },
            { "securebits", V }, { "pdeathsig", V }, { "selinux-label", V }, { "apparmor-profile", V },
            { "landlock-access", V }, { "landlock-rule", V }, { "reset-env", N }, { "help", N }, { "version", N } } },
    // busybox APPLET …: the applet is the command.
    { "busybox", "", "", "", { { "list", N }, { "list-full", N }, { "show", V }, { "install", N } } },
    { "toybox", "", "", "", { { "help", N }, { "version", N } } },
};

const Grammar writers[] = {
    { "sort", "bdfgiMhnRrVcCmsuz", "kStTo", "",
        { { "ignore-leading-blanks", N }, { "dictionary-order", N }, { "ignore-case", N },
            { "general-numeric-sort", N }, { "ignore-nonprinting", N }, { "month-sort", N },
            { "human-numeric-sort", N }, { "numeric-sort", N }, { "random-sort", N }, { "random-source", V },
            { "reverse", N }, { "sort", V }, { "version-sort", N }, { "batch-size", V }, { "check", O },
            { "compress-program", V }, { "debug", N }, { "files0-from", V }, { "key", V }, { "merge", N },
            { "output", V }, { "stable", N }, { "buffer-size", V }, { "field-separator", V },
            { "temporary-directory", V }, { "parallel", V }, { "unique", N }, { "zero-terminated", N },
            { "help", N }, { "version", N } },
        0, false, false, true, 'o', "output" },
    { "shuf", "erz", "ino", "",
        { { "echo", N }, { "input-range", V }, { "head-count", V }, { "output", V }, { "random-source", V },
            { "repeat", N }, { "zero-terminated", N }, { "help", N }, { "version", N } },
        0, false, false, true, 'o', "output" },
    { "iconv", "cls", "fto", "",
        { { "from-code", V }, { "to-code", V }, { "output", V }, { "list", N }, { "silent", N }, { "help", N },
            { "usage", N }, { "version", N } },
        0, false, false, true, 'o', "output" },
    { "uniq", "cdDiuz", "fsw", "",
        { { "count", N }, { "repeated", N }, { "all-repeated", O }, { "skip-fields", V }, { "skip-chars", V },
            { "unique", N }, { "ignore-case", N }, { "group", O }, { "check-chars", V }, { "zero-terminated", N },
            { "help", N }, { "version", N } },
        0, false, false, true, 0, nullptr, 1 },
};

// xargs's options, for where its command's name stands only: the readers that
// follow its input into the command's words keep their own reading of it.
const Grammar inputRunners[] = {
    { "xargs", "0prtxo", "adEILnPs", "",
        { { "null", N }, { "arg-file", V }, { "delimiter", V }, { "eof", O }, { "replace", O }, { "max-lines", O },
            { "max-args", V }, { "max-procs", V }, { "interactive", N }, { "process-slot-var", V },
            { "no-run-if-empty", N }, { "max-chars", V }, { "show-limits", N }, { "verbose", N }, { "exit", N },
            { "open-tty", N }, { "help", N }, { "version", N } },
        0, false, false, false, 0, nullptr, -1, "eil" },
};

// Programs that run a later word but whose options the review has no table for.
constexpr std::string_view untabled[] { "cgexec", "firejail", "strace", "ltrace", "catchsegv", "schedtool",
    "cpulimit", "faketime", "proxychains", "proxychains4", "torsocks", "unbuffer", "rlwrap", "nocache", "eatmydata",
    "fakeroot", "trickle", "xargs", "newgrp", "chpst", "s6-setuidgid", "setuidgid", "caffeinate", "dbus-run-session",
    "xvfb-run", "valgrind", "gdb", "perf", "tsp", "parallel", "uname26", "ld.so", "ld-linux.so.2",
    "ld-linux-x86-64.so.2" };

template <std::size_t Count> const Grammar *grammarOf(QByteArrayView name, const Grammar (&table)[Count])
{
    for (const Grammar &one : table) {
        if (name == one.program)
            return &one;
    }
    return nullptr;
}

bool holds(const char *set, char c)
{
    return c != 0 && std::string_view(set).find(c) != std::string_view::npos;
}

bool isName(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

Walk walk(const Grammar &grammar, const QList<QByteArray> &words, qsizetype from, bool stopAtCommand)
{
    Walk out;
    int operands = 0;
    bool optionsEnd = false;
    const auto noteValue = [&](char shortName, const char *longName, Takes takes, const QByteArray &value) {
        if (takes == Takes::command)
            out.commandLine = value;
        if ((shortName != 0 && shortName == grammar.outputShort)
            || (longName && grammar.outputLong && std::string_view(longName) == grammar.outputLong))
            out.output = value;
    };
    for (qsizetype at = from; at < words.size(); ++at) {
        const QByteArray &word = words[at];
        const bool option = !optionsEnd && word.size() > 1 && word.startsWith('-');
        if (!option) {
            if (!optionsEnd && word == "-" && (grammar.assignments || grammar.loneDash))
                continue;
            const qsizetype equals = word.indexOf('=');
            if (grammar.assignments && equals > 0
                && std::all_of(word.begin(), word.begin() + equals, [](char c) { return isName(c); }))
                continue;
            if (operands == grammar.outputOperand)
                out.output = word;
            out.operands.append(word);
            if (stopAtCommand && operands >= grammar.operands) {
                out.command = at;
                return out;
            }
            ++operands;
            continue;
        }
        if (word == "--") {
            optionsEnd = true;
            continue;
        }
        if (word.startsWith("--")) {
            const qsizetype equals = word.indexOf('=');
            const QByteArrayView name = QByteArrayView(word).sliced(2, (equals < 0 ? word.size() : equals) - 2);
            const Long *found = nullptr;
            bool several = false;
            for (const Long &one : grammar.longs) {
                const std::string_view full(one.name);
                if (full == std::string_view(name.data(), std::size_t(name.size()))) {
                    found = &one;
                    several = false;
                    break;
                }
                if (full.substr(0, std::size_t(name.size())) == std::string_view(name.data(), std::size_t(name.size()))) {
                    several = several || found;
                    found = &one;
                }
            }
            if (!found || several || name.isEmpty()) {
                out.untold = true;
                return out;
            }
            if (found->takes == Takes::nothing)
                continue;
            if (equals >= 0) {
                noteValue(0, found->name, found->takes, word.sliced(equals + 1));
                continue;
            }
            if (found->takes == Takes::optional)
                continue;
            if (at + 1 >= words.size()) {
                out.untold = true;
                return out;
            }
            noteValue(0, found->name, found->takes, words[++at]);
            continue;
        }
        // A cluster of short options, the first that takes a value ending it.
        if (grammar.numeric && std::all_of(word.begin() + 1, word.end(), [](char c) { return c >= '0' && c <= '9'; }))
            continue;
        for (qsizetype k = 1; k < word.size(); ++k) {
            const char c = word[k];
            if (holds(grammar.shortAlone, c))
                continue;
            // -m[FILE]: the rest of the word, if any, is its value.
            if (holds(grammar.shortOptional, c))
                break;
            const bool command = holds(grammar.shortCommand, c);
            if (!command && !holds(grammar.shortValue, c)) {
                out.untold = true;
                return out;
            }
            QByteArray value = word.sliced(k + 1);
            if (value.isEmpty()) {
                if (at + 1 >= words.size()) {
                    out.untold = true;
                    return out;
                }
                value = words[++at];
            }
            noteValue(c, nullptr, command ? Takes::command : Takes::value, value);
            break;
        }
        if (out.commandLine && stopAtCommand)
            return out;
    }
    return out;
}

} // namespace

bool isWrapper(QByteArrayView name)
{
    return grammarOf(name, wrappers)
        || std::any_of(std::begin(untabled), std::end(untabled),
            [&](std::string_view one) { return one == std::string_view(name.data(), std::size_t(name.size())); });
}

bool knowsWrapper(QByteArrayView name)
{
    return grammarOf(name, wrappers) != nullptr;
}

bool readsWhereCommandStands(QByteArrayView name)
{
    return name == "find" || grammarOf(name, wrappers) || grammarOf(name, inputRunners);
}

Walk wrapper(QByteArrayView name, const QList<QByteArray> &words, qsizetype from)
{
    const Grammar *grammar = grammarOf(name, wrappers);
    if (!grammar) {
        Walk untold;
        untold.untold = true;
        return untold;
    }
    return walk(*grammar, words, from, true);
}

std::optional<bool> isWrappersOwn(const QList<QByteArray> &words)
{
    if (words.size() < 2)
        return std::nullopt;
    const QByteArrayView name = QByteArrayView(words.front()).sliced(words.front().lastIndexOf('/') + 1);
    // find's words are its own up to the one after -exec, -execdir, -ok or -okdir.
    if (name == "find") {
        const QByteArray &before = words[words.size() - 2];
        return !(words.size() > 2 && (before == "-exec" || before == "-execdir" || before == "-ok" || before == "-okdir"));
    }
    const Grammar *grammar = grammarOf(name, wrappers);
    if (!grammar)
        grammar = grammarOf(name, inputRunners);
    if (!grammar)
        return std::nullopt;
    const Walk walked = walk(*grammar, words, 1, true);
    if (!walked.untold)
        return walked.command != words.size() - 1;
    // An option whose value is the next word, not read yet.
    QList<QByteArray> more = words;
    more.append("x");
    const Walk ahead = walk(*grammar, more, 1, true);
    if (!ahead.untold && ahead.command != words.size() - 1)
        return true;
    return std::nullopt;
}

bool isOptionWriter(QByteArrayView name)
{
    return grammarOf(name, writers) != nullptr;
}

Walk writer(QByteArrayView name, const QList<QByteArray> &words, qsizetype from)
{
    const Grammar *grammar = grammarOf(name, writers);
    if (!grammar) {
        Walk untold;
        untold.untold = true;
        return untold;
    }
    return walk(*grammar, words, from, false);
}

} // namespace OptionGrammar
