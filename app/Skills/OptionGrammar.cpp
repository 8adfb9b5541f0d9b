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
};

constexpr Takes N = Takes::nothing;
constexpr Takes V = Takes::value;
constexpr Takes O = Takes::optional;
constexpr Takes C = Takes::command;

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

// Programs that run a later word but whose options the review has no table for.
constexpr std::string_view untabled[] { "unshare", "nsenter", "numactl", "cgexec", "firejail", "strace", "ltrace",
    "watch", "systemd-run", "catchsegv", "schedtool", "cpulimit", "prlimit", "setpriv", "faketime", "proxychains",
    "proxychains4", "torsocks", "script", "unbuffer", "rlwrap", "nocache", "eatmydata", "fakeroot", "trickle",
    "runuser", "su", "xargs", "busybox", "pkexec", "sg", "newgrp", "chpst", "s6-setuidgid", "setuidgid",
    "caffeinate", "ssh-agent", "dbus-run-session", "xvfb-run", "valgrind", "gdb", "perf", "tsp", "parallel" };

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
            if (!optionsEnd && word == "-" && grammar.assignments)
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
