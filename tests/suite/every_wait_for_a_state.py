#!/usr/bin/env python3
"""Fails, naming file:line, on every wait by the clock in the test sources.

A test that waits a number of milliseconds, or a number of turns of the event
loop, for something to happen (a window to appear, the X server to answer, a
child to write its file) passes on an idle machine and misses the state under
load. Waits are for a state with a deadline (Support/Capture/WaitUntil.h); a
claim that nothing happens is held for a named while by stillTrueAfter, which
runs the event loop and checks the claim throughout.

A wait that truly needs the clock says why in a comment on its statement or
on the line above, `// clock: <why no state exists>` (`# clock:` in Python,
shell and CMake): a pause that is itself the behaviour under test, or the
pause between two looks at a state inside a loop that has its own deadline.
Only a real comment counts: the text of a string is no reason. Outside a loop
that looks at a state, a reason excuses a bounded pause only (tests/, C++ and
Python): its length a literal, a constant of the file, a range-for's list of
literals (count times the largest) or min with one of those, at most
CLOCK_PAUSE_LIMIT_MS; a pause a loop that only counts repeats is refused. A
deadline's remaining time given to poll, select or epoll bounds the wait only
inside a loop that looks again at a state (its condition reads more than the
clock, or it leaves by a break or return of its own); no reason excuses one.

The rule fails closed: a list of bad spellings is never complete, so the
check names the allowed ways to wait (the suite's helpers, Qt's waits for a
state, a child's end) and flags everything else that can block on time or hand
time to another process: any name holding a time word (sleep, wait, acquire,
exec, select, poll, ...), any loop whose condition reads a clock, a macro that
pastes tokens, a helper whose condition is a constant however it is spelt,
any program not named by a literal on the list of tools the suite runs, in
C++, Python, shell and CMake alike; a script in a language it cannot read is
flagged whole.

A tool on the list is plain only while its words keep it plain: what each
tool does with its arguments decides (TOOL_CONTRACTS): an option that takes a
program or a script and runs it, a subcommand that does, an option that paces
the tool, spelt whole, by any prefix GNU getopt takes, or bundled; a setting
made by the environment (GIT_EDITOR, TAR_OPTIONS, ...) or by git's config in
any spelling counts as the option would. A `clock:` reason excuses its own
line only: a helper whose body pauses with one makes each of its calls a wait
needing its own; an allowed helper's name defined away from its home is
flagged.

The sources are read as their tools read them: C++ with its comments and
string literals taken apart and statements joined across lines, and once more
as the real preprocessor hands it to the compiler (compiler_reading.py), Python with
its own tokenizer, CMake and shell lines by their words, a shell script's
loops and functions by the syntax tree shfmt parses (a script it cannot parse
is a finding: none of its waits can be judged).

A shell loop looks at a state only when its condition, or a way out that
leaves this loop (a break deep enough, a return, an exit, none of them in a
subshell, a pipeline's part or a substitution), reached from a condition,
reads something the loop does not itself set: a file (a path that cannot
change, once normalised, counts for nothing: /, //, /./tmp, /proc/self, $0),
another process, a command outside the constant ones, a variable read from
one, the status ($?) of a command that does. A function is read at each
definition in force where the loop runs. A `clock:` pause in a helper's loop
that looks at nothing is a pause, and each call of the helper needs a reason.

In C++ the answer of waitUntil or stillTrueAfter must decide something (an
assertion, a branch with a body, a return, a variable read later): one cast to
void, left bare, kept unread or made the condition of an empty branch is a
pause as long as its deadline. A condition reading nothing that can change
(literals, local scalars never written, a temporary made in it, a size that is
never negative, an `|| true`) is a constant however it is spelt, and a loop
that only counts (an empty body in C++, `pass` or its own counter in Python)
is a pause as long as the count takes. So is a library's wait under a
time-out (Qt's waitFor…, tryAcquire or tryLock with a time, try_lock_for) whose
answer decides nothing: read as waitUntil's, and besides a branch whose arms are
the same, a choice between the same values, an assertion that holds either
way, an answer only printed; one that paces a loop looking at a state is a
pause between looks. The self-test runs these rows for real,
with the state there and not, and checks the checker against each run.

A child process gets its argument vector. The allowed ways to start one are
named (QProcess with a program and a list, subprocess with a list and no
shell, a script's own commands, exec* of a literal program that is not a
shell); every other way (system, popen, wordexp, startCommand, spawn*, exec*
of a program in a variable, shell= anything but False, a shell given -c with a
script that is not a literal, eval of a line made at run time) is flagged in
tests/, bench/ and app/ alike, in C++, Python, shell and CMake, and no
`clock:` reason excuses it. bench/ may loop on the clock to time work; every
other wait there needs its reason as in the tests.

Usage: every_wait_for_a_state.py SOURCE_DIR [--cache DIR]   check the tree (the preprocessor's
                                                            readings kept in DIR)
       every_wait_for_a_state.py --self-test               check the checker
"""

import bisect
import io
import json
import os
import pathlib
import re
import shlex
import signal
import subprocess
import sys
import tokenize

REASON = re.compile(r"^(//+|/\*+|#+)\s*clock:\s*\S.{3,}")


def hash_reason(lines, numbers):
    """A `# clock:` reason on any of these lines (counted from 1)."""
    return any("#" in lines[n - 1] and REASON.match(lines[n - 1][lines[n - 1].find("#"):].strip())
               for n in numbers if 1 <= n <= len(lines))


def python_tree(text):
    """The file's syntax tree, or None where Python itself would not read it."""
    import ast

    try:
        return ast.parse(text)
    except SyntaxError:
        return None

# ---------------------------------------------------------------- C++

CLOCK_WORDS = r"(?:\b(?:nsecs|msecs|secs)?[Ee]lapsed\s*\(|\bsecondsNow\s*\(|\bcurrentMSecsSinceEpoch\b|\bcurrentDateTime\b|\bsteady_clock\b|\bsystem_clock\b|\bhigh_resolution_clock\b|\bQDeadlineTimer::current\b|\bhasExpired\s*\(|\bremainingTime\w*\s*\(|\bnow\s*\(|\bclock_gettime\b|\bcurrentTime\b|\bQTime\b|\bQDateTime\b|\bgettimeofday\b|\bclock\s*\(|\btime\s*\(|\btimes\s*\(|\btimespec_get\b|\bm?secsTo\s*\()"

CPP_WAITS = [
    # Named anywhere in code, called or not: a pointer or a macro to one is one.
    (re.compile(r"\bqWait\b(?!For)"), "QTest::qWait"),
    (re.compile(r"\bqSleep\b"), "QTest::qSleep"),
    (re.compile(r"\bsleep_for\b"), "sleep_for"),
    (re.compile(r"\bsleep_until\b"), "sleep_until"),
    (re.compile(r"\b(g_)?usleep\b"), "usleep"),
    (re.compile(r"\b(?:clock_)?nanosleep\b"), "nanosleep"),
    (re.compile(r"\b[mu]?sleep\s*\("), "sleep"),
    (re.compile(r"(?:&|=)\s*(?:\w+::)*[mu]?sleep\b"), "sleep"),
    # A count of turns stands for time as much as milliseconds do; a bare call
    # (posted events delivered, nothing waited for) is not counted.
    (re.compile(r"\bspinEventLoop\s*\(\s*[^)\s]"), "spinEventLoop with a count"),
    # processEvents(flags, ms) waits up to ms, and not at all when idle.
    (re.compile(r"\bprocessEvents\s*\([^();]*,"), "processEvents with a time"),
    # A condition that is a constant, or the clock, waits for no state.
    (re.compile(r"\b(?:waitUntil|qWaitFor|stillTrueAfter\s*\([^,;()]*,)\s*\(?\s*\[[^\]]*\]\s*(?:\([^)]*\)\s*)?(?:(?:noexcept|mutable|constexpr)\s*)*(?:->\s*bool\s*)?\{\s*return\s+(?:true|false)\s*;\s*\}"),
        "waitUntil on a constant"),
    (re.compile(r"\b(?:waitUntil|qWaitFor|QTRY_\w+)\s*\((?P<args>(?:[^()]|\((?:[^()]|\((?:[^()]|\([^()]*\))*\))*\))*)\)"), "waitUntil on the clock"),
    # A timer standing for "it is up by now", or quitting an event loop.
    (re.compile(r"\bsingleShot\s*\(\s*(?!0\s*[,)])(?!std::chrono::\w+\s*\(\s*0\s*\))[^,;]"), "QTimer::singleShot with a delay"),
    (re.compile(r"\bstartTimer\s*\(\s*(?!0\s*[,)])(?!std::chrono::\w+\s*\(\s*0\s*\))[^,;)]"), "startTimer with a delay"),
    # select and poll wait for a descriptor, a state, up to their time-out;
    # with nothing to watch they are a sleep.
    (re.compile(r"\bselect\s*\(\s*0\s*,(?:[^();]|\([^()]*\))*,\s*&"), "select with a time-out"),
    (re.compile(r"\bppoll\s*\((?:\s*(?:nullptr|NULL|0)\s*,[^,;]*|[^,;]*,\s*0\s*),\s*(?!nullptr\b|NULL\b)[^,;\s]"),
        "ppoll with a time-out"),
    (re.compile(r"\bpoll\s*\((?:\s*(?:nullptr|NULL|0)\s*,[^,;]*|[^,;]*,\s*0\s*),\s*(?!0\s*\)|-1\s*\))[^)\s]"),
        "poll with a time-out"),
    (re.compile(r"(?:->|\.)\s*wait\s*\(\s*\d"), "a wait of milliseconds"),
    # A loop that runs until the clock says so, and for nothing else.
    (re.compile(r"\bwhile\s*\((?P<condition>[^;{]*" + CLOCK_WORDS + r"[^;{]*)\)"), "a loop on the clock"),
    (re.compile(r"\bfor\s*\([^;{)]*;(?P<condition>[^;{]*" + CLOCK_WORDS + r"[^;{]*);"), "a loop on the clock"),
    # A macro that pastes tokens can spell any call; it is not read further.
    (re.compile(r"^[ \t]*#[ \t]*define\b[^\n]*##", re.M), "a macro pasting tokens"),
]
SHELL_IN_STRING = re.compile(r"(^|[;&|(\s])(sleep\s+\S|read\s+(-\w+\s+)*-t\b|timeout\s+\S)")


# Fail closed: any name holding one of these words can block on time or hand
# time to another process, and counts as a wait unless it is one of the
# suite's own helpers below, which wait for a state under a deadline.
# Words that block on time wherever they stand in a name (qWait, sleep_for,
# tryAcquire, epoll_wait, QWaitCondition), and names that do as a whole.
TIME_WORDS = {"sleep", "usleep", "msleep", "nanosleep", "wait", "acquire", "qtry"}
TIME_NAMES = {"exec", "execle", "fexecve", "select", "pselect", "poll", "ppoll",
              "pause", "sigsuspend", "sigtimedwait", "sigwait", "sigwaitinfo", "alarm", "setitimer",
              "condition_variable", "condition_variable_any", "timerfd_settime", "wait_for", "wait_until",
              "g_spawn_sync", "g_spawn_async", "try_lock_for", "try_lock_until", "tryLock", "tryLockForRead",
              "tryLockForWrite", "try_acquire_for", "try_acquire_until", "SO_RCVTIMEO", "SO_SNDTIMEO"}
ALLOWED_HELPERS = {
    # Support/Capture/WaitUntil.h: a state under a deadline, a claim held, posted events delivered.
    "waitUntil", "stillTrueAfter", "deliverPostedEvents",
    # Support: the X server answering; the speech listeners caught up with what was said.
    "waitForXServer", "heardUpToNow", "catchUp",
    # Support helpers that wait for a named state under a deadline of their own.
    "waitUntilReserved", "waitUntilReady", "waitForEnd", "waitForClosed", "waitForAccepted", "waitForRecording",
    "stopAndWait", "anyAnnouncerWaiting", "waitForCount", "waitUntilWaiting",
    # The thread pool's, and the background jobs', every job done under a deadline.
    "waitForDone",
    # The application's own names that hold a time word but wait for nothing: a lease taken or refused at once.
    "acquireCommitLease",
    # Qt's own waits for a state under a deadline; the condition is read below as
    # waitUntil's is (not a constant, not the clock), and a process waited for
    # is one whose program was read where it started.
    "qWaitFor", "qWaitForWindowExposed", "qWaitForWindowActive", "qWaitForWindowFocused",
    # Support/Capture/WindowWaits.h: a window exposed or active, through waitUntil.
    "waitUntilExposed", "waitUntilActive",
    "QTRY_VERIFY", "QTRY_VERIFY_WITH_TIMEOUT", "QTRY_COMPARE", "QTRY_COMPARE_WITH_TIMEOUT",
    "QTRY_VERIFY2", "QTRY_VERIFY2_WITH_TIMEOUT",
    "waitForFinished", "waitForStarted", "waitForReadyRead", "waitForBytesWritten",
    # The X server's reply to a request, or its error: what was asked, not the clock.
    "xcb_wait_for_reply",
}
# Programs the suite really runs. A program not named here, or not named by a
# literal, counts as a wait: it may be `sleep` under another name.
ALLOWED_TOOLS = {
    "Xvfb", "openbox", "xdotool", "xprop", "xwininfo", "xauth", "dbus-daemon", "dbus-launch", "dbus-send",
    "gdbus", "pulseaudio", "pactl", "parec", "paplay", "flite", "ffmpeg", "ffprobe", "git", "gh", "bsdtar", "tar",
    "unzip", "zip", "zipinfo", "gzip", "xz", "bzip2", "zstd", "chromium", "chromium-browser", "node", "npm",
    "python3", "python", "perl", "ruby", "dd", "df", "mount", "umount", "truncate", "chmod", "cat", "echo",
    "true", "false", "ls", "cp", "mv", "rm", "mkdir", "touch", "ln", "printf", "grep", "sed", "head", "tail",
    "wc", "sort", "uniq", "cmp", "diff", "stat", "id", "ps", "kill", "pgrep", "file", "sha256sum", "md5sum",
    "cmark-gfm", "pandoc", "xmllint", "tandrel", "orca", "at-spi-bus-launcher", "at-spi2-registryd", "fusermount",
    "mkfs.ext4", "mke2fs", "fallocate", "which", "uname", "xset", "xrandr", "xclip", "xsel", "wmctrl", "import",
    "convert", "compare", "gst-launch-1.0", "pdftotext", "pdfinfo", "lsof", "fuser", "sox", "xrdb", "xmessage",
    "zenity", "xterm", "xsm", "xfconfd", "xcompmgr", "trayer", "xfce4-panel", "Tandrel", "bindfs", "cmake",
    "lintian", "cpack", "chown", "chattr", "setfacl", "readelf", "zcat", "dpkg-deb", "mktemp", "dirname", "basename", "tr", "cut", "awk",
    "soxi", "du", "pocketsphinx_continuous",
    "list.sh", "find", "bash", "sh", "seq", "paste", "date", "nproc", "xdpyinfo", "pkg-config", "clang++", "g++", "c++", "pwd", "xxd", "od", "base64", "sha1sum", "realpath", "readlink", "tee", "rmdir", "install",
}
# The test binary run again as a helper of its own, and the application under test.
OWN_PROGRAMS = r"QCoreApplication\s*::\s*applicationFilePath\s*\(\s*\)|TANDREL_BINARY_DIR|tandrelProgram\s*\(\s*\)"
INLINE_FLAGS = {"-c", "-e", "-E", "--eval", "--command", "-x", "-r", "-p", "-n", "-pe", "-ne"}
INTERPRETERS = {"python3", "python", "perl", "node", "ruby", "sh", "bash", "dash", "zsh", "ksh", "ash"}
SHELLS = {"sh", "bash", "dash", "zsh", "ksh", "ash", "mksh", "busybox", "fish", "csh", "tcsh"}


def name_words(name):
    """The words a name is made of: camelCase, snake_case and digits apart."""
    words = []
    for chunk in re.split(r"[_\d]+", name):
        words += [w.lower() for w in re.findall(r"[A-Z]+(?![a-z])|[A-Z]?[a-z]+", chunk)]
    return words


# The C library's and the kernel's clock-driven timers, whatever they are called next:
# timer_create, timer_settime, timerfd_create, getitimer, ualarm.
CLOCK_TIMER_NAME = re.compile(r"(?:timerfd|timer)_\w+|\w*itimer|\w*alarm")


def glued_time_word(word):
    """A word that ends in a time word or starts with "timed" (epoll_pwait, sem_timedwait, mq_timedreceive):
    C names glue their words, and such a word blocks on time as the bare one does."""
    return any(word.endswith(time_word) for time_word in TIME_WORDS) or (word.startswith("timed") and len(word) > 5)


def a_time_name(name):
    if name in ALLOWED_HELPERS:
        return False
    if name in TIME_NAMES or name.lower() in TIME_WORDS or CLOCK_TIMER_NAME.fullmatch(name):
        return True
    return any(word in TIME_WORDS or glued_time_word(word) for word in name_words(name))


# ---------------------------------------------------------------- what a tool does with its words

# A tool on the list is plain only while its words keep it plain. What each
# one does with its arguments decides: an option that takes a program, a
# command line or a script file and runs it (or reads it as more of its own
# words), a subcommand that runs one, and an option that paces the tool by the
# clock. A long option counts by every prefix GNU getopt (and the X toolkit,
# and npm) would take for it; short options count bundled or alone, up to the
# first that takes a value. An option that runs what it is given is read as a
# command line when that is a literal (and plain, it is allowed); a script
# file or a value the check cannot see is flagged.
class Contract:
    def __init__(self, runs=(), paces=(), scripts=(), short_runs="", short_paces="", short_values="",
                 short_scripts="", subcommands=(), abbreviates=True, single_dash_long=False, plain=()):
        self.runs = set(runs)              # long options whose value is a command it runs
        self.paces = set(paces)            # long options that make it take its time
        self.scripts = set(scripts)        # long options whose value is a file of commands it reads
        self.short_runs = short_runs       # short options that run their value
        self.short_paces = short_paces     # short options that pace
        self.short_values = short_values   # short options that take a value (bundling stops there)
        self.short_scripts = short_scripts # short options that read a file of commands
        self.subcommands = set(subcommands)  # words (anywhere) that run a program or wait
        self.abbreviates = abbreviates     # long options taken by any unique prefix
        self.single_dash_long = single_dash_long  # -name is a long option (ffmpeg, X toolkit, gcc)
        self.plain = set(plain)            # plain long options that are prefixes of one above: exact wins


TOOL_CONTRACTS = {
    "tar": Contract(runs={"checkpoint-action", "use-compress-program", "to-command", "info-script",
                          "new-volume-script", "rsh-command", "rmt-command"},
                    short_runs="IF", short_values="fCTXbgHKLNV", plain={"checkpoint"}),
    "bsdtar": Contract(runs={"use-compress-program", "checkpoint-action", "to-command", "rsh-command"},
                       short_runs="IF", short_values="fCTXbsWNL", plain={"checkpoint"}),
    "sort": Contract(runs={"compress-program"}, scripts={"files0-from"}, short_values="kotST"),
    "install": Contract(runs={"strip-program"}, short_values="gmotSZ"),
    "sed": Contract(scripts={"file"}, short_scripts="f", short_values="elf"),
    "awk": Contract(scripts={"file", "exec", "include", "load"}, short_scripts="fEil", short_values="vF"),
    "gawk": Contract(scripts={"file", "exec", "include", "load"}, short_scripts="fEil", short_values="vF"),
    "mawk": Contract(scripts={"file"}, short_scripts="f", short_values="vFW"),
    "nawk": Contract(scripts={"file"}, short_scripts="f", short_values="vF"),
    "lsof": Contract(short_paces="r", short_values="cdgikopsuADFSTEs"),
    "git": Contract(runs={"exec-path", "config-env"}, short_values="Cc"),
    "g++": Contract(runs={"wrapper", "specs", "fplugin", "B", "fuse-ld", "no-integrated-cpp"},
                    single_dash_long=True, abbreviates=False),
    "npm": Contract(runs={"script-shell", "node-options", "shell", "call"},
                    subcommands={"run", "run-script", "rum", "urn", "test", "tst", "t", "start", "stop", "restart",
                                 "exec", "x", "explore", "init", "create", "innit", "edit", "help-search"}),
    "xdotool": Contract(paces={"delay", "repeat-delay"}, plain={"sync"},
                        subcommands={"exec", "sleep", "behave", "behave_screen_edge"}),
    "ffmpeg": Contract(paces={"re", "readrate", "readrate_initial_burst", "readrate_catchup"},
                       scripts={"filter_script", "filter_complex_script"}, single_dash_long=True, abbreviates=False),
    "chromium": Contract(runs={"renderer-cmd-prefix", "utility-cmd-prefix", "gpu-launcher", "browser-subprocess-path",
                               "ppapi-plugin-launcher", "plugin-launcher", "zygote-cmd-prefix"},
                         paces={"timeout", "virtual-time-budget", "wait-for-debugger", "wait-for-debugger-children",
                                "renderer-startup-dialog", "gpu-startup-dialog", "utility-startup-dialog",
                                "repl", "run-web-tests"},
                         abbreviates=False, single_dash_long=True),
    "find": Contract(subcommands={"-exec", "-execdir", "-ok", "-okdir"}, abbreviates=False),
    "pandoc": Contract(runs={"filter", "lua-filter", "pdf-engine"}, short_runs="FL"),
    "openbox": Contract(runs={"startup"}),
    "import": Contract(paces={"pause", "delay", "snaps"}, single_dash_long=True),
    "xmessage": Contract(paces={"timeout"}, single_dash_long=True),
    "cmake": Contract(scripts={"P"}, single_dash_long=True, abbreviates=False),
    "python3": Contract(short_scripts="m", short_values="cWXQ", abbreviates=False),
}
for _same, _as in (("clang++", "g++"), ("c++", "g++"), ("gcc", "g++"), ("cc", "g++"), ("clang", "g++"),
                   ("chromium-browser", "chromium"), ("ffprobe", "ffmpeg"), ("ffplay", "ffmpeg"),
                   ("python", "python3")):
    TOOL_CONTRACTS[_same] = TOOL_CONTRACTS[_as]
# Modules python3 -m may run: the standard library's that neither wait nor run a program.
PLAIN_PYTHON_MODULES = {"json.tool", "zipfile", "tarfile", "py_compile", "compileall", "base64", "tokenize"}


def option_named(word, names, contract):
    """The option a word spells, among names, by the tool's own rules: exact,
    with `=value`, or any prefix the tool takes for the whole name."""
    if word.startswith("--"):
        body = word[2:]
    elif contract.single_dash_long and word.startswith("-") and len(word) >= 2:
        body = word[1:]
    else:
        return None
    name = body.split("=", 1)[0]
    if not name or name in contract.plain:
        return None
    if name in names:
        return name  # an exact name wins over any it is a prefix of
    for full in sorted(names):
        if contract.abbreviates and full.startswith(name):
            return full
        # gcc's -Bdir, -specs=file and the like: the value glued on.
        if contract.single_dash_long and len(full) == 1 and name.startswith(full):
            return full
    return None


def short_letters(word, contract):
    """The short options a bundled word sets, up to the first that takes a value."""
    if not word.startswith("-") or word.startswith("--") or len(word) < 2:
        return ""
    if contract.single_dash_long and len(word) > 2:
        return ""
    letters = ""
    for letter in word[1:]:
        if not letter.isalpha():
            break
        letters += letter
        if letter in contract.short_values or letter in contract.short_runs or letter in contract.short_scripts:
            break
    return letters


def tool_words_run_or_pace(program, words):
    """A tool whose words make it run a program the check has not read, read a
    script it has not read, or take its time: the reason, or None."""
    contract = TOOL_CONTRACTS.get(program)
    if contract is None:
        return None
    rest = words[1:]
    # tar's first word may be its bundle without a dash (tar cIf prog out.tar).
    if program in ("tar", "bsdtar") and rest and re.fullmatch(r"[A-Za-z]+", rest[0]):
        rest = ["-" + rest[0]] + rest[1:]
    for index, word in enumerate(rest):
        value = word.split("=", 1)[1] if "=" in word else (rest[index + 1] if index + 1 < len(rest) else None)
        if word in contract.subcommands:
            return f"{program} {word}"
        ran = option_named(word, contract.runs, contract)
        if ran:
            if program == "git" and ran == "config-env":
                key = (value or "").split("=", 1)[0]
                if re.fullmatch(GIT_PLAIN_KEYS, key.lower()):
                    continue
            return f"{program} --{ran} runs a program"
        if option_named(word, contract.paces, contract):
            if program == "xdotool":
                continue  # paced by steps: read below
            return f"{program} {word.split('=', 1)[0]} paces itself"
        script = option_named(word, contract.scripts, contract)
        if script:
            if program == "cmake" and script == "P" and value and re.fullmatch(r"(?!/)[\w./+-]+\.cmake", value):
                continue  # a script of the tree by its own path, read where it lies
            return f"{program} {word.split('=', 1)[0]} reads a script the check does not read"
        letters = short_letters(word, contract)
        if any(letter in contract.short_runs for letter in letters):
            return f"{program} -{letters[-1]} runs a program"
        if any(letter in contract.short_paces for letter in letters):
            return f"{program} -{letters} paces itself"
        if any(letter in contract.short_scripts for letter in letters):
            if program in ("python3", "python") and letters.endswith("m"):
                module = word[len(letters) + 1:] or value
                if module in PLAIN_PYTHON_MODULES:
                    continue
            return f"{program} -{letters[-1]} reads a script the check does not read"
        if program in ("lsof",) and word.startswith("+") and "r" in word:
            return "lsof +r repeats"
        if program in ("g++", "clang++", "c++", "gcc", "cc", "clang") and word.startswith("@"):
            return f"{program} reads its words from a file"
    if program == "xdotool":
        return xdotool_paces(rest)
    if program == "npm":
        return npm_runs_scripts(rest)
    if program == "git":
        return git_runs_a_command(rest)
    return None


# git's subcommands and what of theirs runs a command: (short options, long options, words
# after which the rest of the line is the command). Each command is judged as if written directly.
GIT_COMMAND_RUNNERS = {
    "rebase": ("x", {"exec"}, ()), "bisect": ("", set(), ("run",)), "submodule": ("", set(), ("foreach",)),
    "difftool": ("x", {"extcmd"}, ()), "grep": ("O", {"open-files-in-pager"}, ()), "clone": ("u", {"upload-pack"}, ()),
    "fetch": ("", {"upload-pack"}, ()), "pull": ("", {"upload-pack"}, ()), "ls-remote": ("", {"upload-pack"}, ()),
    "push": ("", {"receive-pack", "exec"}, ()), "archive": ("", {"exec"}, ()), "daemon": ("", {"access-hook"}, ()),
    "send-pack": ("", {"receive-pack", "exec"}, ()), "fetch-pack": ("", {"upload-pack", "exec"}, ()),
}
# Subcommands that always run a program of their own choosing (filters, a tool, a browser, a mailer).
GIT_RUNNING_SUBCOMMANDS = {"filter-branch", "mergetool", "instaweb", "send-email", "web--browse", "help"}
# git's own options before its subcommand that take the next word as their value.
GIT_VALUED_OPTIONS = {"-C", "-c", "--git-dir", "--work-tree", "--namespace", "--config-env", "--super-prefix",
                      "--exec-path", "--list-cmds", "--attr-source"}


def git_runs_a_command(rest):
    """What a git command line runs that is not plain: the command given to rebase -x, bisect
    run, submodule foreach and the like, judged as if written directly; or None."""
    if "git's commands" in ROUTE_RULES_OFF:
        return None
    index = 0
    while index < len(rest) and rest[index].startswith("-"):
        index += 2 if rest[index] in GIT_VALUED_OPTIONS else 1
    if index >= len(rest):
        return None
    subcommand, words = rest[index], rest[index + 1:]
    if subcommand in GIT_RUNNING_SUBCOMMANDS and not (subcommand == "help" and not any(
            w in ("-w", "--web", "-m", "--man", "-i", "--info") for w in words)):
        return f"git {subcommand} runs a program of its own choosing"
    if subcommand not in GIT_COMMAND_RUNNERS:
        return None
    shorts, longs, heads = GIT_COMMAND_RUNNERS[subcommand]
    commands = []
    for position, word in enumerate(words):
        following = words[position + 1] if position + 1 < len(words) else ""
        if word in heads:
            commands.append(" ".join(shlex.quote(w) for w in words[position + 1:]))
            break
        if word == "--":
            break
        if word.startswith("--"):
            name = word[2:].split("=", 1)[0]
            if name and any(full.startswith(name) for full in longs):
                commands.append(word.split("=", 1)[1] if "=" in word else following)
        elif word.startswith("-") and len(word) > 1:
            for at, letter in enumerate(word[1:]):
                if letter in shorts:
                    commands.append(word[at + 2:] or following)
                    break
    for command in commands:
        judged = [name for _, name in findings_in("#!/bin/bash\n" + command + "\n", "x.sh")]
        if judged or not command.strip():
            return f"git {subcommand} runs `{command}`" + (f", which is {judged[0]}" if judged else "")
    return None


XDOTOOL_COMMANDS = {"getactivewindow", "getwindowfocus", "getwindowname", "getwindowpid", "getwindowgeometry",
                    "getwindowclassname", "getdisplaygeometry", "search", "selectwindow", "key", "keydown", "keyup",
                    "type", "mousemove", "mousemove_relative", "click", "mousedown", "mouseup", "getmouselocation",
                    "windowactivate", "windowfocus", "windowmap", "windowunmap", "windowminimize", "windowraise",
                    "windowmove", "windowsize", "windowclose", "windowkill", "windowquit", "windowstate",
                    "windowreparent", "set_window", "set_desktop", "get_desktop", "set_num_desktops",
                    "get_num_desktops", "set_desktop_for_window", "get_desktop_for_window", "get_desktop_viewport",
                    "set_desktop_viewport", "getwindowname", "version", "help", "exec", "sleep", "behave",
                    "behave_screen_edge"}
# At most this much pacing, every step counted, for keys typed at a person's pace.
XDOTOOL_PACE_MS = 2000


def xdotool_paces(rest):
    """xdotool reads a file of commands when its first word is none of its own,
    and types or presses paced by its delay: the whole pace, delay times steps,
    must be small and spelt in literals."""
    if "-" in rest:
        return "xdotool reads its commands from its input"
    words = [w for w in rest if not w.startswith("-") and w.strip()]
    if not words:
        return None  # its words are named elsewhere, and read there
    if words[0] not in XDOTOOL_COMMANDS:
        return "xdotool reads a script the check does not read"
    contract = TOOL_CONTRACTS["xdotool"]
    # Each command's pace: its delay (or its default) for every key or character, times its repeats.
    segments, current = [], None
    for word in rest:
        if word in XDOTOOL_COMMANDS:
            current = [word]
            segments.append(current)
        elif current is not None:
            current.append(word)
    total = 0
    for command, *words in segments:
        delay = 12 if command in ("type", "key", "keydown", "keyup") else 0
        repeat, texts, index = 1, [], 0
        while index < len(words):
            word = words[index]
            value = word.split("=", 1)[1] if "=" in word else (words[index + 1] if index + 1 < len(words) else "")
            named = option_named(word, {"delay", "repeat-delay", "repeat", "window", "terminator", "file"}, contract)
            if named in ("delay", "repeat-delay"):
                if not re.fullmatch(r"\d{1,6}", value):
                    return "xdotool paced by a delay the check cannot read"
                delay += int(value) if named == "repeat-delay" else int(value) - (12 if delay == 12 else 0)
            elif named == "repeat":
                if not re.fullmatch(r"\d{1,4}", value):
                    return "xdotool repeated a number of times the check cannot read"
                repeat = int(value)
            elif named == "file":
                return "xdotool types a file"
            elif not word.startswith("-"):
                texts.append(word)
                index += 1
                continue
            index += 1 if "=" in word or named is None else 2
        steps = sum(len(t) for t in texts) if command == "type" else max(len(texts), 1)
        total += delay * steps * repeat
    return "xdotool paces itself" if total > XDOTOOL_PACE_MS else None


def npm_runs_scripts(rest):
    """npm runs a package's scripts when it installs, packs or publishes unless
    told not to: only with --ignore-scripts is it plain."""
    words = [w for w in rest if not w.startswith("-")]
    if not words:
        return None
    command = words[0]
    plain = {"view", "info", "show", "ls", "list", "config", "get", "outdated", "search", "whoami", "ping",
             "help", "prefix", "root", "bin", "docs", "audit", "cache", "doctor"}
    if command in plain:
        return None
    if "--ignore-scripts" in rest or "--ignore-scripts=true" in rest:
        return None
    return f"npm {command} runs the package's scripts"


def sed_script_runs(script):
    """GNU sed's commands that hand a line to a shell (`e`, an `s` command's
    `e` flag) or open a file by name (`w`, `W`, `r`, `R`, an `s` command's `w`
    flag: a FIFO there blocks, /dev/stdout and the like aside), read as sed
    reads them: behind any address, negation, block or label. A script it
    cannot read through is flagged."""
    i, n = 0, len(script)

    def skip_space(i):
        while i < n and script[i] in " \t":
            i += 1
        return i

    def address(i):
        if i < n and script[i].isdigit():
            while i < n and (script[i].isdigit() or script[i] == "~"):
                i += 1
            return i
        if i < n and script[i] == "$":
            return i + 1
        if i < n and script[i] in "/\\":
            delimiter = script[i + 1] if script[i] == "\\" and i + 1 < n else "/"
            i += 2 if script[i] == "\\" else 1
            while i < n and script[i] != delimiter:
                i += 2 if script[i] == "\\" else 1
            i += 1
            while i < n and script[i] in "IM":
                i += 1
            return i
        return i

    def to_line_end(i):
        end = script.find("\n", i)
        return n if end < 0 else end

    while i < n:
        i = skip_space(i)
        if i >= n:
            break
        if script[i] in ";\n}{":
            i += 1
            continue
        if script[i] == "#":
            i = to_line_end(i)
            continue
        start = i
        i = address(i)
        i = skip_space(i)
        if i < n and script[i] == ",":
            i = skip_space(i + 1)
            if i < n and script[i] in "+~":
                i += 1
            i = address(i)
        i = skip_space(i)
        while i < n and script[i] == "!":
            i = skip_space(i + 1)
        if i >= n:
            return i == start
        command = script[i]
        i += 1
        if command in "eWwRr":
            file = script[i:to_line_end(i)].split(";")[0].strip() if command in "wW" else ""
            if command == "e" or file not in ("/dev/stdout", "/dev/stderr"):
                return True
            i = to_line_end(i)
        elif command == "s" or command == "y":
            if i >= n:
                return True
            delimiter = script[i]
            i += 1
            for _ in range(2):
                while i < n and script[i] != delimiter:
                    i += 2 if script[i] == "\\" else 1
                i += 1
            if command == "s":
                flags = ""
                while i < n and script[i] not in ";\n}":
                    flags += script[i]
                    if script[i] == "w":
                        file = script[i + 1:to_line_end(i)].strip()
                        if file not in ("/dev/stdout", "/dev/stderr"):
                            return True
                        i = to_line_end(i)
                        break
                    i += 1
                if "e" in flags:
                    return True
        elif command in "aic":
            # Text to the line's end (GNU: one-liner form too).
            i = to_line_end(i)
        elif command in "btT:":
            while i < n and script[i] not in ";\n":
                i += 1
        elif command in "=dDgGhHlnNpPqQxzF{}":
            if command in "qQlL":
                while i < n and (script[i].isdigit() or script[i] == " "):
                    i += 1
        elif command == "v":
            while i < n and script[i] not in ";\n":
                i += 1
        else:
            return True  # a command this reader does not know: it may be one that runs
    return False


def sed_words_run(words):
    """sed's script from its words: each -e/--expression (any prefix), or the
    first word that is no option when there is none; a -f/--file script is unread."""
    rest = words[1:]
    contract = TOOL_CONTRACTS["sed"]
    scripts, plain, index = [], [], 0
    while index < len(rest):
        word = rest[index]
        named = option_named(word, {"expression", "file", "line-length", "separate", "sandbox", "debug",
                                    "in-place", "null-data", "zero-terminated", "regexp-extended", "quiet",
                                    "silent", "posix", "follow-symlinks", "unbuffered", "binary"}, contract)
        if named == "expression":
            if "=" in word:
                scripts.append(word.split("=", 1)[1])
            elif index + 1 < len(rest):
                scripts.append(rest[index + 1])
                index += 1
        elif named == "file":
            return True
        elif word.startswith("-") and not word.startswith("--") and len(word) > 1:
            letters = word[1:]
            for position, letter in enumerate(letters):
                if letter == "e":
                    tail = letters[position + 1:]
                    if tail:
                        scripts.append(tail)
                    elif index + 1 < len(rest):
                        scripts.append(rest[index + 1])
                        index += 1
                    break
                if letter == "f":
                    return True
                if letter == "l":
                    if not letters[position + 1:]:
                        index += 1
                    break
        elif not word.startswith("-"):
            plain.append(word)
        index += 1
    if not scripts and plain:
        scripts = [plain[0]]
    return any(sed_script_runs(script) for script in scripts)


def awk_reads_the_clock(text):
    """awk reading the clock (systime, strftime, srand's seed of the time,
    gawk's time extension with its sleep) or `getline` from a file it waits on."""
    return re.search(r"\b(?:systime|strftime|srand|sleep|gettimeofday)\s*\(|@load\b|\bgetline\s*<", text) is not None


# Devices that run at their own pace: a screen or a camera grabbed frame by
# frame, a sound server or card played to or recorded from.
LIVE_FORMATS = {"x11grab", "pulse", "alsa", "oss", "jack", "v4l2", "video4linux2", "fbdev", "kmsgrab", "sndio",
                "sdl", "sdl2", "xv", "opengl", "audiotoolbox", "avfoundation", "dshow", "gdigrab", "openal"}
SOUND_PLAYERS = {"paplay", "pacat", "aplay", "play", "pw-play", "pw-cat", "ffplay"}
SOX_DEVICES = {"pulseaudio", "alsa", "oss", "coreaudio", "ao", "sndio", "waveaudio", "sunau"}


def named_device(value):
    """A device the test names for itself (a sink it made, whose monitor the
    capture under test reads): not the machine's default, not left out."""
    # A card's own names reach the machine's output as the default does.
    return bool(value) and value not in ("default", "@DEFAULT_SINK@", "@DEFAULT_SOURCE@", "-", "pulse") \
        and not re.fullmatch(r"\d+|(?:plug)?hw:.*|sysdefault.*|front.*|dmix.*", value)


def live_device_paces(program, words):
    """A live source or sink whose run length the clock sets: more than one
    frame grabbed from a screen or a device, or a recording of a duration (one
    frame is a screenshot), and a sound played to the machine's own output. A
    sound played into a device the test names is the input under test, not a wait."""
    rest = words[1:]
    if program in ("ffmpeg",):
        fmt, device, live_input, count, duration, output_fmt, outputs = None, None, False, None, False, None, []
        rate = None
        for index, word in enumerate(rest):
            value = rest[index + 1] if index + 1 < len(rest) else ""
            if word == "-f":
                fmt = value
            elif word == "-i":
                live_input |= fmt in LIVE_FORMATS
                fmt = None
            elif re.fullmatch(r"-(?:frames(?::[va]|:\d+)?|vframes|aframes)", word):
                count = int(value) if value.isdigit() else 2
            elif word in ("-t", "-to") or re.fullmatch(r"-(?:t|to):?\w*", word):
                duration = True
            elif word == "-device":
                device = value
            elif word in ("-r", "-framerate") and fmt in LIVE_FORMATS:
                rate = float(value) if re.fullmatch(r"\d+(?:\.\d+)?", value) else 0.0
            elif not word.startswith("-") and index > 0 and rest[index - 1] not in ("-f", "-i", "-device") \
                    and not (rest[index - 1].startswith("-") and not rest[index - 1] == "-y"):
                outputs.append((fmt, word))
        # Even one frame at a slow rate waits for the probe of the live input, by the clock.
        if live_input and count == 1 and rate is not None and rate < 10:
            return True
        if live_input and (duration or count is None or count > 1):
            # Without a count or a duration a grab runs until it is ended: a state, not the clock.
            if duration or count is not None:
                return True
        for output_fmt, name in outputs:
            if output_fmt in LIVE_FORMATS:
                chosen = device if output_fmt == "pulse" else name
                if not named_device(chosen):
                    return True
        return False
    if program in SOUND_PLAYERS:
        if program == "pacat" and any(w in ("-r", "--record") for w in rest):
            return False
        for index, word in enumerate(rest):
            if word in ("-s", "--server") or word.startswith("--server="):
                return True  # a server's own default output
            if word in ("-d", "--device", "-D"):
                # Its value out of the check's sight (a variable): a device the test names.
                return index + 1 < len(rest) and not named_device(rest[index + 1])
            if word.startswith(("--device=", "--sink=")):
                return not named_device(word.split("=", 1)[1])
        return True
    if program == "sox":
        for index, word in enumerate(rest):
            if word in ("-t", "--type") and index + 1 < len(rest) and rest[index + 1] in SOX_DEVICES:
                target = rest[index + 2] if index + 2 < len(rest) else ""
                return not named_device(target)
            if word in ("-d", "--default-device"):
                return True
        return False
    if program == "flite":
        # Without a file to write it speaks to the default output.
        return not any(w == "-o" or w.endswith(".wav") or w == "none" for w in rest)
    if program.startswith("gst-launch"):
        if any(w in ("pulsesink", "autoaudiosink", "alsasink", "pipewiresink", "ximagesrc") for w in rest) \
                and not any(re.fullmatch(r"sync=(?:false|0|no)", w, re.I) for w in rest):
            return True
        return any(re.fullmatch(r"(?:sync|is-live)=(?:true|1|yes)", w, re.I) for w in rest)
    return False


def paces_itself(program, words, live=True):
    """A tool the suite runs, told to take its time: a command of its own that
    sleeps, a delay between its steps, reading at the pace of a clock, or
    following a file that never ends."""
    rest = words[1:]
    if live and live_device_paces(program, words):
        return True
    # Filters that pace a stream to the clock, whichever tool reads them.
    if any(re.search(r"\ba?realtime\b", w) for w in rest):
        return True
    if program == "xdotool":
        delays = [rest[i + 1] for i, w in enumerate(rest[:-1]) if w in ("--delay", "--repeat-delay")]
        return "sleep" in rest or any(not re.fullmatch(r"\d{1,2}", d) for d in delays)
    if program in ("ffmpeg", "ffplay"):
        # -/filter and the like: an option's value read from a file the check does not read.
        return any(w in ("-re", "-readrate") or w.startswith(("-readrate", "-/")) for w in rest)
    if program == "cmake":
        if any(rest[i:i + 2] == ["-E", "sleep"] for i in range(len(rest))):
            return True
        for i in range(len(rest) - 1):
            if rest[i] == "-E" and rest[i + 1] in ("env", "time"):
                command = [w for w in rest[i + 2:] if not re.match(r"--?\w|\w+=", w)]
                return program_runs_a_wait(command) if command else False
            if rest[i] == "-E" and rest[i + 1] == "chdir":
                return program_runs_a_wait(rest[i + 3:])
            if rest[i] == "-E" and rest[i + 1] not in CMAKE_PLAIN_COMMANDS:
                return True  # a command of cmake -E this check does not know: it may run or wait
        return False
    if program == "tail":
        return any(w in ("-f", "-F") or w.startswith("--follow") or re.fullmatch(r"-\w*[fF]\w*", w) for w in rest)
    # Tools that run a command of their own, or sleep, when told to.
    if program == "sed":
        return any(sed_runs_a_command(w) for w in rest) or sed_words_run(words)
    if program in ("tar", "bsdtar"):
        return any(re.match(r"--(?:checkpoint-action|use-compress-program|to-command|info-script|new-volume-script|"
                            r"rsh-command)\b|-[A-Za-z]*[IF]$", w) for w in rest)
    if program in ("zip", "zipinfo"):
        return any(w in ("-TT", "--unzip-command") or w.startswith("--unzip-command") for w in rest)
    if program == "lsof":
        return any(re.fullmatch(r"[-+]r\d*", w) for w in rest)
    # Wrappers that run the program after their options.
    if program in ("dbus-launch", "dbus-run-session", "xvfb-run"):
        after = [w for w in rest if not w.startswith("-")]
        return bool(after)
    if program in ("awk", "gawk", "mawk", "nawk"):
        return any(re.search(r"\bsystem\b|\|\s*getline|\bclose\b", w) or awk_reads_the_clock(w) for w in rest)
    if program == "git":
        # A key that makes git run a command, from its -c or its config: only the plain ones are allowed.
        return any(not re.fullmatch(GIT_PLAIN_KEYS, key) for key in git_keys_set(rest))
    if program == "gdbus":
        return "wait" in rest
    if program in ("zenity", "xmessage", "notify-send"):
        return any(re.match(r"--?(?:timeout|expire-time)\b", w) or w == "-t" for w in rest)
    # A terminal running a program runs whatever that program does.
    if program in ("xterm", "uxterm") and "-e" in rest:
        return program_runs_a_wait(rest[rest.index("-e") + 1:])
    return False


# git settings that run nothing: any other (an alias, an editor, a pager, a
# helper, a filter) may run a command.
GIT_PLAIN_KEYS = r"user\.(?:name|email)|init\.defaultbranch|commit\.gpgsign|tag\.gpgsign|safe\.directory|" \
                 r"protocol\.file\.allow|core\.(?:autocrlf|quotepath|filemode|bare)|gc\.auto|maintenance\.auto|" \
                 r"advice\.\w+|color\.\w+|pull\.rebase|log\.\w+|status\.\w+|url\..*\.(?:push)?insteadof"


# cmake -E commands that neither run a program nor wait.
CMAKE_PLAIN_COMMANDS = {"copy", "copy_directory", "copy_directory_if_different", "copy_if_different", "make_directory",
                        "remove", "remove_directory", "rm", "rename", "touch", "touch_nocreate", "echo",
                        "echo_append", "true", "false", "tar", "md5sum", "sha1sum", "sha256sum", "sha512sum",
                        "compare_files", "create_symlink", "create_hardlink", "cat", "capabilities", "environment",
                        "cmake_echo_color", "chmod"}

def git_keys_set(rest):
    """Every setting a git command line makes, however spelt: -c key=value,
    --config-env(=)key=VAR, and `git config` (with --global, --local, --file F,
    --type=T or any other option before the key, or its set subcommand). An
    editing `git config -e` opens the editor: a key of its own."""
    keys, index = [], 0
    while index < len(rest):
        word = rest[index]
        if word == "-c" and index + 1 < len(rest):
            keys.append(rest[index + 1].split("=", 1)[0].lower())
            index += 2
            continue
        if word.startswith("-c") and len(word) > 2 and "=" in word:
            keys.append(word[2:].split("=", 1)[0].lower())
        if re.match(r"--config-e", word):
            value = word.split("=", 1)[1] if "=" in word else (rest[index + 1] if index + 1 < len(rest) else "")
            keys.append(value.split("=", 1)[0].lower())
        if word == "config":
            after = rest[index + 1:]
            position = 0
            while position < len(after):
                option = after[position]
                if option in ("-e", "--edit") or option.startswith("--ed"):
                    keys.append("core.editor")
                if option in ("-f", "--file", "--blob", "--type", "--default", "--comment") or (
                        option.startswith("--fi") and "=" not in option):
                    position += 2
                    continue
                if option.startswith("-"):
                    position += 1
                    continue
                if option in ("set", "unset", "get", "list", "rename-section", "remove-section", "edit"):
                    if option == "edit":
                        keys.append("core.editor")
                    position += 1
                    continue
                keys.append(option.split("=", 1)[0].lower())
                break
            break
        index += 1
    return keys


def sed_runs_a_command(script):
    """GNU sed's `e` command, or an `s` command's `e` flag: a shell runs it."""
    for command in re.split(r"[;\n]", script):
        command = command.strip()
        if re.match(r"(?:\d+|\$|/[^/]*/)?,?(?:\d+|\$|/[^/]*/)?\s*e\b", command):
            return True
        substitute = re.match(r"(?:\S*?)s(.)(?:\\.|(?!\1).)*\1(?:\\.|(?!\1).)*\1(\w*)", command)
        if substitute and "e" in substitute.group(2):
            return True
    return False


def program_runs_a_wait(words, live=True):
    """A command line, as words: does it run something that is not a plain tool? (live: a live
    device's pace counts; a run whose end nothing waits for, left in the background, is not paced by it)"""
    if not words:
        return True
    program = words[0].rsplit("/", 1)[-1]
    if paces_itself(program, words, live) or tool_words_run_or_pace(program, words):
        return True
    if program not in ALLOWED_TOOLS and not program.startswith("tandrel"):
        return True
    # Short flags bundled (-we, -Ic, -ec) give inline code as surely as alone.
    if program in INTERPRETERS and any(w in INLINE_FLAGS or w.startswith(("--eval", "--print"))
                                       or re.fullmatch(r"-[A-Za-z]*[ceEpnx]", w) for w in words[1:]):
        return True
    # An interpreter given `-` reads its script from its input, which the check does not see.
    if program in INTERPRETERS or re.fullmatch(r"python3(?:\.\d+)?|perl\d*|ruby\d*|nodejs", program):
        scripts = [w for w in words[1:] if not w.startswith("-") or w == "-"]
        if scripts and scripts[0] == "-":
            return True
    return False


def script_file_unread(words, line):
    """A shell line's interpreter given a script the check does not read: none
    (its input, unless a here-document the check reads), a file with no suffix
    it reads, a file named at run time, or perl's or ruby's."""
    program = words[0].rsplit("/", 1)[-1]
    if not (program in INTERPRETERS or re.fullmatch(r"python3(?:\.\d+)?|perl\d*|ruby\d*|nodejs", program)):
        return False
    rest = words[1:]
    if any(w in INLINE_FLAGS or re.fullmatch(r"-[A-Za-z]*[ceEpnx]", w) for w in rest):
        return False  # inline code: read as such
    scripts = [w for w in rest if not w.startswith("-") or w == "-"]
    if not scripts or scripts[0] == "-":
        return not re.search(r"<<-?\s*['\"]?\w", line) or program not in ("python", "python3")
    # A file whose suffix the check reads is read where it lies in the tree, named at run time or not.
    return program.startswith(("perl", "ruby")) or re.search(r"\.(?:py|sh|bash|js|mjs|cjs)$", scripts[0]) is None


SPECIAL_CHARACTERS = "/\"'\nuULR"
SPECIAL = re.compile(r"[/\"'\nuULR]")
RAW_STRING = re.compile(r'(?:u8|[uUL])?R"([^ ()\\\t\n]{0,16})\(')


SPLIT_CPP_READ = {}


def split_cpp(text):
    """Code with every comment and string literal blanked (newlines kept, so
    offsets and lines stay), the comments by the line they start on, and the
    string literals' texts with their offsets."""
    # Every rule reads a file through this: each text is split once, and each caller gets its own copies.
    if text not in SPLIT_CPP_READ:
        SPLIT_CPP_READ[text] = split_cpp_once(text)
    code, comments, strings = SPLIT_CPP_READ[text]
    return code, {line: list(said) for line, said in comments.items()}, list(strings)


def split_cpp_once(text):
    code, comments, strings = [], {}, []
    i, n, line = 0, len(text), 1

    def blank(s):
        return "".join("\n" if c == "\n" else " " for c in s)

    while i < n:
        c = text[i]
        if c not in SPECIAL_CHARACTERS:
            # Plain code up to the next character that may open a comment or literal.
            found = SPECIAL.search(text, i)
            end = found.start() if found else n
            code.append(text[i:end])
            i = end
            continue
        if text.startswith("//", i):
            end = text.find("\n", i)
            end = n if end < 0 else end
            comments.setdefault(line, []).append(text[i:end])
            code.append(blank(text[i:end]))
            i = end
            continue
        if text.startswith("/*", i):
            end = text.find("*/", i + 2)
            end = n if end < 0 else end + 2
            comments.setdefault(line, []).append(text[i:end])
            code.append(blank(text[i:end]))
            line += text.count("\n", i, end)
            i = end
            continue
        raw = RAW_STRING.match(text[i:i + 24]) if c in "uULR" else None
        if raw and (i == 0 or not (text[i - 1].isalnum() or text[i - 1] == "_")):
            close = ")" + raw.group(1) + '"'
            end = text.find(close, i + raw.end())
            end = n if end < 0 else end + len(close)
            strings.append((i, text[i + raw.end():end - len(close)]))
            code.append('""' + blank(text[i + 2:end]))
            line += text.count("\n", i, end)
            i = end
            continue
        if c == '"' or (c == "'" and not (i > 0 and text[i - 1].isalnum() and i + 1 < n and text[i + 1].isalnum())):
            j = i + 1
            while j < n and text[j] != c and text[j] != "\n":
                j += 2 if text[j] == "\\" else 1
            end = min(j + 1, n)
            strings.append((i, text[i + 1:end - 1]))
            code.append(c + c + blank(text[i + 2:end]))
            line += text.count("\n", i, end)
            i = end
            continue
        if c == "\n":
            line += 1
        code.append(c)
        i += 1
    return "".join(code), comments, strings


def has_reason(comments, first, last):
    """A `clock:` comment on the statement's lines, or alone on the line above."""
    for number in range(first, last + 1):
        if any(REASON.match(comment) for comment in comments.get(number, [])):
            return True
    return False


def cpp_findings(text, local_helpers=(), own_functions=frozenset()):
    code, comments, strings = split_cpp(text)
    lines = code.split("\n")
    found = {}

    def line_of(offset):
        return code.count("\n", 0, offset) + 1

    def statement_end(offset):
        """Where the statement holding offset ends: its `;`, or the `{` of its block."""
        depth = 0
        for index in range(offset, len(code)):
            c = code[index]
            if c in "([":
                depth += 1
            elif c in ")]":
                depth = max(depth - 1, 0)
            elif depth == 0 and c in ";{":
                return index
        return len(code)

    def statement_start(offset):
        """Where the statement holding offset begins: after the last `;`, `{` or `}` before it."""
        start = max(code.rfind(";", 0, offset), code.rfind("{", 0, offset), code.rfind("}", 0, offset)) + 1
        while True:
            while start < offset and code[start].isspace():
                start += 1
            # A preprocessor line is a statement of its own.
            line_end = code.find("\n", start)
            if code.startswith("#", start) and 0 <= line_end < offset:
                start = line_end + 1
                continue
            return start

    def report(offset, name):
        first = line_of(statement_start(offset))
        last = line_of(statement_end(offset))
        above = first - 1
        reason = has_reason(comments, first, last) or (
            above >= 1 and not lines[above - 1].strip() and has_reason(comments, above, above))
        if not reason and first not in found:
            found[first] = name

    for pattern, name in CPP_WAITS:
        for match in pattern.finditer(code):
            if name == "waitUntil on the clock" and not re.search(CLOCK_WORDS, match.group("args")):
                continue
            if name == "waitUntil on the clock" and re.search(r"\breturn\s+(?:true|false)\s*;\s*\}", match.group("args")):
                continue
            if name == "processEvents with a time" and inside_a_deadline_loop(code, match.start()):
                continue
            if definition_of_a_helper(code, match.start()):
                continue
            if name == "a loop on the clock" and only_runs_events(code, past_parentheses(code, match.start())):
                name = "a pause on the clock running events"
            report(match.start(), name)
    # Any other name that can block on time, called or taken as a pointer.
    readable = re.sub(r"^[ \t]*#[ \t]*(?:include|pragma|if|ifdef|ifndef|elif|endif|undef)\b[^\n]*",
                      lambda m: " " * len(m.group(0)), code, flags=re.M)
    # Functions defined here are read where they are defined: their calls are not waits of their own.
    defined = set(re.findall(r"\b(\w+)\s*\([^;{}()]*(?:\([^;{}()]*\)[^;{}()]*)*\)\s*(?:const\s*)?(?:noexcept\s*)?"
                             r"(?:override\s*)?(?:->\s*[\w:<>]+\s*)?\{", readable)) | set(local_helpers)
    defined -= {"if", "while", "for", "switch", "catch", "return"}
    for match in re.finditer(r"(?P<qualifier>(?:\w+\s*::\s*)*)(?P<name>[A-Za-z_]\w*)", readable):
        start = match.start()
        if start and (readable[start - 1].isalnum() or readable[start - 1] == "_"):
            continue
        name = match.group("name")
        if not a_time_name(name):
            continue
        qualifier = re.sub(r"\s", "", match.group("qualifier")).rstrip(":")
        rest = readable[match.end():match.end() + 2].lstrip()
        called = readable[match.end():].lstrip().startswith("(")
        member = re.search(r"(?:\.|->)\s*$", readable[max(0, start - 4):start]) is not None
        line_start = readable.rfind("\n", 0, start) + 1
        in_define = re.match(r"[ \t]*#[ \t]*define\b", readable[line_start:start]) is not None
        pointer = re.search(r"(?:&|=)\s*$", readable[max(0, start - 3):start]) is not None and \
            re.match(r"\s*[;,)]", readable[match.end():]) is not None
        whole_word = any(w in TIME_WORDS or glued_time_word(w) for w in name_words(name)) \
            or name.lower() in TIME_WORDS or CLOCK_TIMER_NAME.fullmatch(name) is not None
        # A qualified constant handed to a call (QEventLoop::WaitForMoreEvents) is the wait it names.
        pointer = pointer or (qualifier != "" and whole_word
                              and re.search(r"[(,|]\s*$", readable[max(0, start - 3):start]) is not None)
        if name in defined and not qualifier and not member:
            continue
        if name in own_functions and name not in TIME_NAMES and name.lower() not in TIME_WORDS and not whole_word:
            continue  # the tree's own function, read where it is defined; one named for a wait is one
        if re.fullmatch(r"k[A-Z]\w*|\w*(?:Ms|Milliseconds|Seconds|Timeout|_ms|_MS)", name) and not called:
            continue  # a length of time, read where it is used
        if not (called or pointer or in_define) and not name.startswith("SO_"):
            continue
        if not whole_word:
            # system, select, poll, exec and the like: only the C library's and Qt's own.
            if member and name not in ("exec", "wait_for", "wait_until", "try_lock_for", "try_lock_until", "tryLock",
                                       "tryLockForRead", "tryLockForWrite", "try_acquire_for", "try_acquire_until"):
                continue
            if qualifier and qualifier.split("::")[-1] not in ("std", "", "QProcess", "QThread", "QTest",
                                                                "QCoreApplication", "QEventLoop", "QApplication",
                                                                "QGuiApplication", "QDialog", "QMenu"):
                continue
        report(start, name)
    # A program run: a wait unless a literal (or a constant holding one) names a tool the suite needs.
    literal_at = dict(strings)
    constants = {}
    for match in re.finditer(r"\b(\w+)\s*(?:=|\{)\s*(?:QStringLiteral|QString|QLatin1String|QByteArray|std::string)?"
                             r"\s*\(?\s*(?=\"\")", code):
        text = literal_at.get(code.find('""', match.end() - 1))
        if text is not None:
            constants[match.group(1)] = text
    processes = set(re.findall(r"\bQProcess\s*[*&]?\s*(\w+)\s*[;{(=,)]", readable)) | set(
        re.findall(r"(?:unique_ptr|shared_ptr|optional|QScopedPointer|QPointer)\s*<\s*QProcess\s*>\s*(\w+)", readable)) | set(
        re.findall(r"\b(\w+)\s*(?:=|\{)\s*(?:new\s+QProcess|std::make_unique\s*<\s*QProcess|std::make_shared\s*<\s*QProcess)",
                   readable))
    runners = r"(?P<owner>\w+)\s*(?:\.|->)\s*(?:start|startDetached|setProgram)|(?:QProcess\s*::\s*)(?:execute|startDetached)" \
              r"|(?:std\s*::\s*|::)?(?:system|popen|execlp|execl|execvp|execv|execve|execvpe|posix_spawnp?)"
    for match in re.finditer(r"(?<![\w.>])(?:" + runners + r")\s*\(", readable):
        owner = match.group("owner")
        if owner and owner not in processes and (
                not re.match(r"\s*(?:QStringLiteral\s*\(\s*)?\"\"", code[match.end():])
                or re.search(r"\b(?!QProcess\b)[A-Z]\w*(?:<[^<>;]*>)?\s*[*&]?\s*" + owner + r"\s*[;({=]", readable)):
            continue  # another kind of object, unless it starts a literal program and may be a process
        end = max(statement_end(match.end()), past_parentheses(code, match.end() - 1))
        first = re.match(r"\s*(?:QStringLiteral|QString|QLatin1String|std::string)?\s*\(?\s*(\w+|\"\")", code[match.end():end])
        words = None
        if first and first.group(1) == '""':
            text = literal_at.get(match.end() + first.start(1))
            words = ([text] + [t for o, t in strings if match.end() + first.end(1) <= o < end]) if text is not None else None
            if match.group(0).lstrip(":").startswith(("system", "std")) and text is not None:
                try:
                    words = shlex.split(text)
                except ValueError:
                    words = None
        elif first and first.group(1) in constants:
            words = [constants[first.group(1)]] + [t for o, t in strings if match.end() + first.end(1) <= o < end]
        elif first is None and re.match(r"\s*\)", code[match.end():end]):
            continue  # a bare start(): the program was named where it was set
        # The words as a list named before the call: its literals, in order, are the program's words.
        named = re.match(r"\s*\)?\s*,\s*(\w+)\s*\)", code[match.end() + first.end(1):end]) if words and first else None
        if named:
            declared = None
            for declaration in re.finditer(r"\bQStringList\s+" + re.escape(named.group(1)) + r"\s*(?:=\s*)?\{",
                                           code[:match.start()]):
                declared = declaration
            if declared:
                depth, close = 0, declared.end() - 1
                for close in range(declared.end() - 1, match.start()):
                    depth += {"{": 1, "}": -1}.get(code[close], 0)
                    if depth == 0:
                        break
                words = words + [t for o, t in strings if declared.end() <= o < close]
        if re.match(r"\s*(?:QStringLiteral\s*\(\s*)?(?:" + OWN_PROGRAMS + ")", code[match.end():end]):
            continue
        if words is None or program_runs_a_wait(words):
            report(match.start(), "a program run")
    # A helper of this file that starts the program its caller names: the
    # program is read where the caller names it, whatever reason the helper gives.
    launchers = set()
    for definition in re.finditer(r"\b(\w+)\s*\(\s*(?:const\s+)?(?:QString|std::string|char\s*\*|const\s+char\s*\*)"
                                  r"\s*&?\s*(\w+)[^;{}()]*\)\s*(?:const\s*)?\{", code):
        body_end = code.find("\n}", definition.end())  # a function's body ends at a brace in the first column
        body = code[definition.end():body_end if body_end > 0 else len(code)]
        if re.search(r"(?:start|execute|startDetached)\s*\(\s*" + re.escape(definition.group(2)) + r"\b", body):
            launchers.add(definition.group(1))
    for name in launchers:
        for call in re.finditer(r"(?<![\w.>:])" + re.escape(name) + r"\s*\(", code):
            if re.match(r"\s*(?:QString\s+|QList<QByteArray>\s+|\w+\s+)?$", code[max(0, call.start() - 40):call.start()]) \
                    and re.match(r"[^;]*\)\s*(?:const\s*)?\{", code[call.end():call.end() + 200]):
                continue  # its definition
            end = past_parentheses(code, call.end() - 1)
            first = re.match(r"\s*(?:QStringLiteral\s*\(\s*)?(\"\")", code[call.end():end])
            if not first:
                continue  # named by a variable: read where that is set
            words = [t for o, t in strings if call.end() <= o < end]
            if program_runs_a_wait(words):
                report(call.start(), "a program run through " + name)
    # A condition with nothing in it that can change (only literals and operators) is a constant.
    for match in re.finditer(r"\b(?:waitUntil|stillTrueAfter|qWaitFor|QTRY_\w+)\s*\(", code):
        depth, j = 1, match.end()
        while j < len(code) and depth:
            depth += {"(": 1, ")": -1}.get(code[j], 0)
            j += 1
        arguments = code[match.end():j]
        for body in re.findall(r"\{\s*return\b([^;{}]*);\s*\}", arguments):
            if not set(re.findall(r"[A-Za-z_]\w*", body)) - {"true", "false", "nullptr"}:
                report(match.start(), "a helper on a constant")
    for match in re.finditer(r"\bfor\s*\(", code):
        depth, j, parts, part = 1, match.end(), [], ""
        while j < len(code) and depth:
            ch = code[j]
            depth += {"(": 1, ")": -1}.get(ch, 0)
            if depth and ch == ";" and depth == 1:
                parts.append(part)
                part = ""
            elif depth:
                part += ch
            j += 1
        if len(parts) >= 2 and re.search(CLOCK_WORDS, parts[1]):
            report(match.start(), "a pause on the clock running events" if only_runs_events(code, j)
                   else "a loop on the clock")
        # A counted loop that only turns the event loop or yields: spinEventLoop(N) by another spelling.
        elif len(parts) >= 2 and re.search(r"\d", parts[1]) and only_runs_events(code, j):
            report(match.start(), "a count of turns")
    # A helper's condition that is a constant, reached through a name.
    constant_lambdas = set(re.findall(
        r"\b(?:auto|std::function\s*<\s*bool\s*\(\s*\)\s*>)\s+(?:const\s+)?(\w+)\s*=\s*\[[^\]]*\]\s*(?:\([^)]*\)\s*)?"
        r"(?:(?:noexcept|mutable|constexpr)\s*)*(?:->\s*bool\s*)?\{\s*return\s+(?:true|false)\s*;\s*\}", code))
    constant_flags = {name for name in re.findall(r"\bbool\s+(\w+)\s*(?:=\s*|\{\s*)(?:true|false)\b", code)
                      if len(re.findall(r"\b" + name + r"\s*(?:=(?!=)|\|=|&=)", code)) <= 1
                      and not re.search(r"&\s*" + name + r"\b", code)}
    # A constant by name: constexpr or const, whatever else may hold its address.
    constant_flags |= set(re.findall(r"\b(?:constexpr|const)\s+(?:static\s+|inline\s+)*bool\s+(\w+)\s*(?:=\s*|\{\s*)"
                                     r"(?:!\s*)*\(?\s*(?:true|false|0|1)\b", code))
    for match in re.finditer(r"\b(?:waitUntil|stillTrueAfter|qWaitFor|QTRY_\w+)\s*\(", code):
        arguments = code[match.end():past_parentheses(code, match.end() - 1)]
        names = set(re.findall(r"(?:^|,)\s*(\w+)\s*(?=,|\))", arguments))
        returned = set(re.findall(r"\breturn\s*!?\s*(\w+)\s*;", arguments))
        if names & constant_lambdas or returned & constant_flags:
            report(match.start(), "a helper on a constant")
    # A wait for a state under a deadline whose answer is thrown away is a
    # pause that long: the call is a statement of its own (or cast to void),
    # so nothing learns whether the state came. Ending a process is
    # Support/ProcessEnd.h's endProcess, which looks at the end.
    for match in re.finditer(r"\b(?:waitFor(?:Finished|Started|ReadyRead|BytesWritten|NewConnection|Connected|"
                             r"Disconnected|Encrypted)|qWaitFor\w*)\s*\(", code):
        start = statement_start(match.start())
        receiver = code[start:match.start()]
        if not re.fullmatch(r"\s*(?:\(\s*void\s*\)|static_cast\s*<\s*void\s*>\s*\()?\s*"
                            r"(?:(?:[\w:]+|\*)\s*(?:\([^;(){}]*\)\s*)?(?:\[[^;\]]*\]\s*)?(?:\.|->|::)\s*)*",
                            receiver):
            continue
        arguments = code[match.end():past_parentheses(code, match.end() - 1) - 1].strip()
        owner = re.search(r"(\w+)\s*(?:\[[^\]]*\]\s*)?(?:\.|->)\s*$", receiver)
        # No deadline at all (-1), none to wait (0, a look at what has come), or a
        # future's waitForFinished(): no pause of a length.
        if arguments in ("-1", "0") or (not arguments and match.group(0).startswith("waitForFinished")
                                 and not (owner and owner.group(1) in processes)):
            continue
        if re.match(r"\s*\)?\s*;", code[past_parentheses(code, match.end() - 1):]):
            report(match.start(), "a timed wait whose answer is dropped")
    # A shell line (or `sleep` itself) that the test runs and waits for.
    for offset, literal in strings:
        if not (SHELL_IN_STRING.search(literal) or literal in ("sleep", "timeout")):
            continue
        start = max(code.rfind(";", 0, offset) + 1, offset - 300, 0)
        if re.search(r"\b(execute|system|popen)\s*\(", code[start:offset]):
            report(offset, "a shell wait in a string")
    return sorted((number, name) for number, name in found.items())


def past_parentheses(code, offset):
    """Just past the parentheses that open first from offset."""
    start = code.find("(", offset)
    depth = 0
    for index in range(start, len(code)):
        depth += {"(": 1, ")": -1}.get(code[index], 0)
        if depth == 0:
            return index + 1
    return len(code)


def only_runs_events(code, offset):
    """A loop's body (from offset, just past its parentheses) that does nothing but
    run the event loop or sleep: a pause, not work being timed."""
    body = code[offset:offset + 400].lstrip()
    if body.startswith("{"):
        depth, end = 0, 0
        for end, ch in enumerate(body):
            depth += {"{": 1, "}": -1}.get(ch, 0)
            if depth == 0:
                break
        body = body[1:end]
    else:
        body = body[:body.find(";") + 1] if ";" in body else body
    calls = [c for c in re.split(r";", body) if c.strip()]
    return bool(calls) and all(re.fullmatch(r"\s*(?:\(void\)\s*)?(?:\w+\s*::\s*)*(?:processEvents|sendPostedEvents|qWait|qSleep|"
                                            r"sleep_for|usleep|msleep|sleep|yield|spinEventLoop)\s*\([^;]*\)\s*", c)
                               for c in calls)


def inside_a_deadline_loop(code, offset):
    """processEvents(flags, ms) as the body of a loop that waits for a state
    under a deadline: the loop's condition holds both."""
    loops = list(re.finditer(r"\bwhile\s*\(([^;{]*)\)", code[max(0, offset - 400):offset]))
    if not loops:
        return False
    condition = loops[-1].group(1)
    between = code[max(0, offset - 400) + loops[-1].end():offset]
    only_the_clock = re.search(CLOCK_WORDS, condition) is not None and re.search(r"&&|\|\|", condition) is None
    return not only_the_clock and between.count(";") <= 3


def definition_of_a_helper(code, offset):
    """The waits' own definitions are not uses of them."""
    start = code.rfind("\n", 0, offset) + 1
    return re.match(r"\s*(\[\[nodiscard\]\]\s*)?(inline\s+)?(void|bool)\s+(spinEventLoop|waitUntil|stillTrueAfter)\s*\(",
        code[start:]) is not None


# ---------------------------------------------------------------- Python

def python_findings(text):
    try:
        tokens = list(tokenize.generate_tokens(io.StringIO(text).readline))
    except (tokenize.TokenError, IndentationError, SyntaxError):
        # Not Python after all: read as a shell script, which fails closed.
        return shell_findings(text)
    comments = {}
    for token in tokens:
        if token.type == tokenize.COMMENT:
            comments.setdefault(token.start[0], []).append(token.string)
    code_lines = set()
    for token in tokens:
        if token.type not in (tokenize.COMMENT, tokenize.NL, tokenize.NEWLINE, tokenize.INDENT,
                              tokenize.DEDENT, tokenize.ENDMARKER):
            code_lines.update(range(token.start[0], token.end[0] + 1))
    found = {}
    significant = [t for t in tokens if t.type not in (tokenize.COMMENT, tokenize.NL)]

    def statement_lines(index):
        first = significant[index].start[0]
        j = index
        while j < len(significant) and significant[j].type != tokenize.NEWLINE:
            j += 1
        last = significant[j].start[0] if j < len(significant) else first
        return first, last

    def report(index, name):
        first, last = statement_lines(index)
        reason = any(REASON.match(c) for n in range(first, last + 1) for c in comments.get(n, []))
        above = first - 1
        if not reason and above >= 1 and above not in code_lines:
            reason = any(REASON.match(c) for c in comments.get(above, []))
        if not reason and first not in found:
            found[first] = name

    def literal(index):
        """The value of the string literals starting at index, adjacent ones joined, or None."""
        value, j = "", index
        while j < len(significant) and significant[j].type == tokenize.STRING:
            try:
                part = eval(significant[j].string, {}, {})  # a literal only: the tokenizer said so
            except Exception:
                return None, j
            if not isinstance(part, str):
                return None, j
            value += part
            j += 1
        return (value if j > index else None), j

    def call_arguments(index):
        """The tokens between the parentheses opening at index, or []."""
        if index >= len(significant) or significant[index].string != "(":
            return []
        depth, j = 0, index
        while j < len(significant):
            depth += {"(": 1, "[": 1, "{": 1, ")": -1, "]": -1, "}": -1}.get(significant[j].string, 0)
            if depth == 0:
                return significant[index + 1:j]
            j += 1
        return significant[index + 1:]

    def command_words(arguments):
        """The program and its words when the first argument is a literal line or list, else None."""
        if not arguments:
            return None
        if arguments[0].type == tokenize.STRING:
            value, _ = literal(significant.index(arguments[0]))
            try:
                return shlex.split(value) if value is not None else None
            except ValueError:
                return None
        if arguments[0].string in ("[", "("):
            words, j = [], significant.index(arguments[0]) + 1
            if [t.string for t in significant[j:j + 3]] == ["sys", ".", "executable"]:
                return ["python3"]  # a script of the tree, read as one
            while j < len(significant) and significant[j].string not in ("]", ")"):
                value, j = literal(j)
                if value is None:
                    return words or None  # the program is what matters; the rest may be names
                words.append(value)
                if significant[j].string == ",":
                    j += 1
            return words
        return None

    # Popen objects: their wait(timeout=) waits for the child to end, a state, unless the time-out
    # running out is caught (then a child that never ends only costs the time-out, whatever it runs).
    children = {t.string for i, t in enumerate(significant[:-2])
                if t.type == tokenize.NAME and significant[i + 1].string == "="
                and any(u.string == "Popen" for u in significant[i + 2:i + 6])}
    # Threads and processes: their join(x) with any time-out but None returns when it runs out.
    threads = {t.string for i, t in enumerate(significant[:-2])
               if t.type == tokenize.NAME and significant[i + 1].string == "="
               and any(re.search(r"(?:Thread|Process|Timer)$", u.string) for u in significant[i + 2:i + 6])}
    caught_lines = time_out_caught_lines(text)
    # Children told to end: a wait for that end is for a state the signal brings.
    signalled = {}
    for i, t in enumerate(significant):
        if i >= 2 and t.string in ("terminate", "send_signal", "kill") and significant[i - 1].string == ".":
            signalled.setdefault(significant[i - 2].string, i)
    clocks = {"time", "monotonic", "perf_counter", "monotonic_ns", "perf_counter_ns", "time_ns", "now", "utcnow",
              "process_time", "clock_gettime"}
    # A clock imported under a name of its own (`from time import perf_counter as pc`) is a clock too.
    for index, token in enumerate(significant[:-3]):
        if token.string in clocks and significant[index + 1].string == "as" and \
                significant[index + 2].type == tokenize.NAME:
            clocks = clocks | {significant[index + 2].string}
    runners = {"run", "call", "check_call", "check_output", "Popen", "system", "popen", "getoutput",
               "getstatusoutput", "spawnl", "spawnlp", "spawnv", "spawnvp", "execl", "execlp", "execv", "execvp",
               "execve", "execvpe", "execle", "execlpe", "create_subprocess_exec", "create_subprocess_shell",
               "startfile", "posix_spawn", "posix_spawnp"}
    imported_runners = set()
    for index, token in enumerate(significant[:-1]):
        if token.string == "from" and significant[index + 1].string in ("subprocess", "os", "asyncio", "pty"):
            j = index + 2
            while j < len(significant) and significant[j].type != tokenize.NEWLINE:
                imported_runners.add(significant[j].string)
                j += 1
    # Functions defined here are read where they are defined: their calls are not waits of their own.
    own = {significant[i + 1].string for i, t in enumerate(significant[:-1]) if t.string == "def"}
    for index, token in enumerate(significant):
        after = significant[index + 1].string if index + 1 < len(significant) else ""
        before = significant[index - 1].string if index else ""
        owner = significant[index - 2].string if index >= 2 else ""
        if token.type == tokenize.NAME and (before == "def" or (token.string in own and before != ".")):
            continue
        if token.type == tokenize.NAME and token.string == "join" and before == "." and owner == "path":
            continue  # os.path.join
        if token.type == tokenize.NAME and token.string == "poll" and before == "." and after == "(" \
                and index + 2 < len(significant) and significant[index + 2].string == ")":
            continue  # a child's poll(): whether it has ended, now
        if token.type == tokenize.NAME and token.string in ("sleep", "pause", "setitimer", "alarm", "sigtimedwait",
                                                              "sigwait", "sigwaitinfo", "select", "poll", "epoll",
                                                              "selectors", "devpoll", "kqueue", "Timer",
                                                              "settimeout", "setdefaulttimeout",
                                                              "SO_RCVTIMEO", "SO_SNDTIMEO",
                                                              "wait_for", "wait_until"):
            report(index, token.string)
        elif token.type == tokenize.NAME and before == "." and after == "(" and token.string in (
                "wait", "join", "get", "acquire", "communicate", "result", "exception"):
            arguments = call_arguments(index + 1)
            keywords = {t.string for i, t in enumerate(arguments[:-1]) if arguments[i + 1].string == "="}
            if token.string == "wait" and owner in children and (
                    not arguments or significant[index].start[0] not in caught_lines or signalled.get(owner, index) < index):
                continue  # a child's end, under its time-out (running out fails the test, or it was told to end)
            if token.string == "get" and not keywords & {"timeout", "block"} and \
                    not (len(arguments) >= 3 and arguments[0].string in ("True", "False")):
                continue  # a mapping's get
            if token.string == "join" and not keywords & {"timeout"} and not (
                    arguments and (arguments[0].type == tokenize.NUMBER or arguments[0].string in "+-"
                                   or arguments[0].string.isupper() or owner in threads or owner == "Process")):
                continue  # a string's join, or a thread's join with no time-out
            if token.string == "join" and [a.string for a in arguments] in (["None"], ["timeout", "=", "None"]):
                continue  # a thread's join with no time-out: to its end
            if arguments or token.string in ("wait", "acquire"):
                report(index, "a " + token.string + " that can wait")
        elif token.type == tokenize.NAME and token.string == "setsockopt" and after == "(":
            # A socket's receive or send time-out by its number (SO_RCVTIMEO 20, SO_SNDTIMEO 21), or by
            # an option no name shows, is a time-out on what nothing may send.
            option = [a for a in split_python_arguments(call_arguments(index + 1))[1:2] for a in a[-1:]]
            if not option or not re.fullmatch(r"(?:SO|TCP|IP|IPV6|IPPROTO|SOL)_\w+", option[0].string) \
                    or option[0].type == tokenize.NUMBER:
                report(index, "a socket's option that can be a time-out")
        elif token.type == tokenize.NAME and token.string == "while":
            j = index + 1
            while j < len(significant) and significant[j].string != ":" and significant[j].type != tokenize.NEWLINE:
                if significant[j].string in clocks:
                    report(index, "a loop on the clock")
                    break
                j += 1
        elif token.type == tokenize.NAME and token.string in runners and after == "(" and (
                (before == "." and owner in ("subprocess", "os", "asyncio", "pty")) or token.string in imported_runners):
            words = command_words(call_arguments(index + 1))
            if token.string in ("system", "popen", "getoutput", "getstatusoutput", "create_subprocess_shell") \
                    and words is not None:
                pass  # a shell line: its words are read below
            if words is None or program_runs_a_wait(words, live=token.string != "Popen") or any(
                    w in (";", "&&", "||", "|") or re.search(r"[;&|`$]", w) for w in words
                    if token.string in ("system", "popen", "getoutput", "getstatusoutput")):
                report(index, "a program run")
        elif token.type == tokenize.NAME and token.string in ("getattr", "__import__", "import_module") and after == "(":
            arguments = call_arguments(index + 1)
            names = [t for t in arguments if t.type == tokenize.STRING]
            values = [literal(significant.index(t))[0] for t in names]
            if len(arguments) >= 3 and (not names or any(v is None or a_time_name(v) for v in values)):
                report(index, "a name looked up")
        elif token.type == tokenize.STRING:
            value, _ = literal(index)
            if isinstance(value, str) and (value in ("sleep", "timeout") or SHELL_IN_STRING.search(value)
                                           or (value and a_time_name(value) and re.fullmatch(r"\w+", value))):
                report(index, "a shell wait in a string")
    return sorted(found.items())


def split_python_arguments(arguments):
    """A call's argument tokens split at its own commas: [[tokens], ...]."""
    parts, depth, current = [], 0, []
    for token in arguments:
        depth += {"(": 1, "[": 1, "{": 1, ")": -1, "]": -1, "}": -1}.get(token.string, 0)
        if token.string == "," and depth == 0:
            parts.append(current)
            current = []
        else:
            current.append(token)
    if current:
        parts.append(current)
    return parts


def time_out_caught_lines(text):
    """The lines of every try body whose handlers catch a time-out running out (TimeoutExpired,
    TimeoutError, Exception, BaseException, OSError, or anything)."""
    import ast
    try:
        tree = ast.parse(text)
    except (SyntaxError, ValueError):
        return set()
    catching = ("TimeoutExpired", "TimeoutError", "Exception", "BaseException", "SubprocessError", "OSError")
    lines = set()
    for node in ast.walk(tree):
        if isinstance(node, ast.Try):
            names = [n.id if isinstance(n, ast.Name) else n.attr if isinstance(n, ast.Attribute) else ""
                     for handler in node.handlers
                     for n in ([] if handler.type is None else
                               handler.type.elts if isinstance(handler.type, ast.Tuple) else [handler.type])]
            if any(handler.type is None for handler in node.handlers) or any(n in catching for n in names):
                for statement in node.body:
                    lines.update(range(statement.lineno, (statement.end_lineno or statement.lineno) + 1))
    return lines


# ---------------------------------------------------------------- shell, CMake

def logical_lines(text):
    """Lines with backslash continuations joined, each with its first line."""
    joined, start, buffer = [], None, ""
    for number, line in enumerate(text.split("\n"), start=1):
        if start is None:
            start = number
        if line.endswith("\\"):
            buffer += line[:-1] + " "
            continue
        joined.append((start, number, buffer + line))
        buffer, start = "", None
    if buffer:
        joined.append((start, start, buffer))
    return joined


def shell_words(line):
    """The line's commands as lists of words, and its comment, as the shell splits them."""
    lexer = shlex.shlex(line, posix=True, punctuation_chars=";&|()<>")
    lexer.commenters = "#"
    lexer.whitespace_split = True
    commands, words, redirected = [], [], False
    try:
        for word in lexer:
            if word and all(ch in ";&|()<>" for ch in word):
                if re.search(r"[<>]", word):
                    redirected = True  # the next word is a file, and the command goes on
                    continue
                if words:
                    commands.append(words)
                words = []
            elif redirected:
                redirected = False
                if words and re.fullmatch(r"\d+", words[-1]):
                    words.pop()  # 2>file: the 2 was the descriptor
            else:
                words.append(word)
    except ValueError:
        words = line.split()
    if words:
        commands.append(words)
    comment = ""
    match = re.search(r"(?:^|\s)(#.*)$", line)
    if match:
        comment = match.group(1)
    return commands, comment


SHELL_KEYWORDS = {"then", "do", "else", "elif", "if", "while", "until", "!", "{", "}", "time", "done", "fi", "esac"}
# Wrappers run the program after them: a wait may hide behind any of them.
SHELL_WRAPPERS = {"eval", "env", "nice", "setsid", "stdbuf", "xargs", "nohup", "chrt", "ionice", "taskset", "sudo",
                  "su", "busybox", "flock", "unbuffer", "script", "watch", "doas", "runuser", "systemd-run",
                  "parallel", "strace", "ltrace", "valgrind", "cpulimit", "prlimit", "unshare", "nsenter",
                  "chroot", "exec", "builtin", ".", "coproc"}
SHELL_BUILTINS = {"cd", "set", "export", "local", "return", "exit", "shift", "test", "[", "[[", "]]", ":", "true",
                  "false", "echo", "printf", "read", "unset", "wait", "readonly", "declare", "typeset", "umask",
                  "ulimit", "case", "for", "in", "break", "continue", "let", "mapfile", "getopts", "pushd", "popd",
                  "command", "type", "hash", "kill", "function", "select"}


SUBSTITUTION = re.compile(r"\$\(\(([^()]*)\)\)|\$\(((?:[^()]|\((?:[^()]|\([^()]*\))*\))*)\)|<\(([^()]*)\)|`([^`]*)`")


def literal_command(word, functions):
    """A command word the check can name: a literal, or a path whose last part is one."""
    last = word.rsplit("/", 1)[-1]
    if re.search(r"[$`*?\\]", last) or not last:
        return None
    if re.search(r"[$`]", word) and not (last.startswith("tandrel") or last in ALLOWED_TOOLS):
        return None
    return last


# A here-document's operator: `<<<` is a here-string, one word, and hides no lines.
HEREDOC = re.compile(r"(?<!<)<<(?!<)-?\s*(['\"]?)(\w+)\1")


def without_heredocs(text):
    """The script with each here-document's body blanked (lines kept), and the
    bodies fed to a Python interpreter, as (first line, text) to read as Python."""
    lines = text.split("\n")
    python_bodies, index = [], 0
    while index < len(lines):
        match = HEREDOC.search(lines[index].split("#", 1)[0]) if not lines[index].lstrip().startswith("#") else None
        if not match:
            index += 1
            continue
        to_python = re.search(r"\bpython3?\b", lines[index][:match.start()]) is not None
        end = index + 1
        while end < len(lines) and lines[end].strip() != match.group(2):
            end += 1
        if to_python:
            python_bodies.append((index + 2, "\n".join(lines[index + 1:end]) + "\n"))
        for blank in range(index + 1, min(end + 1, len(lines))):
            lines[blank] = ""
        index = end + 1
    return "\n".join(lines), python_bodies


def shell_findings(text, functions=None):
    text, python_bodies = without_heredocs(text)
    found = [(first + number - 1, name) for first, body in python_bodies for number, name in python_findings(body)]
    lines = logical_lines(text)
    if functions is None:
        functions = set(re.findall(r"(?m)^\s*(?:function\s+)?([\w-]+)\s*\(\s*\)", text))
    previous_comment_only = ""
    for first, last, line in lines:
        raw_commands, comment = shell_words(line)
        reason = REASON.match(comment.strip()) or REASON.match(previous_comment_only.strip())
        previous_comment_only = line.strip() if line.strip().startswith("#") else ""
        name = None
        code = line[:line.rfind(comment)] if comment else line
        if re.match(r"\s*(?:while|until)\b", code) and re.search(r"\bdate\b|\bSECONDS\b|\bEPOCH\w*", code):
            name = "a loop on the clock"
        # Arithmetic, (( ... )) and for (( ... )), runs no program.
        code = re.sub(r"\(\((?:[^()]|\([^()]*\))*\)\)", " true ", code)
        # What a substitution runs is read as a line of its own; in its place stands a plain word.
        inner_lines = []

        def stand_in(match):
            inner = next(g for g in match.groups() if g is not None)
            if not match.group(0).startswith("$(("):
                inner_lines.append(inner)
            return "SUBSTITUTED"

        flat = code
        for _ in range(4):
            flat = SUBSTITUTION.sub(stand_in, flat)
        flat = re.sub(r"\b(\w+)\+?=\((?:[^()]*)\)", r"\1=ARRAY", flat)  # an array's words are values
        flat = re.sub(r"(?m)^\s*(?:[^\s()]|\\ )*\)\s", " ", flat) if re.match(r"\s*[^\s()]*(?:\\ [^\s()]*)?\)", flat) \
            else flat  # a case arm's pattern
        commands, _ = shell_words(flat)
        for inner in inner_lines:
            if not name and shell_findings(inner, functions):
                name = shell_findings(inner, functions)[0][1]
        for words in commands:
            if name:
                break
            while words and (words[0] in SHELL_KEYWORDS or re.match(r"^\w+(\[[^]]*\])?\+?=", words[0])):
                words = words[1:]
            if not words:
                continue
            word = words[0]
            program = literal_command(word, functions)
            if program is None:
                name = "a command named by a variable or substitution"
            elif program in functions:
                continue
            elif program == "exec" and len(words) > 1:
                words = words[1:]
                program = literal_command(words[0], functions)
                if program is None or program_runs_a_wait(words) and program not in SHELL_BUILTINS:
                    name = "exec " + str(program)
            elif program == "command" and words[1:2] and words[1] not in ("-v", "-V"):
                name = "a command run through `command`"
            elif program == "trap":
                if words[1:2] and shell_findings(words[1], functions):
                    name = "a trap that waits"
            elif program == "find" and any(w in ("-exec", "-execdir", "-ok", "-okdir") for w in words):
                name = "find running a program"
            elif program in SHELL_WRAPPERS and program != "exec":
                name = program + " running a program"
            elif program in ("sleep", "timeout"):
                name = program
            elif program == "read" and any(w.startswith("-") and "t" in w[1:] for w in words[1:]):
                name = "read -t"
            elif program in SHELL_BUILTINS or program in ("shopt", "source", "pkg-config"):
                continue
            elif program in ("python", "python3") and words[1:2] == ["-"] and re.search(r"<<-?\s*['\"]?\w", line):
                continue  # its script is the here-document, read as Python above
            elif program_runs_a_wait([program] + words[1:], live=not re.search(
                    re.escape(words[-1]) + r"[\"']?\s*&(?!&)", line)):
                name = "a program " + program
            elif script_file_unread([program] + words[1:], line):
                name = "a script the check cannot read, run by " + program
        if name and not reason:
            found.append((first, name))
    return sorted(found)


CMAKE_PROGRAMS = {"${CMAKE_COMMAND}", "${CMAKE_CTEST_COMMAND}", "${Python3_EXECUTABLE}", "Python3::Interpreter",
                  "${BASH}", "bash"}


def cmake_findings(text):
    """Each COMMAND's program must be a literal tool, a target or CMake itself;
    bash only runs a script of the tree, which is read as a script."""
    found = []
    lines = text.split("\n")
    for number, line in enumerate(lines, start=1):
        code = re.sub(r'"[^"]*"', lambda m: m.group(0) if re.search(r"\bsleep\b", m.group(0)) else '""', line)
        code = code.split("#", 1)[0]
        above = lines[number - 2] if number >= 2 else ""
        if REASON.match(line[len(code):].strip()) or REASON.match(above.strip()):
            continue
        name = None
        if re.search(r"(?:^|[\s(])(?:sleep|timeout)(?:[\s)\"]|$)", code) or re.search(r"\bctest_sleep\b", code):
            name = "sleep"
        if name:
            found.append((number, name))
    # Each COMMAND with all its words, over as many lines as it takes: up to the
    # next keyword of the call or its end.
    token = r'"(?:[^"\\]|\\.)*"|[^\s()"]+'
    for command in re.finditer(r"\bCOMMAND\b((?:\s+(?:" + token + r"))*)", text):
        words = [w.strip('"') for w in re.findall(token, command.group(1))]
        for index, word in enumerate(words):
            if re.fullmatch(r"[A-Z][A-Z_]{2,}", word) and word not in ("COMMAND",):
                words = words[:index]
                break
        number = text.count("\n", 0, command.start()) + 1
        above = lines[number - 2] if number >= 2 else ""
        after = lines[number - 1].split("#", 1)[1] if "#" in lines[number - 1] else ""
        if REASON.match(("#" + after).strip()) or REASON.match(above.strip()) or any(n == number for n, _ in found):
            continue
        if not words:
            found.append((number, "a program named on no line"))
            continue
        program, rest = words[0], words[1:]
        if program in CMAKE_PROGRAMS or re.fullmatch(r"\$<TARGET_FILE:\w+>|[\w.+-]+", program) and (
                program in CMAKE_PROGRAMS or not program_runs_a_wait(words) or re.fullmatch(r"tandrel\w*|bench_\w+|\w*[Ff]uzzer", program)):
            if program in CMAKE_PROGRAMS and program_runs_a_wait(["cmake"] + rest):
                found.append((number, "cmake waiting"))
            elif program in ("bash", "${BASH}") and (not rest or rest[0].startswith("-")):
                found.append((number, "bash running a line"))
            continue
        found.append((number, "a program named by a variable" if "$" in program else "a program " + program))
    return sorted(set(found))


def script_findings(text):
    """JavaScript: its timers, blocking waits and child runs, unless a `// clock:` says why."""
    found = []
    lines = text.split("\n")
    for number, line in enumerate(lines, start=1):
        code = line.split("//", 1)[0]
        above = lines[number - 2].strip() if number >= 2 else ""
        if REASON.match(line[len(code):].strip()) or REASON.match(above):
            continue
        match = re.search(r"\b(setTimeout|setInterval|Atomics\s*\.\s*wait(?:Async)?|execSync|execFileSync|spawnSync|"
                          r"exec|execFile|spawn|fork)\s*\(", code)
        if match:
            found.append((number, re.sub(r"\s", "", match.group(1))))
        # Timers and children by another name, and a name made at run time.
        elif re.search(r"['\"](?:node:)?(?:timers(?:/promises)?|child_process|worker_threads)['\"]", code):
            found.append((number, "a module of timers or children"))
        elif re.search(r"\b(?:globalThis|global|window|self|process)\s*\[", code):
            found.append((number, "a name looked up at run time"))
    # A loop that reads the clock, in its condition or its body.
    clock = r"\b(?:Date\s*\.\s*now|performance\s*\.\s*now|hrtime|new\s+Date)\b"
    code_only = "\n".join(line.split("//", 1)[0] for line in lines)
    for loop in re.finditer(r"\b(?:while|for)\s*\(", code_only):
        close = past_parentheses(code_only, loop.end() - 1)
        start, end = braces_from(code_only, close)
        number = code_only.count("\n", 0, loop.start()) + 1
        above = lines[number - 2].strip() if number >= 2 else ""
        if re.search(clock, code_only[loop.end():end]) and not REASON.match(above) \
                and not any(n == number for n, _ in found):
            found.append((number, "a loop on the clock"))
    return sorted(found)


def unreadable_findings(text):
    """A program in a language this check cannot read may wait any way it likes."""
    return [(1, "a program this check cannot read")]


# ---------------------------------------------------------------- the tree

CPP_SUFFIXES = {".cpp", ".h", ".hpp", ".cc", ".cxx", ".hh", ".c", ".hxx", ".inl", ".ipp", ".tpp"}
PYTHON_SUFFIXES = {".py"}
SHELL_SUFFIXES = {".sh", ".bash", ".zsh"}


def kind_of(name, text):
    """How a file is read: by its suffix, the one before `.in`, or its #! line."""
    suffixes = pathlib.PurePath(name).suffixes
    while suffixes and suffixes[-1] in (".in", ".template", ".tmpl"):
        suffixes = suffixes[:-1]
    suffix = suffixes[-1] if suffixes else ""
    if name.endswith("CMakeLists.txt") or suffix == ".cmake":
        return "cmake"
    if suffix in CPP_SUFFIXES:
        return "cpp"
    if suffix in PYTHON_SUFFIXES:
        return "python"
    if suffix in SHELL_SUFFIXES:
        return "shell"
    if suffix in (".js", ".mjs", ".cjs", ".ts"):
        return "script"
    first = text.split("\n", 1)[0]
    if first.startswith("#!"):
        if "python" in first:
            return "python"
        if re.search(r"\b(ba|da|z|k|a|mk)?sh\b", first):
            return "shell"
        return "unreadable"
    return None


READERS = {"cpp": cpp_findings, "python": python_findings, "shell": shell_findings, "cmake": cmake_findings,
           "script": script_findings, "unreadable": unreadable_findings}


DEFINITION = re.compile(r"\b(\w+)\s*\([^;{}()]*(?:\([^;{}()]*\)[^;{}()]*)*\)\s*(?:const\s*)?(?:noexcept\s*)?"
                        r"(?:override\s*)?(?:->\s*[\w:<>]+\s*)?\{")


def functions_defined(root):
    """Names the tree defines with a body, in the application and the tests: a
    call to one is read where it is defined (the tests' own are checked there;
    the application's are the behaviour under test)."""
    names = set()
    for folder in ("app", "tests", "bench"):
        for path in (root / folder).rglob("*"):
            if path.suffix in CPP_SUFFIXES and path.is_file():
                code = split_cpp(path.read_bytes().decode("utf-8", errors="replace"))[0]
                names.update(DEFINITION.findall(code))
    return names - {"if", "while", "for", "switch", "catch", "return"}


def findings_in(text, name, own_functions=frozenset(), kind=None):
    kind = kind or kind_of("x" + name if name.startswith(".") else name, text)
    if kind == "cpp":
        found = merged(cpp_findings(text, own_functions=own_functions), cpp_more_findings(text))
    elif kind in MORE_FINDINGS:
        found = merged(READERS[kind](text), MORE_FINDINGS[kind](text))
    else:
        found = READERS[kind](text) if kind else []
    if kind in ("cpp", "python", "shell", "cmake", "script"):
        found = merged(found, other_names_findings(text, kind))
    found = merged(found, other_clock_findings(text, kind))
    found = merged(found, answer_findings(text, kind))
    found = merged(found, as_read_findings(text, kind))
    found = merged(found, unanswerable_findings(text, kind))
    found = merged(found, route_findings(text, kind))
    return found


# ---------------------------------------------------------------- shell lines

# A child gets its argument vector. The allowed ways to start one are named:
# QProcess given a program and a list of arguments, Python's subprocess given
# a list and no shell, a shell script's own commands, exec* of a literal
# program that is not a shell. Every other way is flagged in tests/, bench/ and
# app/: system/popen/wordexp/startCommand/spawn* however they are reached, an
# exec* of a program held in a variable, a shell given -c (or -ec, -xc) with a
# script that is not a literal, eval of anything not a literal. No `clock:`
# reason excuses one. A literal script that runs its positional arguments as
# code (eval "$1") is the one exception, with `// shell: <why>`; an exec* of a
# program named where its vector is built says so with `// exec: <why>`.
CPP_CHILD_STARTERS = re.compile(
    r"(?<![\w$])(?P<name>system|popen|wordexp|startCommand|splitCommand|execl|execlp|execle|execv|execvp|execve|execvpe|fexecve"
    r"|posix_spawnp?|spawn[lv]p?e?|g_spawn_command_line_(?:sync|async))(?![\w$])")
SHELL_REASON = re.compile(r"^(//+|/\*+|#+)\s*shell:\s*\S.{3,}")
EXEC_REASON = re.compile(r"^(//+|/\*+|#+)\s*exec:\s*\S.{3,}")
# A shell's flag word holding c: -c, -ec, -xc, -lc; never a long option.
SHELL_SCRIPT_FLAG = re.compile(r"-[aefhiklmnprstuvxBCEHP]*c[aefhiklmnprstuvxBCEHP]*")
RUNS_ITS_ARGUMENTS = re.compile(r"\beval\b|(?:^|[;&|(\s])\.\s|\bsource\b|\$\{?[@*0-9]")


def a_shell_name(literal):
    return literal.rsplit("/", 1)[-1] in SHELLS


def cpp_shell_lines(text):
    code, comments, strings = split_cpp(text)
    code = re.sub(r"^[ \t]*#[ \t]*(?:include|pragma|if|ifdef|ifndef|elif|endif|undef)\b[^\n]*",
                  lambda m: " " * len(m.group(0)), code, flags=re.M)
    literal_at = dict(strings)
    found = []

    def reason_for(pattern, number):
        # On the line, or in the comment lines just above it.
        return any(pattern.match(c) for n in (number, number - 1, number - 2) for c in comments.get(n, []))

    for match in CPP_CHILD_STARTERS.finditer(code):
        name = match.group("name")
        before = code[:match.start()].rstrip()
        number = code.count("\n", 0, match.start()) + 1
        if name not in ("startCommand", "splitCommand") and before.endswith((".", "->")):
            continue  # another object's member of that name
        if before.endswith("::"):
            # QLocale::system(), QRandomGenerator::system(): another class's own; std:: and :: are the C library's.
            owner = re.search(r"(\w*)$", before[:-2].rstrip()).group(1)
            # A namespace alias of std (`namespace c = std;`) is std.
            aliases = set(re.findall(r"\bnamespace\s+(\w+)\s*=\s*(?:::\s*)?std\s*;", code))
            if owner not in ("", "std", "QProcess") and owner not in aliases:
                continue
        called = code[match.end():].lstrip().startswith("(")
        taken = re.search(r"(?:&|=)\s*(?:(?:std\s*)?::\s*)?$", before) is not None
        if not (called or taken):
            continue  # a variable or a type of that name
        if name.startswith("exec") or name == "fexecve":
            program = re.match(r"\s*\(\s*(?:\"\"|(\w+))", code[match.end():])
            text_of = literal_at.get(code.find('""', match.end())) if program and program.group(1) is None else None
            if text_of is not None and not a_shell_name(text_of):
                continue  # a literal program that is not a shell, given its own vector
            if text_of is None and reason_for(EXEC_REASON, number):
                continue
            found.append((number, "a program started by " + name))
            continue
        found.append((number, "a shell line" if name in ("system", "popen", "wordexp") else "a program started by " + name))
    # A shell given -c: the script must be a literal; values reach it as its
    # positional arguments. A shell named anywhere in the file (a variable, a
    # setProgram) makes every -c in it a shell's.
    names_a_shell = any(a_shell_name(literal) for _, literal in strings)
    if names_a_shell:
        for index, (offset, literal) in enumerate(strings):
            if not SHELL_SCRIPT_FLAG.fullmatch(literal):
                continue
            after = code[offset + 2:]
            # An element of a list of words or arguments, with more after it (not a comparison, not the last).
            wrapped = r"(?:(?:QStringLiteral|QLatin1String|QString|std::string|\(\s*(?:const\s+)?char\s*\*\s*\))\s*\(?\s*)?$"
            if not re.search(r"[{,(]\s*" + wrapped, code[max(0, offset - 60):offset]) or \
                    not re.match(r"\s*\)?\s*,", after):
                continue
            # Whose flag: the last program named before it in its statement; none there, the file's shell.
            start = max(code.rfind(";", 0, offset), code.rfind("}", 0, offset - 1) if False else -1) + 1
            programs = [text for o, text in strings[:index] if o >= start and text and not text.startswith("-")]
            if programs and not a_shell_name(programs[-1]):
                continue
            script = re.match(r"\s*\)?\s*,\s*(?P<wrapper>(?:QStringLiteral|QLatin1String|QString|std::string)\s*\(\s*)?\"\"(?:\s*\"\")*", after)
            number = code.count("\n", 0, offset) + 1
            if script:
                end = offset + 2 + script.end()
                # The literal ends the argument: a wrapper's parenthesis closes, then the list goes on or ends.
                closed = re.match(r"\s*\)\s*(?=[,}\])])" if script.group("wrapper") else r"\s*(?=[,}\])])", code[end:])
                value = "".join(text for o, text in strings if offset + 2 < o < end)
                if closed is None or value is None:
                    found.append((number, "a shell line built at run time"))
                elif RUNS_ITS_ARGUMENTS.search(value) and re.search(r"\beval\b|(?:^|\s)\.\s|\bsource\b", value) \
                        and not reason_for(SHELL_REASON, number):
                    found.append((number, "a shell running its arguments as a line"))
            else:
                found.append((number, "a shell line built at run time"))
    # A shell started with no script of its own reads one from what is written to it.
    for start in re.finditer(r"\b(\w+)\s*(?:\.|->)\s*start\s*\(\s*(?:QStringLiteral\s*\(\s*)?\"\"", code):
        program = literal_at.get(code.find('""', start.end() - 2))
        if program is None or not a_shell_name(program):
            continue
        rest = code[start.end():past_parentheses(code, code.find("(", start.start()))]
        words = [t for o, t in strings if start.end() <= o < start.end() + len(rest)]
        arguments = re.sub(r"(?:QStringLiteral|QLatin1String|QString|QStringList)\s*|\"\"", "", rest)
        if (words and not all(w.startswith("-") for w in words)) or re.search(r"\w", arguments):
            continue  # a script file or -c, or arguments named elsewhere: read as such
        if re.search(r"\b" + re.escape(start.group(1)) + r"\s*(?:\.|->)\s*write\s*\(", code[start.end():]):
            found.append((code.count("\n", 0, start.start()) + 1, "a shell line on a shell's input"))
    return sorted(set(found))


PYTHON_STARTERS = {"system", "popen", "getoutput", "getstatusoutput", "create_subprocess_shell", "startfile",
                   "execl", "execle", "execlp", "execlpe", "execv", "execve", "execvp", "execvpe", "fexecve",
                   "spawnl", "spawnle", "spawnlp", "spawnlpe", "spawnv", "spawnve", "spawnvp", "spawnvpe",
                   "posix_spawn", "posix_spawnp"}
PYTHON_RUNNERS = {"run", "call", "check_call", "check_output", "Popen", "create_subprocess_exec"}


def python_shell_lines(text):
    try:
        everything = list(tokenize.generate_tokens(io.StringIO(text).readline))
    except (tokenize.TokenError, IndentationError, SyntaxError):
        return [(1, "a program this check cannot read")]
    comments = {}
    for token in everything:
        if token.type == tokenize.COMMENT:
            comments.setdefault(token.start[0], []).append(token.string)
    tokens = [t for t in everything
              if t.type not in (tokenize.COMMENT, tokenize.NL, tokenize.NEWLINE, tokenize.INDENT, tokenize.DEDENT)]
    found = []

    def literal_value(token):
        if token.type != tokenize.STRING or re.match(r"(?i)[rbu]*f", token.string):
            return None
        try:
            value = eval(token.string, {}, {})  # a literal only: the tokenizer said so
        except Exception:
            return None
        return value if isinstance(value, str) else None

    def literal_run(index):
        """The literal strings from index, adjacent ones joined, and where they end; None if not only literals."""
        value, j = "", index
        while j < len(tokens) and tokens[j].type == tokenize.STRING:
            part = literal_value(tokens[j])
            if part is None:
                return None, j
            value += part
            j += 1
        if j == index or j >= len(tokens) or tokens[j].string not in (",", "]", ")", "}"):
            return None, j
        return value, j

    names_a_shell = any(t.type == tokenize.STRING and literal_value(t) is not None and a_shell_name(literal_value(t))
                        for t in tokens)
    for index, token in enumerate(tokens):
        after = tokens[index + 1].string if index + 1 < len(tokens) else ""
        before = tokens[index - 1].string if index else ""
        number = token.start[0]
        if token.type == tokenize.NAME and token.string in PYTHON_STARTERS:
            owner = tokens[index - 2].string if index >= 2 and before == "." else None
            if owner == "platform" or (before == "def"):
                continue  # platform.system(): another module's own
            if token.string.startswith("exec") and after == "(" and index + 2 < len(tokens):
                program = literal_value(tokens[index + 2])
                if program is not None and not a_shell_name(program):
                    continue  # a literal program that is not a shell, given its own vector
            found.append((number, "a shell line" if token.string in ("system", "popen", "getoutput", "getstatusoutput",
                                                                    "create_subprocess_shell") else
                          "a program started by " + token.string))
        elif token.type == tokenize.STRING and literal_value(token) in PYTHON_STARTERS | {"shell"}:
            found.append((number, "a shell line reached by its name"))
        elif token.type == tokenize.NAME and token.string == "split" and before == "." and index >= 2 \
                and tokens[index - 2].string == "shlex" and after == "(" and index + 2 < len(tokens) \
                and literal_run(index + 2)[0] is None:
            # Words cut from a line made at run time: a path with a space becomes two words.
            found.append((number, "a line split into words"))
        elif token.type == tokenize.NAME and token.string == "input" and after == "=" and names_a_shell:
            # A shell given its script on its input.
            found.append((number, "a shell line on a shell's input"))
        elif token.type == tokenize.NAME and token.string == "shell" and after == "=" and index + 2 < len(tokens) \
                and tokens[index + 2].string != "False":
            found.append((number, "a shell line"))
        elif token.type == tokenize.OP and token.string == "**" and before in ("(", ","):
            # Keywords from a mapping may hold shell=True: a runner's call takes them spelt out.
            depth, j = 0, index - 1
            while j >= 0:
                depth += {")": 1, "]": 1, "}": 1, "(": -1, "[": -1, "{": -1}.get(tokens[j].string, 0)
                if depth < 0:
                    break
                j -= 1
            if j >= 1 and tokens[j - 1].string in PYTHON_RUNNERS:
                found.append((number, "a shell line maybe: keywords from a mapping"))
        elif names_a_shell and token.type == tokenize.STRING and literal_value(token) is not None \
                and SHELL_SCRIPT_FLAG.fullmatch(literal_value(token)) and after == ",":
            value, _ = literal_run(index + 2)
            if value is None:
                found.append((number, "a shell line built at run time"))
            elif re.search(r"\beval\b|(?:^|\s)\.\s|\bsource\b", value) and not any(
                    SHELL_REASON.match(c) for n in (number, number - 1) for c in comments.get(n, [])):
                found.append((number, "a shell running its arguments as a line"))
    return sorted(set(found))


def shell_word_is_literal(word):
    """A shell word with nothing expanded in it: single-quoted parts are text."""
    quote, escaped = None, False
    for ch in word:
        if escaped:
            escaped = False
        elif quote == "'":
            quote = None if ch == "'" else quote
        elif ch == "\\":
            escaped = True
        elif ch in "$`":
            return False
        elif ch == '"':
            quote = None if quote == '"' else '"'
        elif ch == "'" and quote is None:
            quote = "'"
    return True


def shell_file_shell_lines(text):
    found = []
    for first, _, line in logical_lines(text):
        try:
            lexer = shlex.shlex(line, posix=False, punctuation_chars=";&|()<>")
            lexer.commenters = "#"
            lexer.whitespace_split = True
            words = list(lexer)
        except ValueError:
            words = line.split()
        commands, current = [], []
        for word in words:
            if word and all(ch in ";&|()<>" for ch in word):
                commands.append(current)
                current = []
            else:
                current.append(word)
        commands.append(current)
        for command in commands:
            program = command[0].strip("\"'").rsplit("/", 1)[-1] if command else ""
            # awk's system() and git's `!` aliases hand a line to sh: only a literal one is safe.
            if program in ("awk", "gawk", "mawk", "nawk") and any(
                    re.search(r"\bsystem\s*\((?!\s*\"[^\"]*\"\s*\))", w) for w in command[1:]):
                found.append((first, "awk running a line"))
                continue
            if program == "git" and re.search(r"alias\.[^=\s]*=\s*[\"']?![^\n]*\$", " ".join(command[1:])):
                found.append((first, "a git alias running a line"))
                continue
            for position, word in enumerate(command):
                bare = word.strip("\"'")
                if bare == "eval" and position + 1 < len(command) and not all(
                        shell_word_is_literal(w) for w in command[position + 1:]):
                    found.append((first, "eval of a line built at run time"))
                    break
                if not (a_shell_name(bare) or (position == 0 and bare.startswith("$"))
                        or (position == 0 and bare in ("script", "flock", "su", "runuser"))):
                    continue
                rest = command[position + 1:]
                # A shell reading its script from a pipe: the line was made before it.
                # (`-s` and what follows it are the script's arguments, not a script.)
                options = rest[:rest.index("-s")] if "-s" in rest else rest
                if a_shell_name(bare) and position == 0 and commands.index(command) > 0 and not [
                        w for w in options if not w.startswith("-")] and not any(
                        SHELL_SCRIPT_FLAG.fullmatch(w.strip("\"'")) for w in rest):
                    found.append((first, "a line piped into a shell"))
                    break
                # script, flock, su hand their -c (bundled any way) or --command to a shell.
                runs_a_shell = not a_shell_name(bare) and not bare.startswith("$")
                flags = [i for i, w in enumerate(rest) if SHELL_SCRIPT_FLAG.fullmatch(w.strip("\"'")) or (
                    runs_a_shell and re.fullmatch(r"-\w*c\w*|--command", w.strip("\"'")))]
                if flags and (flags[0] + 1 >= len(rest) or not shell_word_is_literal(rest[flags[0] + 1])):
                    found.append((first, "a shell line built at run time"))
                    break
    return sorted(set(found))


def cmake_shell_lines(text):
    found = []
    shells = "|".join(sorted(SHELLS))
    for number, line in enumerate(text.split("\n"), start=1):
        code = line.split("#", 1)[0]
        for match in re.finditer(r"(?:^|[\s(\"/])(?:" + shells + r")\"?\s+(?:-[\w-]+\s+)*?-[A-Za-z]*c[A-Za-z]*\s+(\"[^\"]*\"|\S+)", code):
            if re.search(r"\$[{<]|\$ENV\{", match.group(1)):
                found.append((number, "a shell line built at run time"))
        if re.search(r"\bexecute_process\s*\(.*\bCOMMAND\s+\$\{", code) and re.search(r"\s-[A-Za-z]*c[A-Za-z]*\s", code):
            found.append((number, "a shell line built at run time"))
    # The same over lines: a COMMAND's words may run on to the next ones.
    joined = re.sub(r"#[^\n]*", "", text)
    for command in re.finditer(r"\bCOMMAND\s+\"?(?:[^\s\")]*/)?(?:" + shells + r")\"?((?:\s+(?:\"[^\"]*\"|[^\s()\"]+))*)",
                               joined):
        words = re.findall(r'"[^"]*"|[^\s()"]+', command.group(1))
        flags = [i for i, w in enumerate(words) if re.fullmatch(r"-[A-Za-z]*c[A-Za-z]*", w.strip('"'))]
        if flags and flags[0] + 1 < len(words) and re.search(r"\$[{<]|\$ENV\{", words[flags[0] + 1]):
            found.append((joined.count("\n", 0, command.start()) + 1, "a shell line built at run time"))
    return sorted(set(found))


def shell_lines_in(text, name):
    kind = kind_of("x" + name if name.startswith(".") else name, text)
    if kind in MORE_SHELL_LINES:
        return sorted(set(base_shell_lines(text, kind)) | set(MORE_SHELL_LINES[kind](text)))
    return []


def base_shell_lines(text, kind):
    if kind == "cpp":
        return cpp_shell_lines(text)
    if kind == "python":
        return python_shell_lines(text)
    if kind == "shell":
        return shell_file_shell_lines(text)
    if kind == "cmake":
        return cmake_shell_lines(text)
    return []



# ---------------------------------------------------------------- what the readers above leave open

# The readers above name the ways to wait they know; these close what they
# leave open, as the allow-list does for names: a clock read anywhere in a
# loop that has no other way out, a symbol looked up by name, TMOUT, a script
# held in a literal or a here-document (written to a file and run later), and
# a line handed to a shell from inline code.

# A called name holding one of these words reads the clock.
CLOCK_NAME_WORDS = {"time", "times", "clock", "elapsed", "now", "secs", "msecs", "nsecs", "expired", "remaining",
                    "timespec", "timeval", "tick", "ticks", "epoch", "monotonic", "counter", "timeofday",
                    "gettimeofday", "seconds", "utcnow", "deadline"}
CLOCK_TYPES = r"\b(?:QElapsedTimer|QDeadlineTimer|QTime|QDateTime|timespec|timeval|tms|time_t|clock_t|" \
              r"(?:steady|system|high_resolution)_clock|time_point)\b"
CPP_KEYWORDS = {"true", "false", "nullptr", "NULL", "std", "chrono", "const", "auto", "int", "long", "bool", "double",
                "float", "unsigned", "sizeof", "static_cast", "qint64", "int64_t", "uint64_t", "size_t", "not", "and",
                "or", "this_thread", "TIME_UTC", "CLOCK_MONOTONIC", "CLOCK_REALTIME", "CLOCK_BOOTTIME",
                "milliseconds", "microseconds", "nanoseconds", "seconds", "minutes", "hours", "duration_cast",
                "duration", "count", "tv_sec", "tv_nsec", "tv_usec"}
# Names that stand for a function whose address is taken by name at run time.
SYMBOL_LOOKUPS = r"\b(?:dlsym|dlvsym|dlfunc)\s*\(|\bQLibrary\s*::\s*resolve\s*\("


def symbol_lookups(code):
    """Where a function is looked up by name: dlsym and its kin, QLibrary's resolve."""
    libraries = set(re.findall(r"\bQLibrary\s*[*&]?\s*(\w+)", code))
    pattern = SYMBOL_LOOKUPS
    if libraries:
        pattern += r"|\b(?:" + "|".join(map(re.escape, sorted(libraries))) + r")\s*(?:\.|->)\s*resolve\s*\("
    return re.finditer(pattern, code)
REASON_ABOVE_LINES = 3


def a_clock_call(name):
    return any(word in CLOCK_NAME_WORDS for word in name_words(name)) or name in ("time", "times", "clock")


def cpp_clock_reads(text):
    """Offsets where `text` (code) reads the clock: a call of a clock name, or a clock type used."""
    reads = [m.start() for m in re.finditer(r"\b([A-Za-z_]\w*)\s*\(", text) if a_clock_call(m.group(1))
             and m.group(1) not in ("if", "while", "for", "switch", "return", "sizeof")]
    reads += [m.start() for m in re.finditer(CLOCK_TYPES, text)]
    return reads


def braces_from(code, offset):
    """The block opening at `offset` (a `{`), up to its closing brace, or the one statement from there."""
    rest = code[offset:]
    stripped = rest.lstrip()
    start = offset + len(rest) - len(stripped)
    if stripped.startswith("{"):
        depth = 0
        for index in range(start, len(code)):
            depth += {"{": 1, "}": -1}.get(code[index], 0)
            if depth == 0:
                return start, index + 1
        return start, len(code)
    end = code.find(";", start)
    return start, (len(code) if end < 0 else end + 1)


def cpp_loops(code):
    """Every loop: (offset, condition, body)."""
    loops, trailing = [], set()
    for match in re.finditer(r"\bdo\b", code):
        start, end = braces_from(code, match.end())
        after = re.match(r"\s*while\s*\(", code[end:])
        if not after:
            continue
        open_at = end + after.end() - 1
        close = past_parentheses(code, open_at)
        trailing.add(end + after.start() + len(after.group(0)) - len(after.group(0).lstrip()))
        loops.append((match.start(), code[open_at + 1:close - 1], code[start:end]))
    for match in re.finditer(r"\b(while|for)\s*\(", code):
        if match.start() in trailing:
            continue
        open_at = match.end() - 1
        close = past_parentheses(code, open_at)
        inside = code[open_at + 1:close - 1]
        if match.group(1) == "for":
            parts = split_top(inside, ";")
            if len(parts) != 3:
                continue  # a range: it ends with its range
            condition = parts[1]
            body_extra = parts[2]
        else:
            condition, body_extra = inside, ""
        start, end = braces_from(code, close)
        loops.append((match.start(), condition, code[start:end] + ";" + body_extra))
    return loops


def split_top(text, separator):
    parts, depth, part = [], 0, ""
    for ch in text:
        depth += {"(": 1, "[": 1, "{": 1, ")": -1, "]": -1, "}": -1}.get(ch, 0)
        if ch == separator and depth == 0:
            parts.append(part)
            part = ""
        else:
            part += ch
    return parts + [part]


def cpp_clock_names(code):
    """Names that hold a clock's reading: assigned from one, given to one by address, or of a clock's type."""
    names = set(re.findall(CLOCK_TYPES + r"(?:\s*::\s*\w+)*(?:\s*<[^;<>]*>)?\s*[*&]?\s*(\w+)", code))
    for statement in re.split(r"[;{}]", code):
        if not cpp_clock_reads(statement):
            continue
        names.update(re.findall(r"(\w+)\s*(?:(?<![=!<>])=(?!=)|\+=|-=|\{)", statement))
        names.update(re.findall(r"&\s*(\w+)", statement))
        declared = re.match(r"\s*(?:const\s+|constexpr\s+|static\s+)*(?:auto|[\w:<>]+)\s+(\w+)\s*\(", statement)
        if declared:
            names.add(declared.group(1))
    return names


def cpp_only_the_clock(condition, clock_names, constants):
    """A condition with nothing in it but the clock, its readings and constants."""
    text = re.sub(r"(?:\.|->)\s*\w+", " ", condition)  # members of what is read
    text = re.sub(r"\b\w+\s*::", " ", text)
    names = set(re.findall(r"\b[A-Za-z_]\w*\b", text))
    names -= CPP_KEYWORDS | clock_names | constants
    return not {n for n in names if not a_clock_call(n) and not re.fullmatch(r"k[A-Z]\w*|[A-Z][A-Z0-9_]+|\d\w*", n)}


def cpp_guards(body):
    """The conditions under which the body leaves the loop; None for a way out under no condition."""
    guards = []
    for match in re.finditer(r"\b(?:break|return|goto|throw)\b", body):
        before = body[:match.start()]
        guard = None
        for candidate in re.finditer(r"\bif\s*\(", before):
            close = past_parentheses(body, candidate.end() - 1)
            between = body[close:match.start()]
            # The exit is this if's statement: nothing closes it between.
            if between.count("{") >= between.count("}") and ";" not in between.replace("{", ";", 0).split("{")[-1]:
                guard = body[candidate.end():close - 1]
        if guard is None:
            return None
        guards.append(guard)
    return guards


def cpp_loop_findings(code):
    """Loops that read the clock (in the condition or the body) and end on nothing else."""
    found = []
    clock_names = cpp_clock_names(code)
    constants = set(re.findall(r"\b(?:constexpr|const)\s+(?:static\s+)?[\w:<>]+\s+(\w+)\s*(?:=|\{)", code))
    for offset, condition, body in cpp_loops(code):
        if not (cpp_clock_reads(condition) or cpp_clock_reads(body)
                or set(re.findall(r"\b\w+\b", condition)) & clock_names):
            continue
        if not cpp_only_the_clock(condition, clock_names, constants):
            continue
        guards = cpp_guards(body)
        if guards is None:
            continue  # it leaves at once, or on something the check cannot tell: not a loop that waits
        if all(cpp_only_the_clock(g, clock_names, constants) for g in guards):
            found.append((offset, "a pause on the clock running events" if only_runs_events_text(body)
                          else "a loop on the clock"))
    return found


def only_runs_events_text(body):
    body = body.strip().strip(";").strip()
    if body.startswith("{") and body.endswith("}"):
        body = body[1:-1]
    calls = [c for c in body.split(";") if c.strip()]
    return bool(calls) and all(re.fullmatch(r"\s*(?:\(void\)\s*)?(?:\w+\s*::\s*)*(?:processEvents|sendPostedEvents|"
                                            r"qWait|qSleep|sleep_for|usleep|msleep|sleep|yield|spinEventLoop)"
                                            r"\s*\([^;]*\)\s*", c) for c in calls)


def cpp_statement_lines(code, offset):
    """The first and last lines of the statement holding offset."""
    # Back to the last `;` or block brace: a brace that opens a list of values
    # (after `(`, `,`, `=` or another) or closes one is inside the statement.
    start, depth = 0, 0
    for index in range(offset - 1, -1, -1):
        ch = code[index]
        if ch in ")]}":
            depth += 1
        elif ch in "([{":
            if depth:
                depth -= 1
                continue
            if ch == "{" and not re.search(r"[(,={]\s*$", code[max(0, index - 80):index]):
                start = index + 1
                break
        elif ch == ";" and depth == 0:
            start = index + 1
            break
        if ch == "}" and depth == 1 and not re.match(r"\s*[,)};]", code[index + 1:index + 40]):
            start = index + 1
            break
    while start < offset and code[start].isspace():
        start += 1
    end = cpp_statement_end(code, offset)
    return code.count("\n", 0, start) + 1, code.count("\n", 0, end) + 1


def cpp_statement_end(code, offset):
    """Just past the `;` that ends the statement holding offset (at its own depth), or at the bracket that
    closes the list or block holding it."""
    depth = 0
    for index in range(offset, len(code)):
        ch = code[index]
        if ch in "([{":
            depth += 1
        elif ch in ")]}":
            depth -= 1
            if depth < 0:
                return index
        elif ch == ";" and depth == 0:
            return index + 1
    return len(code)


def cpp_statement_reason(code, comments, offset):
    """A `clock:` reason on the statement's lines or in the comment lines just above it."""
    number, last = cpp_statement_lines(code, offset)
    lines = code.split("\n")
    if has_reason(comments, number, last):
        return True
    above = number - 1
    while above >= 1 and number - above <= REASON_ABOVE_LINES and not lines[above - 1].strip():
        if has_reason(comments, above, above):
            return True
        above -= 1
    return False


def statement_reporter(code, comments, found):
    """report(offset, name): a finding at the first line of the statement holding offset, added to
    found unless a `clock:` reason stands on the statement or just above it."""
    def report(offset, name):
        if not cpp_statement_reason(code, comments, offset):
            found.append((cpp_statement_lines(code, offset)[0], name))
    return report


def joined_literals(code, strings):
    """C++ string literals with adjacent ones joined: (offset of the first, text)."""
    joined, previous = [], None
    escapes = {"n": "\n", "t": "\t", "\\": "\\", '"': '"', "'": "'", "r": ""}
    for offset, text in strings:
        text = re.sub(r"\\(.)", lambda m: escapes.get(m.group(1), m.group(1)), text)
        if previous is not None and code.startswith('"', offset) and not code[previous + 2:offset].strip():
            joined[-1] = (joined[-1][0], joined[-1][1] + text)
        else:
            joined.append((offset, text))
        previous = offset
    return joined


# A script's wait, as its own reader names it: in a text that is surely a
# script (a #! line) every finding counts; in one that may be data only these.
SCRIPT_WAITS = {"sleep", "timeout", "read -t", "TMOUT", "a loop on the clock", "exec sleep", "exec timeout",
                "a program this check cannot read"}


def a_script_wait(name):
    """A finding that is a wait whatever the script is for: not a program the
    check does not know, which a sample of a scanner's input may well name."""
    return name in SCRIPT_WAITS or name.startswith(("exec sleep", "exec timeout", "a program sleep",
                                                    "a program timeout")) \
        or name in ("pause", "setitimer", "alarm", "select", "poll", "Timer", "settimeout", "wait_for",
                    "usleep", "nanosleep", "a timer") \
        or re.fullmatch(r"a (?:wait|join|get|acquire|communicate|result) that can wait", name) is not None


def script_text_waits(text):
    """The waits a text holds when run as the script it looks like: by its #!
    line, or as a shell line or a Python program that sleeps."""
    if text.startswith("#!"):
        # A script kept as data (a scanner's sample) is not read for its programs, only for its waits.
        kind = kind_of("script", text)
        if kind in ("shell", "python"):
            return [name for _, name in findings_in(text, "script", kind=kind) if a_script_wait(name)]
        if "settings files written for a tool" not in RULES_OFF:
            # A script for a tool of the list (#!/usr/bin/xdotool): its lines are the tool's words.
            first = text.split("\n", 1)[0][2:].split()
            tool = first[-1].rsplit("/", 1)[-1] if first else ""
            if tool in TOOL_CONTRACTS:
                words = [tool]
                for line in text.split("\n")[1:]:
                    if line.strip() and not line.lstrip().startswith("#"):
                        try:
                            words += shlex.split(line)
                        except ValueError:
                            return [tool + " script the check cannot read"]
                if program_runs_a_wait(words):
                    return ["a " + tool + " script that paces itself or runs a program"]
        return []
    if not re.search(r"(?:^|[;&|(\s])(?:sleep|timeout)\s+\S|\bread\s|\bTMOUT\b|\bwhile\b|\buntil\b|\bimport\b", text):
        return []
    names = [name for _, name in findings_in(text, "script", kind="shell") if a_script_wait(name)]
    if re.search(r"\bimport\b|\btime\s*\.", text):
        try:
            compile(text, "script", "exec")
            names += [name for _, name in findings_in(text, "script", kind="python") if a_script_wait(name)]
        except (SyntaxError, ValueError):
            pass
    if re.search(r"\bTMOUT\b", text):
        names.append("TMOUT")
    if re.search(r"\b(?:execute_process|ctest_sleep|cmake_language)\s*\(|-E\s+sleep\b", text):
        names += [name for _, name in findings_in(text, "script.cmake", kind="cmake")]
    return names


def cpp_more_findings(text):
    code, comments, strings = split_cpp(text)
    found = []

    report = statement_reporter(code, comments, found)

    for offset, name in cpp_loop_findings(code):
        report(offset, name)
    # A timed wait whose answer only ends the child when time is up, or is put aside.
    for match in re.finditer(r"\b(?:\w+\s*(?:\.|->)\s*)+(waitFor\w+|qWaitFor\w*)\s*\(", code):
        arguments = code[match.end():past_parentheses(code, match.end() - 1) - 1].strip()
        if arguments in ("", "-1", "0"):
            continue
        after = code[past_parentheses(code, match.end() - 1):][:200]
        before = code[max(0, match.start() - 200):match.start()]
        if re.search(r"\bif\s*\(\s*!\s*$", before) and re.match(
                r"\s*\)\s*\{?\s*(?:[\w\[\]]+\s*(?:\.|->)\s*)*(?:kill|terminate|close|abort|endProcess|disconnect\w*)\s*\(",
                after):
            # A deadline for an end that was asked for (a signal, input closed, a word to quit), or
            # whose miss is a failure, waits for a state; one for an end nobody asked for is a pause.
            block = after[:after.find("}") if after.lstrip(") \n").startswith("{") else after.find(";") + 1]
            block = after[:200] if block == "" else block
            asked = re.search(r"terminate\s*\(|\bkill\s*\([^;]*SIG(?:TERM|INT|HUP|QUIT)|close(?:Write|Read)Channel|"
                              r"(?:\.|->)\s*write\s*\(", before)
            failed = re.search(r"\breturn\s+(?:false|std::nullopt|\{\s*\}|nullptr|-1)|\b(?:ADD_FAILURE|FAIL|GTEST_FAIL|"
                               r"qWarning|qCritical)\b|=\s*false\s*;", after[:300])
            if not asked and not failed:
                report(match.start(), "a timed wait that ends the child when time is up")
            continue
        if re.search(r"\bstd\s*::\s*ignore\s*=\s*$", before):
            report(match.start(), "a timed wait whose answer is dropped")
            continue
        if re.search(r"\b(?:EXPECT|ASSERT)_FALSE\s*\(\s*$|\bQVERIFY\s*\(\s*!\s*$", before):
            # It passes only once its time has run out: a pause; stillTrueAfter holds a quiet while.
            report(match.start(), "a timed wait expected to run out")
            continue
        assigned = re.search(r"\b(\w+)\s*(?:=|\{)\s*$", before)
        if assigned:
            name = assigned.group(1)
            rest = code[past_parentheses(code, match.end() - 1):]
            uses = [u.start() for u in re.finditer(r"\b" + re.escape(name) + r"\b", rest)]
            aside = [u for u in uses if re.search(r"(?:Q_UNUSED\s*\(|\(\s*void\s*\)|std\s*::\s*ignore\s*=)\s*$",
                                                  rest[max(0, u - 30):u])]
            if len(aside) == len(uses):
                report(match.start(), "a timed wait whose answer is dropped")
    literals = joined_literals(code, strings)
    literal_at = dict(literals)
    for match in symbol_lookups(code):
        arguments = code[match.end():past_parentheses(code, match.end() - 1) - 1]
        last = split_top(arguments, ",")[-1]
        quoted = re.fullmatch(r"\s*(?:QStringLiteral\s*\(\s*|QByteArrayLiteral\s*\(\s*)?(\"\")[\s\")]*", last)
        symbol = None
        if quoted:
            at = match.end() + len(arguments) - len(last) + quoted.start(1)
            symbol = literal_at.get(at)
        if symbol is None or a_time_name(symbol) or symbol in PYTHON_STARTERS or re.match(r"(?:system|popen|exec|spawn|posix_spawn)", symbol):
            report(match.start(), "a function looked up by name")
    for offset, literal in literals:
        if "TMOUT" in re.findall(r"\w+", literal):
            report(offset, "TMOUT")
        elif script_text_waits(literal):
            report(offset, "a script in a literal that waits")
    return found


def python_more_findings(text):
    try:
        tokens = list(tokenize.generate_tokens(io.StringIO(text).readline))
    except (tokenize.TokenError, IndentationError, SyntaxError):
        return []
    comments = {}
    for token in tokens:
        if token.type == tokenize.COMMENT:
            comments.setdefault(token.start[0], []).append(token.string)
    code_lines = {n for t in tokens if t.type not in (tokenize.COMMENT, tokenize.NL, tokenize.NEWLINE,
                                                       tokenize.INDENT, tokenize.DEDENT, tokenize.ENDMARKER)
                  for n in range(t.start[0], t.end[0] + 1)}
    found = []

    def report(number, name):
        lines = [number] + [n for n in range(number - 1, max(0, number - 1 - REASON_ABOVE_LINES), -1)]
        for n in lines:
            if n != number and n in code_lines:
                break
            if any(REASON.match(c) for c in comments.get(n, [])):
                return
        found.append((number, name))

    significant = [t for t in tokens if t.type not in (tokenize.COMMENT, tokenize.NL)]
    clocks = {"time", "monotonic", "perf_counter", "monotonic_ns", "perf_counter_ns", "time_ns", "now", "utcnow",
              "process_time", "process_time_ns", "thread_time", "clock_gettime", "clock_gettime_ns", "today",
              "timestamp"}
    modules = {"time", "datetime"}
    for index, token in enumerate(significant[:-3]):
        if token.string == "as" and significant[index - 1].string in clocks | modules:
            (clocks if significant[index - 1].string in clocks else modules).add(significant[index + 1].string)
        if token.string == "import" and index and significant[index - 1].string in modules:
            j = index + 1
            while j < len(significant) and significant[j].type != tokenize.NEWLINE:
                if significant[j].type == tokenize.NAME and significant[j].string not in ("as", "strftime", "strptime"):
                    clocks.add(significant[j].string)
                j += 1

    def reads_clock(part):
        for i, t in enumerate(part):
            if t.type != tokenize.NAME:
                continue
            after = part[i + 1].string if i + 1 < len(part) else ""
            before = part[i - 1].string if i else ""
            owner = part[i - 2].string if i >= 2 else ""
            if after == "(" and (t.string in clocks or (before == "." and owner in modules
                                                          and t.string not in ("strftime", "strptime", "sleep"))):
                return True
        return False

    # A clock by another name: `clock = time.monotonic`, `now = monotonic`.
    for index, token in enumerate(significant[:-3]):
        if token.type == tokenize.NAME and significant[index + 1].string == "=":
            value = [t.string for t in significant[index + 2:index + 5]]
            if (value[:1] and value[0] in clocks and (len(value) < 2 or value[1] != "(")) or (
                    len(value) == 3 and value[0] in modules | {"os"} and value[1] == "." and value[2] in clocks | {"times"}):
                clocks.add(token.string)
    clocks.add("times")  # os.times(): its elapsed real time is the clock
    clock_names = set()
    statement = []
    for token in significant:
        if token.type == tokenize.NEWLINE:
            if reads_clock(statement):
                for i, t in enumerate(statement[:-1]):
                    if t.type == tokenize.NAME and statement[i + 1].string in ("=", "+=", "-="):
                        clock_names.add(t.string)
            statement = []
        else:
            statement.append(token)

    def only_the_clock(part):
        names = set()
        for i, t in enumerate(part):
            if t.type != tokenize.NAME or (i and part[i - 1].string == "."):
                continue
            names.add(t.string)
        names -= {"True", "False", "None", "not", "and", "or", "is", "in", "abs", "int", "float", "os"}
        names -= clocks | modules | clock_names
        return not {n for n in names if not re.fullmatch(r"[A-Z][A-Z0-9_]*", n)}

    for index, token in enumerate(significant):
        if token.type != tokenize.NAME or token.string != "while":
            continue
        j = index + 1
        while j < len(significant) and significant[j].string != ":":
            j += 1
        condition = significant[index + 1:j]
        # The body: the rest of the line, or the indented block after it.
        k = j + 1
        if k < len(significant) and significant[k].type == tokenize.NEWLINE and k + 1 < len(significant) \
                and significant[k + 1].type == tokenize.INDENT:
            depth, k = 1, k + 2
            start = k
            while k < len(significant) and depth:
                depth += {tokenize.INDENT: 1, tokenize.DEDENT: -1}.get(significant[k].type, 0)
                k += 1
            body = significant[start:k]
        else:
            start = k
            while k < len(significant) and significant[k].type != tokenize.NEWLINE:
                k += 1
            body = significant[start:k]
        if not (reads_clock(condition) or reads_clock(body) or {t.string for t in condition} & clock_names):
            continue
        if not only_the_clock(condition):
            continue
        guards, free = [], False
        for e, t in enumerate(body):
            if t.type == tokenize.NAME and t.string in ("break", "return", "raise"):
                # The if (or elif) whose block holds it: the last one opened before it on a lesser or equal indent.
                g = e - 1
                while g >= 0 and body[g].string not in ("if", "elif"):
                    g -= 1
                if g < 0:
                    free = True
                    break
                h = g + 1
                while h < e and body[h].string != ":":
                    h += 1
                guards.append(body[g + 1:h])
        if free:
            continue
        if all(only_the_clock(g) for g in guards):
            report(token.start[0], "a loop on the clock")
    # Strings: TMOUT, and scripts that wait (written to a file and run, or handed to a tool).
    for index, token in enumerate(significant):
        if token.type == tokenize.NAME and token.string in ("usleep", "nanosleep", "clock_nanosleep", "msleep") \
                and index and significant[index - 1].string == ".":
            report(token.start[0], token.string)
        # A main loop's timer, or an event loop's call later: it fires when the clock says.
        if token.type == tokenize.NAME and token.string in ("timeout_add", "timeout_add_seconds", "call_later",
                                                            "call_at", "setTimeout", "after") \
                and index and significant[index - 1].string == "." and index + 2 < len(significant) \
                and significant[index + 1].string == "(" and significant[index + 2].string not in ("0", "0.0"):
            report(token.start[0], "a timer")  # at 0 it is the next turn of the loop, no time
        if token.type != tokenize.STRING or (index and significant[index - 1].type == tokenize.STRING):
            continue
        value, j = "", index
        while j < len(significant) and significant[j].type == tokenize.STRING:
            try:
                part = eval(significant[j].string, {}, {})  # a literal only: the tokenizer said so
            except Exception:
                part = None
            value = value + part if isinstance(part, str) and value is not None else None
            j += 1
        if value is None:
            continue
        if "TMOUT" in re.findall(r"\w+", value):
            report(token.start[0], "TMOUT")
        elif "\n" in value or value.startswith("#!") or re.search(r"[;&|]", value) or len(value.split()) > 1:
            if script_text_waits(value):
                report(token.start[0], "a script in a literal that waits")
    return found


def shell_more_findings(text):
    """TMOUT, here-documents read as the scripts they are, clock reads in a loop's body."""
    found = []
    lines = text.split("\n")

    def reason_at(number):
        for n in range(number, max(0, number - 1 - REASON_ABOVE_LINES), -1):
            line = lines[n - 1]
            comment = re.search(r"(?:^|\s)(#.*)$", line)
            if comment and REASON.match(comment.group(1).strip()):
                return True
            if n != number and not line.strip().startswith("#"):
                return False
        return False

    # Every here-document's body, whatever reads it: a file written now may be run later.
    index = 0
    while index < len(lines):
        match = HEREDOC.search(lines[index].split("#", 1)[0]) if not lines[index].lstrip().startswith("#") else None
        if not match:
            index += 1
            continue
        end = index + 1
        while end < len(lines) and lines[end].strip() != match.group(2):
            end += 1
        body = "\n".join(lines[index + 1:end]) + "\n"
        if not re.search(r"\bpython3?\b", lines[index][:match.start()]) and script_text_waits(body) \
                and not reason_at(index + 1):
            found.append((index + 1, "a script in a here-document that waits"))
        index = end + 1
    blanked, _ = without_heredocs(text)
    blank_lines = blanked.split("\n")
    code_only = "\n".join(re.sub(r"(?:^|\s)#.*$", "", line) if not line.lstrip().startswith("#!") else ""
                          for line in blank_lines)
    for number, line in enumerate(code_only.split("\n"), start=1):
        if re.search(r"\bTMOUT\b", line) and not reason_at(number):
            found.append((number, "TMOUT"))
        # Text written to a file by echo or printf is a script once run.
        for command in re.finditer(r"\b(?:echo|printf)\s+((?:'[^']*'|\"[^\"]*\"|[^\s;&|>])+(?:\s+(?:'[^']*'|\"[^\"]*\"|[^\s;&|>]+))*)\s*>>?", line):
            try:
                words = shlex.split(command.group(1))
            except ValueError:
                continue
            script = " ".join(w for w in words if not w.startswith("-")).replace("\\n", "\n")
            if script_text_waits(script) and not reason_at(number):
                found.append((number, "a script written to a file that waits"))
    # A loop that reads the clock in its body and ends on nothing else.
    clock = r"\bdate\b|\bSECONDS\b|\bEPOCH\w*|%\([^)]*\)T|/proc/uptime"
    words_text = code_only
    for match in re.finditer(r"(?:^|[;&|{(]\s*|\bdo\s+|\bthen\s+)(while|until)\b", words_text, flags=re.M):
        start = match.end()
        do = re.search(r"[;\n]\s*do\b", words_text[start:])
        if not do:
            continue
        condition = words_text[start:start + do.start()]
        depth, position, body_end = 1, start + do.end(), None
        for word in re.finditer(r"\b(do|done)\b", words_text[position:]):
            depth += 1 if word.group(1) == "do" else -1
            if depth == 0:
                body_end = position + word.start()
                break
        body = words_text[position:body_end if body_end else len(words_text)]
        if not re.search(clock, condition + body):
            continue
        only_clock = lambda part: not re.search(r"\$\{?(?!SECONDS|EPOCH|end\b|now\b|start\b|deadline\b)[A-Za-z_]", part) \
            and not re.search(r"-[efdsrwxp]\s", part)
        if not only_clock(re.sub(clock, " ", condition)):
            continue
        guards = re.findall(r"([^;&|\n]*)(?:&&|\|\|)\s*break\b|\bif\s+([^;\n]*);?\s*then\s+break\b", body)
        if any(not only_clock(re.sub(clock, " ", a or b)) for a, b in guards):
            continue
        number = words_text.count("\n", 0, match.start(1)) + 1
        if not reason_at(number):
            found.append((number, "a loop on the clock"))
    return found


def cmake_more_findings(text):
    found = []
    lines = text.split("\n")
    for number, line in enumerate(lines, start=1):
        code = line.split("#", 1)[0]
        above = lines[number - 2] if number >= 2 else ""
        if REASON.match(line[len(code):].strip()) or REASON.match(above.strip()):
            continue
        if re.search(r"\bTMOUT\b", code):
            found.append((number, "TMOUT"))
    # A program ended by execute_process's TIMEOUT is a wait of that long.
    for call in re.finditer(r"\bexecute_process\s*\(", text):
        inside = text[call.end():past_parentheses(text, call.end() - 1)]
        timeout = re.search(r"\bTIMEOUT\b", re.sub(r"#[^\n]*", "", inside))
        if timeout:
            number = text.count("\n", 0, call.start()) + 1
            above = lines[number - 2] if number >= 2 else ""
            if not REASON.match(above.strip()):
                found.append((number, "a program ended by its TIMEOUT"))
    for match in re.finditer(r'"((?:[^"\\]|\\.)*)"', text):
        value = match.group(1).replace("\\n", "\n").replace('\\"', '"')
        if ("\n" in value or " " in value) and script_text_waits(value):
            number = text.count("\n", 0, match.start()) + 1
            above = lines[number - 2] if number >= 2 else ""
            if not REASON.match(above.strip()):
                found.append((number, "a script in a string that waits"))
    return found


# ---------------------------------------------------------------- settings that make a tool run

# Variables a tool reads as more of its own words or as a program to run: set
# for a child, they make a plain tool run a program or take its time (git's
# editor, pager, ssh and settings by the environment, tar's and the
# compressors' options, an interpreter's start-up code, a shell's ENV).
PLAIN_GIT_VARIABLES = {"GIT_TERMINAL_PROMPT", "GIT_AUTHOR_NAME", "GIT_AUTHOR_EMAIL", "GIT_AUTHOR_DATE",
                       "GIT_COMMITTER_NAME", "GIT_COMMITTER_EMAIL", "GIT_COMMITTER_DATE", "GIT_CONFIG_NOSYSTEM",
                       "GIT_OPTIONAL_LOCKS", "GIT_ADVICE", "GIT_DEFAULT_HASH"}
RUNNING_VARIABLES = re.compile(
    r"GIT_\w+|npm_config_\w+|NPM_CONFIG_\w+|\w*(?:_OPTIONS|_OPTS|OPT|EDITOR|PAGER|ASKPASS|_COMMAND|_CMD|_PRELOAD|"
    r"_AUDIT|STARTUP|_FLAGS)|GZIP|BZIP2?|XZ_DEFAULTS|ZIP|UNZIP|PERL5DB|PERL5LIB|RUBYLIB|PYTHONINSPECT|PYTHONPATH|"
    r"NODE_PATH|BASH_ENV|ENV|PROMPT_COMMAND|SHELLOPTS|BASHOPTS|BROWSER|TERMINAL|LESSOPEN|LESSCLOSE|"
    r"CHROME_WRAPPER|SHELL|PS4|XDG_CONFIG_DIRS|XDG_DATA_DIRS")


def a_running_variable(name):
    return RUNNING_VARIABLES.fullmatch(name) is not None and name not in PLAIN_GIT_VARIABLES


def a_plain_setting(name, value):
    """A setting whose value the check reads and finds plain: a program
    variable naming a plain tool or a script of the tree's fixtures (read where
    it lies), a search path of the system's own folders."""
    if value.startswith("FIXTURE/"):
        return True
    if re.fullmatch(r"\w*(?:PATH|LIB)", name):
        return all(re.fullmatch(r"/usr/(?:share|lib)/[\w./+-]*", part) for part in value.split(":"))
    if re.fullmatch(r"\w*(?:EDITOR|PAGER|ASKPASS|_COMMAND|_CMD|SHELL|BROWSER|TERMINAL)", name) and not name.startswith("GIT_"):
        try:
            words = shlex.split(value)
        except ValueError:
            return False
        return bool(words) and not program_runs_a_wait(words)
    return False


def environment_findings(text, kind):
    """Where a test sets such a variable for what it runs: as a shell
    assignment or export, a name given to qputenv/setenv/an environment's
    insert (a literal holding just the name or NAME=value), a Python keyword
    or mapping key, a CMake ENVIRONMENT or ENV{}."""
    found = []
    if kind == "shell":
        for number, line in enumerate(without_heredocs(text)[0].split("\n"), start=1):
            code = re.sub(r"(?:^|\s)#.*$", "", line)
            for match in re.finditer(r"(?:^|[\s;&|(`])(?:export\s+|declare\s+-\w+\s+|local\s+|readonly\s+|env\s+)?"
                                     r"([A-Za-z_]\w*)\+?=", code):
                if a_running_variable(match.group(1)):
                    found.append((number, "a setting that makes a tool run: " + match.group(1)))
            for match in re.finditer(r"\bexport\s+((?:[A-Za-z_]\w*\s*)+)", code):
                for name in match.group(1).split():
                    if a_running_variable(name):
                        found.append((number, "a setting that makes a tool run: " + name))
        return found
    if kind == "cmake":
        for number, line in enumerate(text.split("\n"), start=1):
            code = line.split("#", 1)[0]
            for name in re.findall(r"(?:^|[\s\";(])([A-Za-z_]\w*)=|ENV\{(\w+)\}", code):
                name = name[0] or name[1]
                if a_running_variable(name):
                    found.append((number, "a setting that makes a tool run: " + name))
        return found
    if kind == "cpp":
        code, _, strings = split_cpp(text)
        strings = joined_literals(code, strings)
        literal_at = dict(strings)
        for offset, literal in strings:
            name = re.fullmatch(r"([A-Za-z_]\w*)(?:=(?:(?!\\n)[^\n])*)?", literal)
            if name and a_running_variable(name.group(1)) and (
                    "=" in literal or re.search(r"\b(?:qputenv|setenv|putenv|unsetenv|insert|qEnvironmentVariable\w*|"
                                                r"getenv|remove|value|setEnvironment)\s*\(\s*(?:QStringLiteral\s*\(\s*|"
                                                r"QLatin1String\s*\(\s*)?$", code[max(0, offset - 80):offset])):
                if re.search(r"\b(?:qEnvironmentVariable\w*|getenv|value|remove|unsetenv)\s*\(\s*(?:QStringLiteral\s*\(\s*)?$",
                             code[max(0, offset - 80):offset]):
                    continue  # read or taken away, not set
                value = literal.split("=", 1)[1] if "=" in literal else None
                given = re.match(r"\s*\)?\s*,\s*(?:QStringLiteral\s*\(\s*|QByteArrayLiteral\s*\(\s*)?"
                                 r"(TANDREL_TEST_FIXTURES\s*)?\"\"\s*\)?\s*[,)]", code[offset + 2:])
                if value is None and given:
                    value = literal_at.get(code.find('""', offset + 2 + given.start()))
                    value = ("FIXTURE" + value) if given.group(1) and value is not None else value
                if value is not None and a_plain_setting(name.group(1), value):
                    continue
                found.append((code.count("\n", 0, offset) + 1, "a setting that makes a tool run: " + name.group(1)))
        return found
    if kind == "python":
        try:
            tokens = [t for t in tokenize.generate_tokens(io.StringIO(text).readline)
                      if t.type not in (tokenize.COMMENT, tokenize.NL)]
        except (tokenize.TokenError, IndentationError, SyntaxError):
            return found
        for index, token in enumerate(tokens):
            after = tokens[index + 1].string if index + 1 < len(tokens) else ""
            name = None
            if token.type == tokenize.STRING and not re.match(r"(?i)[rbu]*f", token.string):
                try:
                    value = eval(token.string, {}, {})  # a literal only: the tokenizer said so
                except Exception:
                    value = None
                if isinstance(value, str):
                    held = re.fullmatch(r"([A-Za-z_]\w*)(?:=[^\n]*)?", value)
                    if held and ("=" in value or after in (":", "]", ",")):
                        name = held.group(1)
            elif token.type == tokenize.NAME and after == "=" and index and tokens[index - 1].string in ("(", ","):
                name = token.string  # dict(os.environ, GIT_EDITOR=...), environ.update(...)
            if name and a_running_variable(name):
                found.append((token.start[0], "a setting that makes a tool run: " + name))
        return found
    if kind == "script":
        for number, line in enumerate(text.split("\n"), start=1):
            code = line.split("//", 1)[0]
            for name in re.findall(r"\b([A-Za-z_]\w*)\s*['\"]?\s*[:=](?!=)", code):
                if a_running_variable(name):
                    found.append((number, "a setting that makes a tool run: " + name))
        return found
    return found


# ---------------------------------------------------------------- waits by other names

# Qt's and the suite's ways to turn the event loop, through any receiver
# (qApp->, QCoreApplication::instance()->, a dispatcher): a loop that does
# nothing else turns it a number of times, a wait by count.
EVENT_TURN = re.compile(r"\s*(?:\(void\)\s*)?(?:(?:\w+|\w+\s*\(\s*\))\s*(?:::|->|\.)\s*)*(?:processEvents|sendPostedEvents|"
                        r"qWait|qSleep|sleep_for|usleep|msleep|sleep|yield|yieldCurrentThread|spinEventLoop|"
                        r"deliverPostedEvents|flush)\s*\([^;]*\)\s*")
# Everything Qt drives by the clock: timers, time lines and animations (their state is time passing).
TIMER_TYPES = r"\b(?:QTimer|QBasicTimer|QChronoTimer|QTimeLine|Q\w*Animation(?:Group)?)\b"


def only_turns_events(body):
    body = body.strip().strip(";").strip()
    if body.startswith("{") and body.endswith("}"):
        body = body[1:-1]
    # A for loop's step (++i, n -= 1) is counting, not work.
    calls = [c for c in body.split(";") if c.strip()
             and not re.fullmatch(r"\s*(?:\+\+|--)?\s*\w+\s*(?:\+\+|--|[+-]=\s*\w+)?\s*", c)]
    return bool(calls) and all(EVENT_TURN.fullmatch(c) for c in calls)


def timer_names(code):
    names = set(re.findall(TIMER_TYPES + r"\s*[*&]?\s*(\w+)\s*[;({=,)]", code))
    names |= set(re.findall(r"\b(\w+)\s*(?:=|\{)\s*(?:new\s+|std::make_unique\s*<\s*|std::make_shared\s*<\s*)" + TIMER_TYPES, code))
    names |= set(re.findall(r"<\s*" + TIMER_TYPES + r"\s*>\s*(\w+)", code))
    return names - {"timeout", "singleShot"}


def cpp_other_names(text):
    code, comments, strings = split_cpp(text)
    found = []

    report = statement_reporter(code, comments, found)

    timers = timer_names(code)
    constants = set(re.findall(r"\b(?:constexpr|const)\s+(?:static\s+)?[\w:<>]+\s+(\w+)\s*(?:=|\{)", code))
    for offset, condition, body in cpp_loops(code):
        plain = re.sub(r"(?:\.|->)\s*\w+\s*\(\s*\)", "", condition)
        names = set(re.findall(r"\b[A-Za-z_]\w*\b", re.sub(r"\b\w+\s*::", " ", plain))) - CPP_KEYWORDS - constants
        # A timer's own state (running, time left) is the clock by another name.
        plain_names = {n for n in names if not re.fullmatch(r"k[A-Z]\w*|[A-Z][A-Z0-9_]+", n)}
        if plain_names and plain_names <= timers | {"isActive", "remainingTime", "remainingTimeAsDuration"} \
                and names & timers:
            report(offset, "a loop on a timer")
            continue
        if not only_turns_events(body):
            continue
        # A loop that only turns the event loop, on nothing but a counter: a count of turns.
        calls = re.search(r"\w\s*\(|(?:\.|->)", condition)
        counters = {n for n in names if re.search(r"(?:\+\+|--)\s*" + n + r"\b|\b" + n + r"\s*(?:\+\+|--|\+=|-=)",
                                                      condition + ";" + body)}
        if not calls and names <= counters | {n for n in names if re.fullmatch(r"k[A-Z]\w*|[A-Z][A-Z0-9_]+", n)}:
            report(offset, "a count of turns")
    for match in re.finditer(r"\bfor\s*\(", code):
        inside = code[match.end():past_parentheses(code, match.end() - 1) - 1]
        if len(split_top(inside, ";")) == 1 and ":" in inside:
            start, end = braces_from(code, past_parentheses(code, match.end() - 1))
            if only_turns_events(code[start:end]):
                report(match.start(), "a count of turns")
    # A wait whose condition is only a timer's state.
    for match in re.finditer(r"\b(?:waitUntil|stillTrueAfter|qWaitFor|QTRY_\w+)\s*\(", code):
        arguments = code[match.end():past_parentheses(code, match.end() - 1) - 1]
        for returned in re.findall(r"\breturn\b([^;]*);", arguments) + [arguments]:
            plain = re.sub(r"(?:\.|->)\s*\w+\s*\(\s*\)", "", returned)
            # A qualified constant (QTimeLine::NotRunning) is no state of its own.
            plain = re.sub(r"\b\w+(?:\s*::\s*\w+)+", "", plain)
            names = {n for n in set(re.findall(r"\b[A-Za-z_]\w*\b", plain)) - CPP_KEYWORDS - constants
                     if not re.fullmatch(r"k[A-Z]\w*|[A-Z][A-Z0-9_]+", n)}
            if names & timers and names <= timers | {"return"}:
                report(match.start(), "a wait on a timer")
                break
    # A helper that runs a tool the suite lists with its caller's words: the
    # words at each call are that tool's, read as such.
    literal_at = dict(strings)
    for definition in re.finditer(r"\b(\w+)\s*\(([^;{}()]*)\)\s*(?:const\s*)?\{", code):
        body_end = code.find("\n}", definition.end())
        body = code[definition.end():body_end if body_end > 0 else len(code)]
        run = re.search(r"(?:execute|start|startDetached)\s*\(\s*(?:QStringLiteral\s*\(\s*)?\"\"\s*\)?\s*,\s*(\w+)\b", body)
        if not run or not re.search(r"\b" + re.escape(run.group(1)) + r"\s*$", definition.group(2).split(",")[0]) \
                and not any(re.search(r"\b" + re.escape(run.group(1)) + r"\s*(?:=[^,]*)?$", p)
                            for p in definition.group(2).split(",")):
            continue
        program = literal_at.get(definition.end() + run.start() + run.group(0).index('""'))
        if not program:
            continue
        for call in re.finditer(r"(?<![\w.>:])" + re.escape(definition.group(1)) + r"\s*\(", code):
            if call.start() == definition.start():
                continue
            end = past_parentheses(code, call.end() - 1)
            words = [program] + [t for o, t in strings if call.end() <= o < end]
            if len(words) > 1 and program_runs_a_wait(words):
                report(call.start(), "a program run through " + definition.group(1))
    # A program set by name and its words set apart: read together.
    for setting in re.finditer(r"\b(\w+)\s*(?:\.|->)\s*setProgram\s*\(\s*(?:QStringLiteral\s*\(\s*)?\"\"", code):
        program = literal_at.get(code.find('""', setting.start()))
        if not program:
            continue
        for arguments in re.finditer(r"\b" + re.escape(setting.group(1)) + r"\s*(?:\.|->)\s*setArguments\s*\(", code):
            end = past_parentheses(code, arguments.end() - 1)
            words = [program] + [t for o, t in strings if arguments.end() <= o < end]
            if program_runs_a_wait(words):
                report(arguments.start(), "a program run with the words set apart")
    return found


ENVIRONMENT_NAME = re.compile(r"(?i)\w*env\w*")


def python_environment_names_made(tokens, comments):
    """A setting of the environment whose name is made at run time
    (os.environ["GIT_" + x] = ..., env[name] = ..., putenv(name, ...),
    environ.update(mapping), dict(os.environ, **more)): the check cannot tell
    whether it makes a tool run or pace itself, so it is flagged unless a
    reason stands by it."""
    found = []

    def report(token, why):
        number = token.start[0]
        if not (REASON.match(comments.get(number, "")) or REASON.match(comments.get(number - 1, ""))):
            found.append((number, "an environment name made at run time: " + why))

    def literal(group):
        return len(group) == 1 and group[0].type == tokenize.STRING and not re.match(r"(?i)[rbu]*f", group[0].string)

    def closing(index):
        depth = 0
        for later in range(index, len(tokens)):
            if tokens[later].string in ("(", "[", "{"):
                depth += 1
            elif tokens[later].string in (")", "]", "}"):
                depth -= 1
                if depth == 0:
                    return later
        return len(tokens) - 1

    def arguments(open_index):
        """The top-level arguments of the call or subscript opened at open_index, as token lists."""
        end = closing(open_index)
        parts, current, depth = [], [], 0
        for token in tokens[open_index + 1:end]:
            if token.string in ("(", "[", "{"):
                depth += 1
            elif token.string in (")", "]", "}"):
                depth -= 1
            if token.string == "," and depth == 0:
                parts.append(current)
                current = []
            else:
                current.append(token)
        if current:
            parts.append(current)
        return parts, end

    def written_out(name):
        """A mapping the file makes once, with every name written out:
        NAME = dict(other, KEY=...) or NAME = {"KEY": ...}."""
        made = [i for i in range(len(tokens) - 2) if tokens[i].string == name and tokens[i + 1].string == "="
                and (i == 0 or tokens[i - 1].type in (tokenize.NEWLINE, tokenize.INDENT, tokenize.DEDENT)
                     or tokens[i - 1].start[0] < tokens[i].start[0])]
        if len(made) != 1:
            return False
        start = made[0] + 2
        if tokens[start].string == "dict" and start + 1 < len(tokens) and tokens[start + 1].string == "(":
            parts, _ = arguments(start + 1)
            return all(len(p) >= 2 and p[0].type == tokenize.NAME and p[1].string == "=" for p in parts[1:])
        if tokens[start].string == "{":
            keys, _ = arguments(start)
            return all(":" in [t.string for t in key] and literal(key[:[t.string for t in key].index(":")])
                       for key in keys)
        return False

    for index, token in enumerate(tokens):
        after = tokens[index + 1].string if index + 1 < len(tokens) else ""
        if token.type != tokenize.NAME:
            continue
        if ENVIRONMENT_NAME.fullmatch(token.string) and after == "[":
            parts, end = arguments(index + 1)
            following = tokens[end + 1].string if end + 1 < len(tokens) else ""
            if following in ("=", "+=", "|=") and not (len(parts) == 1 and literal(parts[0])):
                report(token, token.string + "[...] set")
        elif token.string in ("putenv", "setdefault") and after == "(":
            parts, _ = arguments(index + 1)
            receiver = tokens[index - 2].string if index >= 2 and tokens[index - 1].string == "." else ""
            if token.string == "setdefault" and not ENVIRONMENT_NAME.fullmatch(receiver):
                continue
            if parts and not literal(parts[0]):
                report(token, token.string + " of a name not written out")
        elif token.string == "update" and after == "(" and index >= 2 and tokens[index - 1].string == "." \
                and ENVIRONMENT_NAME.fullmatch(tokens[index - 2].string):
            parts, _ = arguments(index + 1)
            for part in parts:
                if part and part[0].string == "{":
                    keys, _ = arguments(tokens.index(part[0], index))
                    if any(":" not in [t.string for t in key] or not literal(
                            key[:[t.string for t in key].index(":")]) for key in keys):
                        report(token, "update with a key not written out")
                elif len(part) >= 2 and part[1].string == "=" and part[0].type == tokenize.NAME:
                    continue  # a keyword: its name is written out, read as such elsewhere
                elif not (len(part) == 1 and part[0].type == tokenize.NAME and written_out(part[0].string)):
                    report(token, "update from a mapping the check does not read")
        elif token.string == "dict" and after == "(":
            parts, _ = arguments(index + 1)
            if parts and any(t.string == "environ" or ENVIRONMENT_NAME.fullmatch(t.string) for t in parts[0]) and \
                    any(part and part[0].string == "**" for part in parts[1:]):
                report(token, "an environment widened by a mapping the check does not read")
    return found


def python_other_names(text):
    """The standard library's scheduler waits on the clock it is given (time.sleep by default)."""
    try:
        tokens = list(tokenize.generate_tokens(io.StringIO(text).readline))
    except (tokenize.TokenError, IndentationError, SyntaxError):
        return []
    comments = {t.start[0]: t.string for t in tokens if t.type == tokenize.COMMENT}
    found = []
    if "environment names made at run time" not in RULES_OFF:
        found += python_environment_names_made(
            [t for t in tokens if t.type not in (tokenize.COMMENT, tokenize.NL, tokenize.NEWLINE, tokenize.INDENT,
                                                 tokenize.DEDENT)], comments)
    for index, token in enumerate(tokens):
        if token.type == tokenize.NAME and token.string in ("sched", "scheduler", "enterabs"):
            number = token.start[0]
            if not (REASON.match(comments.get(number, "")) or REASON.match(comments.get(number - 1, ""))):
                found.append((number, "a scheduler on the clock"))
    return found


def cmake_other_names(text):
    """A CMake script this file writes (file(WRITE/APPEND/CONFIGURE/GENERATE),
    configure_file) and runs with -P: what it holds was made at run time and
    is not read here."""
    code = re.sub(r"#[^\n]*", "", text)
    written = set()
    for call in re.finditer(r"\bfile\s*\(\s*(?:WRITE|APPEND|CONFIGURE\s+OUTPUT|GENERATE\s+OUTPUT|TOUCH)\s+(\"[^\"]*\"|\S+)"
                            r"|\bconfigure_file\s*\(\s*(?:\"[^\"]*\"|\S+)\s+(\"[^\"]*\"|[^\s)]+)", code):
        written.add((call.group(1) or call.group(2)).strip('"').rsplit("/", 1)[-1])
    found = []
    for run in re.finditer(r"\s-P\s+(\"[^\"]*\"|[^\s)]+)", code):
        if run.group(1).strip('"').rsplit("/", 1)[-1] in written:
            found.append((code.count("\n", 0, run.start()) + 1, "a CMake script written, then run"))
    return found


# A tool reads its own settings file from the home it is given: a test that
# writes one for it sets the tool's words there instead of on its command line.
SETTINGS_FILES = [
    (re.compile(r"(?:^|/)(?:\.gitconfig|\.config/git/config|gitconfig|\.git/config)$"), "git"),
    (re.compile(r"(?:^|/)(?:\.npmrc|npmrc)$"), "npm"),
    (re.compile(r"(?:^|/)(?:\.curlrc|curlrc)$"), "curl"),
    (re.compile(r"(?:^|/)(?:\.wgetrc|wgetrc)$"), "wget"),
    (re.compile(r"(?:^|/)(?:\.yarnrc|\.yarnrc\.yml)$"), "yarn"),
]
# Where a tool finds its settings file: a test that sets one of these hands
# the tool the file it wrote.
SETTINGS_HOMES = re.compile(r"HOME|XDG_CONFIG_HOME|GIT_CONFIG\w*|NPM_CONFIG_USERCONFIG|npm_config_userconfig|"
                            r"CURL_HOME|WGETRC|YARN_RC_FILENAME")


def settings_words(tool, content):
    """A settings file's text as the command line it stands for."""
    words = [tool]
    section = ""
    for line in content.split("\n"):
        line = line.strip()
        if not line or line.startswith(("#", ";")):
            continue
        header = re.fullmatch(r"\[\s*([\w.-]+)(?:\s+\"([^\"]*)\")?\s*\]", line)
        if header:
            section = header.group(1) + ("." + header.group(2) if header.group(2) is not None else "")
            continue
        if "=" in line:
            key, value = (part.strip() for part in line.split("=", 1))
        else:
            key, value = line.split()[0], " ".join(line.split()[1:])
        if tool == "git":
            words += ["-c", (section + "." if section else "") + key + "=" + value]
        else:
            words.append("--" + key.lstrip("-").replace("_", "-") + ("=" + value if value else ""))
    if tool == "git":
        words.append("status")
    elif tool == "npm":
        words.append("view")
    return words


def settings_reason(tool, content, for_the_tool):
    """Why a settings file's text makes its tool run something or pace itself,
    or None. Kept as data (a scanner's sample), only a wait counts."""
    if content is None:
        return "its text is not written out here"
    words = settings_words(tool, content)
    if for_the_tool:
        return (tool + " set to run a program or pace itself") if len(words) > 1 and program_runs_a_wait(words) else None
    for word in words[1:]:
        value = word.split("=", 1)[1] if "=" in word else ""
        if script_text_waits(value.lstrip("!")):
            return tool + " set to run a wait"
    return None


def settings_file_findings(text, kind):
    """A settings file of a tool (.gitconfig, .npmrc, .curlrc, .wgetrc)
    written by a test, read as the words it gives the tool: its text from the
    literals that follow its name in the same statement or the next two. In a
    file that hands a tool its home (HOME, XDG_CONFIG_HOME, GIT_CONFIG_GLOBAL,
    ...), anything that makes the tool run a program
    or pace itself is flagged, and a text the check cannot find (made at run
    time, copied from elsewhere) too; elsewhere it is a sample (a scanner's
    input), read for its waits."""
    if "settings files written for a tool" in RULES_OFF:
        return []
    found = []
    if kind == "cpp":
        code, comments, strings = split_cpp(text)
        literals = joined_literals(code, strings)
        # Set for a child or this process: the name (or NAME=value) handed to a setter.
        homes = any(re.fullmatch(r"(?:" + SETTINGS_HOMES.pattern + r")(?:=[^\n]*)?", t) and re.search(
            r"\b(?:qputenv|setenv|putenv|insert|setEnvironment|append)\s*\(\s*(?:\{\s*)?(?:QStringLiteral\s*\(\s*|"
            r"QByteArrayLiteral\s*\(\s*|QLatin1String\s*\(\s*)?$", code[max(0, o - 80):o]) for o, t in literals)
    elif kind == "python":
        try:
            tokens = [t for t in tokenize.generate_tokens(io.StringIO(text).readline)]
        except (tokenize.TokenError, IndentationError, SyntaxError):
            return found
        code = text
        comments = {}
        literals = []
        for token in tokens:
            if token.type == tokenize.STRING and not re.match(r"(?i)[rbu]*f", token.string):
                try:
                    value = eval(token.string, {}, {})  # a literal only: the tokenizer said so
                except Exception:
                    continue
                if isinstance(value, str):
                    offset = sum(len(l) for l in text.split("\n")[:token.start[0] - 1]) + token.start[0] - 1 + token.start[1]
                    literals.append((offset, value))
            elif token.type == tokenize.NAME and SETTINGS_HOMES.fullmatch(token.string):
                literals.append((0, token.string))
        homes = any(SETTINGS_HOMES.fullmatch(t.split("=", 1)[0]) for _, t in literals)
    elif kind == "shell":
        code = text
        comments = {}
        literals = [(m.start(1), m.group(1)) for m in re.finditer(r"([^\s'\"<>|;&]+)", text)]
        homes = re.search(r"(?:^|[\s;&|(])(?:export\s+)?(?:" + SETTINGS_HOMES.pattern + r")=", text, re.M) is not None
    else:
        return found
    for index, (offset, literal) in enumerate(literals):
        tool = next((t for pattern, t in SETTINGS_FILES if pattern.search(literal.strip())), None)
        if tool is None:
            continue
        line = text.count("\n", 0, offset) + 1
        # The statement naming it and the next two.
        end = offset
        for _ in range(3):
            later = code.find(";" if kind == "cpp" else "\n", end + 1)
            end = len(code) if later < 0 else later
        if kind == "shell":
            # echo ... > .npmrc, a here-document into it: the line itself, and the document after it.
            start = text.rfind("\n", 0, offset) + 1
            end = text.find("\n", offset)
            end = len(text) if end < 0 else end
            row = text[start:end]
            document = re.search(r"<<-?\s*['\"]?(\w+)['\"]?", row)
            if document:
                close = re.search(r"^\s*" + document.group(1) + r"\s*$", text[end + 1:], re.M)
                content = text[end + 1:end + 1 + close.start()] if close else None
            else:
                words = shell_words(row) or []
                said = [w for w in words[1:] if not w.startswith((">", "-")) and not tool_file(w)]
                content = "\n".join(said) if words and words[0] in ("echo", "printf") else None
        else:
            parts = [t for o, t in literals[index + 1:] if o <= end and not tool_file(t)
                     and not re.fullmatch(r"[/\w.-]*", t)]
            content = "".join(parts) if parts else None
        for_the_tool = homes
        why = settings_reason(tool, content, for_the_tool)
        if why is None or (content is None and not for_the_tool):
            continue
        if kind == "cpp" and cpp_statement_reason(code, comments, offset):
            continue
        if kind != "cpp":
            rows = text.split("\n")
            if REASON.match(re.sub(r"^.*?(#)", r"\1", rows[line - 1]) if "#" in rows[line - 1] else "") or (
                    line >= 2 and REASON.match(rows[line - 2].strip())):
                continue
        found.append((line, "a settings file written for " + tool + ": " + why))
    return found


def tool_file(word):
    return any(pattern.search(word.strip()) for pattern, _ in SETTINGS_FILES)


ENVIRONMENT_SETTERS = re.compile(r"\b(?:qputenv|setenv|putenv)\s*\(|\b(?i:\w*env\w*)\s*(?:\.|->)\s*insert\s*\(")


def environment_setters(code):
    """qputenv, setenv, putenv, and the insert of an environment: a receiver
    spelt like one, or any variable of the type (declared
    QProcessEnvironment, or handed to setProcessEnvironment), whatever its name."""
    if "environment names read at the call" in RULES_OFF:
        return ENVIRONMENT_SETTERS
    typed = set(re.findall(r"\bQProcessEnvironment\b(?:\s*::\s*\w+\s*\(\s*\))?\s*(?:const\s*)?[&*]*\s*(\w+)\s*[;,=({)\[]", code))
    typed |= set(re.findall(r"\b(\w+)\s*=\s*(?:QProcessEnvironment\b|\w+\s*(?:\.|->)\s*processEnvironment\s*\()", code))
    typed |= set(re.findall(r"\bsetProcessEnvironment\s*\(\s*(?:std\s*::\s*move\s*\()?\s*\*?\s*(\w+)", code))
    typed -= {"systemEnvironment", "InheritFromParent", "const"}
    if not typed:
        return ENVIRONMENT_SETTERS
    return re.compile(ENVIRONMENT_SETTERS.pattern + r"|(?<![\w.>])(?:" + "|".join(map(re.escape, sorted(typed)))
                      + r")\s*(?:\.|->)\s*insert\s*\(")
CPP_NAME_LITERAL = re.compile(r'\s*(?:(?:QStringLiteral|QByteArrayLiteral|QLatin1String|QByteArray|QString)\s*\(\s*)?""\s*\)?\s*')


def cpp_environment_names_made(text):
    """A C++ setting of the environment (qputenv, setenv, an environment's
    insert) whose name is no literal. A name made of parts ("GIT_" + x, an
    arg()) is made at run time and flagged. A parameter of the function around
    it is read at each call of that function in the file (a literal there is
    read as a setting, a name made of parts flagged); a name put back from a
    map filled from the environment itself (qgetenv) restores what was there.
    A name held in a variable (a member, a field, a local) is read where it
    is given its value, through a constructor's parameter to its calls
    (cpp_name_held)."""
    if "environment names made at run time" in RULES_OFF:
        return []
    code, comments, strings = split_cpp(text)
    literal_at = dict(joined_literals(code, strings))
    definitions = cpp_definitions(code)
    found = []

    def report(offset, why):
        if not cpp_statement_reason(code, comments, offset):
            found.append((code.count("\n", 0, offset) + 1, "an environment name made at run time: " + why))

    for setter in environment_setters(code).finditer(code):
        end = past_parentheses(code, setter.end() - 1)
        first = split_top(code[setter.end():end - 1], ",")[0] if end > setter.end() else ""
        if CPP_NAME_LITERAL.fullmatch(first):
            continue  # a name written out: read as a setting elsewhere
        name = first.strip()
        # Conversions hand the name on as it is.
        while True:
            unwrapped = re.fullmatch(r"(?:QString::fromLatin1|QString::fromUtf8|QString::fromLocal8Bit|QByteArray|"
                                     r"QFile::encodeName|QLatin1String|QString)\s*\((.*)\)", name, re.S) or \
                re.fullmatch(r"(.*?)\s*(?:\.|->)\s*(?:toUtf8|toLatin1|toLocal8Bit|constData|data|c_str)\s*\(\s*\)", name, re.S)
            if not unwrapped:
                break
            name = unwrapped.group(1).strip()
        if CPP_NAME_LITERAL.fullmatch(name) or not name or "," not in code[setter.end():end] \
                and setter.group(0).rstrip("( ").endswith("insert"):
            continue  # written out, or a whole environment merged in (its names set where it was made)
        restored = re.fullmatch(r"(\w+)\s*(?:\.|->)\s*key\s*\(\s*\)(?:\s*\.\s*constData\s*\(\s*\))?", name)
        if restored:
            loop = re.search(r"\bfor\s*\([^;{]*?\b" + re.escape(restored.group(1)) + r"\b[^;{]*?(\w+)\s*(?:\.|->)\s*c?begin\s*\(",
                             code[:setter.start()][-400:])
            saved = loop.group(1) if loop else None
            if saved and re.search(r"\b" + re.escape(saved) + r"\s*(?:\.|->)\s*insert\s*\([^;]*\bqgetenv\s*\(", code):
                continue  # putting back what the environment held
            report(setter.start(), "a name put back from a map not filled from the environment")
            continue
        if not re.fullmatch(r"[\w.>:-]+", name):
            report(setter.start(), "a name made of parts")
            continue
        # A name handed in: read at the calls of the function around it, where they are in this file.
        around = [d for d in definitions if d[1] <= setter.start() <= d[2]]
        index = None
        if around:
            helper, start, _ = min(around, key=lambda d: d[2] - d[1])
            opened = code.find("(", start)
            parameters = [p.strip() for p in split_top(code[opened + 1:past_parentheses(code, opened) - 1], ",")]
            index = next((i for i, p in enumerate(parameters) if re.search(r"\b" + re.escape(name) + r"\s*(?:=.*)?$", p)), None)
        if index is None:
            # A member, a field or a local: read where it is given its value.
            value = split_top(code[setter.end():end - 1], ",")[1:2]
            for line, why in cpp_name_held(name, code, strings, literal_at, definitions, setter.start(),
                                           value[0] if value else ""):
                # A reason at the setter, or where the name is given.
                if not cpp_statement_reason(code, comments, setter.start()) and not (
                        line and has_reason(comments, line - 1 if not code.split("\n")[line - 2].strip() else line, line)):
                    found.append((line if line else code.count("\n", 0, setter.start()) + 1,
                                  "an environment name handed on: " + why))
            continue
        for call in re.finditer(r"(?<![\w.>:])" + re.escape(helper) + r"\s*\(", code):
            if call.start() == start:
                continue
            arguments = split_top(code[call.end():past_parentheses(code, call.end() - 1) - 1], ",")
            if index >= len(arguments):
                continue
            given = arguments[index]
            if not CPP_NAME_LITERAL.fullmatch(given):
                if not re.fullmatch(r"\s*\w+\s*", given):
                    report(call.start(), helper + " given a name made of parts")
                continue
            literal = literal_at.get(call.end() + code[call.end():].index('""'))
            if literal is None or not a_running_variable(literal):
                continue
            value = arguments[index + 1] if index + 1 < len(arguments) else ""
            if CPP_NAME_LITERAL.fullmatch(value):
                offset = call.end() + code[call.end():].index(value) + value.index('""')
                if literal_at.get(offset) is not None and a_plain_setting(literal, literal_at[offset]):
                    continue
            if not cpp_statement_reason(code, comments, call.start()):
                found.append((cpp_statement_lines(code, call.start())[0],
                              "a setting that makes a tool run: " + literal + ", through " + helper))
    return sorted(set(found))


def cpp_name_literal(expression, literal_at, code, near=0):
    """The literal text of a name written out (None when it is not one): the
    literal at the expression's own place, from offset `near` on."""
    if not CPP_NAME_LITERAL.fullmatch(expression):
        return None
    if "environment names read at the call" in RULES_OFF:
        near = 0
    where = code.find(expression, near)
    while where >= 0:
        offset = where + expression.index('""')
        if offset in literal_at:
            return literal_at[offset]
        where = code.find(expression, where + 1)
    return None


def without_template_arguments(text):
    """A parameter list with its templates' arguments taken out: their commas part no parameters."""
    while True:
        shorter = re.sub(r"<[^<>()]*>", "", text)
        if shorter == text:
            return text
        text = shorter


def cpp_pairs_read(text, literal_at, at, code, through):
    """Findings for the literals of a braced list of names (or of {name, value}
    pairs) starting at offset `at` in code: each name read as the setting it is."""
    found = []
    literals = [(o, literal_at[o]) for o in sorted(literal_at) if at <= o < at + len(text)]
    inner = text.strip()[1:-1] if text.strip().startswith("{") else text
    pairs = re.findall(r"\{([^{}]*)\}", inner)
    step = 2 if pairs and all(p.count('""') == 2 for p in pairs) and len(pairs) * 2 == len(literals) else 1
    for i in range(0, len(literals), step):
        name = literals[i][1]
        value = literals[i + 1][1] if step == 2 else None
        if a_running_variable(name) and (value is None or not a_plain_setting(name, value)):
            found.append((code.count("\n", 0, literals[i][0]) + 1,
                          "a setting that makes a tool run: " + name + ", through " + through))
    return found


def cpp_names_walked(container, at, code, strings, literal_at, definitions, through):
    """A name taken from a list walked by a range-for: a braced list is read
    literal by literal; a list filled from the environment itself is put
    back; a parameter's list is read at each call of its function."""
    if container.startswith("{"):
        return cpp_pairs_read(container, literal_at, code.find(container, at), code, through)
    bare = re.sub(r"^(?:this\s*->\s*)", "", container)
    if not re.fullmatch(r"\w+", bare):
        return [(code.count("\n", 0, at) + 1, "a name from a list the check cannot trace: " + container)]
    fills = list(re.finditer(r"\b" + re.escape(bare) + r"\s*(?:\.|->)\s*(?:emplace_back|push_back|insert|append|"
                             r"emplace)\s*\(([^;]*)\)\s*;", code))
    if fills and all(re.search(r"\b(?:qgetenv|qEnvironmentVariable\w*|getenv)\s*\(", f.group(1)) for f in fills):
        return []  # putting back what the environment held
    around = [d for d in definitions if d[1] <= at <= d[2]]
    if not around:
        return [(code.count("\n", 0, at) + 1, "a name from a list the check cannot trace: " + container)]
    helper, start, _ = min(around, key=lambda d: d[2] - d[1])
    opened = code.find("(", start)
    parameters = [p.strip() for p in split_top(without_template_arguments(
        code[opened + 1:past_parentheses(code, opened) - 1]), ",")]
    index = next((i for i, p in enumerate(parameters) if re.search(r"\b" + re.escape(bare) + r"\s*(?:=.*)?$", p)), None)
    if index is None:
        return [(code.count("\n", 0, at) + 1, "a name from a list the check cannot trace: " + container)]
    found = []
    for call in re.finditer(r"(?<![\w.>:])" + re.escape(helper) + r"\s*\(", code):
        if call.start() == start:
            continue
        arguments = split_top(code[call.end():past_parentheses(code, call.end() - 1) - 1], ",")
        if index >= len(arguments):
            continue
        argument = arguments[index].strip()
        if argument.startswith("{"):
            found += cpp_pairs_read(argument, literal_at, code.find(argument, call.end()), code,
                                    through + " and " + helper)
        else:
            found.append((code.count("\n", 0, call.start()) + 1,
                          "a list of names handed on twice, through " + through + " and " + helper))
    return found


CPP_MUTATORS = r"append|assign|prepend|insert|replace|swap|push_back|push_front|fill|resize|setNum|setRawData|" \
               r"chop|remove|truncate|erase|clear|operator\s*\S+|emplace\w*|copy|reserve"


def cpp_name_changes(bare, code, receivers=(), definitions=()):
    """Offsets where a name, once given, is changed: `+=`, a mutating member
    (append, assign, replace, swap...), a swap, copy or tie into it, its
    address or a reference to it taken (a write through either), an element
    written, a function of the file taking it by a reference or pointer that
    is not const. Its receiver's address or reference (`&s` for `s.name`) as well."""
    name = re.escape(bare)
    pattern = (r"(?<![\w.>])" + name + r"\s*(?:\+=|\[[^\]]*\]\s*=(?!=)|(?:\.|->)\s*(?:" + CPP_MUTATORS + r")\s*\()"
               r"|\b(?:strn?cpy|strn?cat|stpn?cpy|memcpy|memmove|sprintf|snprintf|swap|exchange|copy|iter_swap|tie)\s*\("
               r"[^;]*?(?<![\w.>])" + name + r"\b"
               r"|(?<![\w.>])\w+\s*(?:\.|->)\s*swap\s*\(\s*" + name + r"\s*\)")
    for held in [bare] + [r for r in receivers if r]:
        pattern += (r"|(?:[=(,{]|\breturn)\s*&\s*" + re.escape(held) + r"\b(?!\s*(?:\.|->))"
                    r"|&\s*\w+\s*(?:=|\{|\()\s*" + re.escape(held) + r"\s*[;})]")
    changes = [m.start() for m in re.finditer(pattern, code)]
    # Handed to a function of the file whose parameter there may write to it.
    own = {d[0]: d[1] for d in definitions}
    for call in re.finditer(r"(?<![\w.>:])(\w+)\s*\(", code):
        if call.group(1) not in own or own[call.group(1)] == call.start(1):
            continue
        arguments = [a.strip() for a in split_top(code[call.end():past_parentheses(code, call.end() - 1) - 1], ",")]
        if bare not in arguments:
            continue
        opened = code.find("(", own[call.group(1)])
        parameters = split_top(without_template_arguments(code[opened + 1:past_parentheses(code, opened) - 1]), ",")
        index = arguments.index(bare)
        if index < len(parameters) and re.search(r"[&*]", parameters[index]) and not re.search(r"\bconst\b", parameters[index]):
            changes.append(call.start())
    return sorted(changes)


def cpp_name_followed(bare, code, literal_at, given, changes, setter_at):
    """The name's text at the call when every change is a literal put to it
    before the call (`+=`, append, prepend, assign) after one literal given;
    False when there are no changes; None when the check cannot follow them."""
    if not changes:
        return False
    if any(at > setter_at for at in changes):
        return None
    before = [(at, v) for at, v in given if at < setter_at]
    if len(before) != 1:
        return None
    text = cpp_name_literal(before[0][1], literal_at, code, before[0][0])
    if text is None:
        return None
    for at in changes:
        change = re.match(r"\w+\s*(?:(\+=)|(?:\.|->)\s*(append|prepend|assign)\s*\()\s*((?:QStringLiteral|QByteArrayLiteral|"
                          r"QLatin1String)\s*\(\s*)?\"\"", code[at:])
        if not change or at < before[0][0]:
            return None
        piece = literal_at.get(at + change.end() - 2)
        if piece is None:
            return None
        kind = change.group(1) or change.group(2)
        text = {"+=": text + piece, "append": text + piece, "prepend": piece + text, "assign": piece}[kind]
    return text


def cpp_struct_fields(body):
    """The data members of a struct's body, in order (None when its order cannot be read)."""
    fields = []
    for statement in split_top(body, ";"):
        statement = re.sub(r"^\s*(?:(?:public|protected|private)\s*:\s*)+", "", statement).strip()
        if not statement or re.match(r"(?:static|using|typedef|friend|enum|template|struct|class|union)\b", statement):
            continue
        head = re.split(r"=|\{", statement, 1)[0]
        if "(" in head:
            if re.search(r"\b\w+\s*\([^()]*\)\s*(?:const\s*)?(?:override\s*)?$", head) or "{" in statement:
                continue  # a member function
            return None
        for declarator in split_top(statement, ","):
            names = re.findall(r"(\w+)\s*(?:\[[^\]]*\]\s*)*(?:$|=|\{)", re.split(r"=|\{", declarator, 1)[0].strip() + "=")
            if not names:
                return None
            fields.append(names[-1])
    return fields


def cpp_aggregate_values(bare, code):
    """(offset, expression) a struct's aggregate initialisers give a field:
    `T v{...}`, `T v = {...}`, `T{...}`, `T v(...)`. A struct whose field
    order cannot be read, or whose aggregate gives the field what the check
    cannot see, fails closed: (offset, None)."""
    given = []
    for struct in re.finditer(r"\b(?:struct|class)\s+(\w+)\s*(?:final\s*)?(?::[^{;]*)?\{", code):
        start, end = braces_from(code, struct.end() - 1)
        body = code[start + 1:end - 1]
        if not re.search(r"(?<![\w.>])" + re.escape(bare) + r"\s*(?:=|\{|;|\[|,)", body):
            continue
        type_name = struct.group(1)
        if re.search(r"(?<![\w~])" + re.escape(type_name) + r"\s*\(", body):
            continue  # a constructor: its initializers give the field, read as such
        fields = cpp_struct_fields(body) if ":" not in code[struct.end(1):struct.end() - 1] else None
        index = fields.index(bare) if fields and bare in fields else None
        inits = re.compile(r"(?<![\w:])" + re.escape(type_name) + r"(?:\s*>)?\s*(?:[&*]\s*)?(?:\w+\s*)?(?:=\s*)?([{(])")
        for init in inits.finditer(code):
            if init.start() == struct.start(1) or init.start() in range(struct.start(), struct.end()):
                continue
            opened = init.end() - 1
            closer = past_parentheses(code, opened) if code[opened] == "(" else braces_from(code, opened)[1]
            inner = code[opened + 1:closer - 1]
            arguments = [a for a in split_top(inner, ",") if a.strip()]
            if not arguments:
                continue
            if any(a.strip().startswith(".") for a in arguments):
                continue  # designated: `.name = v`, read where it is written
            if index is None:
                given.append((init.start(), None))
            elif index < len(arguments):
                given.append((opened + 1 + inner.find(arguments[index]), arguments[index].strip()))
    return given


def cpp_name_held(name, code, strings, literal_at, definitions, setter_at, value):
    """Where a setter's name is held in a variable (a member, a field, a
    local): each value it is given in the file. A literal is read as the
    setting it is; a name made of parts is flagged; a parameter of the
    function that gives it (a constructor's, through its initializer) is read
    at each call of that function in the file. Given no value the check can
    find, the name fails closed. (line or 0, why) for each finding."""
    if "environment names handed on through a member" in RULES_OFF:
        return []
    bare = re.sub(r"^(?:this\s*->\s*|\w+\s*(?:\.|->)\s*)+", "", name)
    if not re.fullmatch(r"\w+", bare):
        return [(0, "a name the check cannot trace: " + name)]
    found = []
    # Bound by a range-for: the names are the elements of what it walks.
    walks = [m for m in re.finditer(r"\bfor\s*\(\s*[^;:()]*?[\[\s,&*]" + re.escape(bare) + r"\s*[\],]?[^;:()]*?:\s*"
                                    r"((?:[^;()]|\((?:[^()]|\([^()]*\))*\))+?)\)\s*(?=\{|[\w:])", code)
             if m.start() < setter_at]
    if walks:
        return cpp_names_walked(walks[-1].group(1).strip(), walks[-1].start(), code, strings, literal_at,
                                definitions, name)
    given = []
    # `n = v;`, `T n = v;`, `T n{v}`, `n(v)` in a constructor's initializer, `.n = v` in a designated one.
    array = r"(?:\[[^\]]*\]\s*)?" if "environment names read at the call" not in RULES_OFF else ""
    # Given through its receiver too: `s.name = v`, `p->name = v`.
    receiver = r"(?:(?<![\w.>])\w+\s*(?:\.|->)\s*)?" if array else ""
    for match in re.finditer(r"(?<![\w.>])(?:\.\s*)?" + receiver + re.escape(bare) + r"\s*" + array
                             + r"(?:=(?!=)\s*([^;{}]+?)\s*[;,}]|\{([^{};]*)\})", code):
        given.append((match.start(), (match.group(1) if match.group(1) is not None else match.group(2)).strip()))
    for match in re.finditer(r"[:,]\s*" + re.escape(bare) + r"\s*\(((?:[^()]|\([^()]*\))*)\)\s*(?=[,{])", code):
        given.append((match.start(), match.group(1).strip()))
    given = [(at, v) for at, v in given if v and at != setter_at]
    if "environment names read at the call" not in RULES_OFF:
        # Changed after it is given, or given by an aggregate over its default: read at the call, or fail closed.
        receivers = re.findall(r"(\w+)\s*(?:\.|->)\s*" + re.escape(bare) + r"\s*$", name)
        changes = cpp_name_changes(bare, code, receivers, definitions)
        followed = cpp_name_followed(bare, code, literal_at, given, changes, setter_at)
        if followed:
            given = [(setter_at, followed)]
        elif followed is not None:
            pass
        else:
            for at in changes:
                found.append((code.count("\n", 0, at) + 1, "a name changed after it is given: " + name))
        for at, expression in cpp_aggregate_values(bare, code):
            if expression is None:
                found.append((code.count("\n", 0, at) + 1, "a name given by an aggregate the check cannot read: "
                              + name))
            else:
                given.append((at, expression))

    def read(expression, at, through):
        literal = expression if at == setter_at else cpp_name_literal(expression, literal_at, code, at)
        if literal is not None:
            if a_running_variable(literal):
                written = cpp_name_literal(value, literal_at, code, setter_at)
                if written is None or not a_plain_setting(literal, written):
                    found.append((code.count("\n", 0, at) + 1,
                                  "a setting that makes a tool run: " + literal + ", through " + through))
            return
        if not re.fullmatch(r"\s*\w+\s*", expression):
            found.append((code.count("\n", 0, at) + 1, "a name made of parts, through " + through))
            return
        # A parameter of the function that gives the value: read at its calls.
        around = [d for d in definitions if d[1] <= at <= d[2]]
        head = re.search(r"(?:^|[\s:;{}])(~?\w+)\s*\(((?:[^()]|\([^()]*\))*)\)\s*(?:noexcept\s*)?$", code[:at])
        if code[at] in ":," and head and head.group(1) not in ("if", "while", "for", "switch", "return"):
            # A constructor's initializer: its parameters, read at its calls.
            around = [(head.group(1), head.start(1), at)]
        if not around:
            found.append((code.count("\n", 0, at) + 1, "a name the check cannot trace, through " + through))
            return
        helper, start, _ = min(around, key=lambda d: d[2] - d[1])
        opened = code.find("(", start)
        parameters = [p.strip() for p in split_top(without_template_arguments(
            code[opened + 1:past_parentheses(code, opened) - 1]), ",")]
        index = next((i for i, p in enumerate(parameters)
                      if re.search(r"\b" + re.escape(expression.strip()) + r"\s*(?:=.*)?$", p)), None)
        if index is None:
            found.append((code.count("\n", 0, at) + 1, "a name the check cannot trace, through " + through))
            return
        # The function's calls, and a constructor's: `T v(...)`, `T{...}`, make_unique<T>(...).
        calls = re.compile(r"(?<![\w.>:~])" + re.escape(helper) + r"(?:\s*>)?\s*[({]|\b" + re.escape(helper)
                           + r"\s+\w+\s*[({]|\bmake_(?:unique|shared)\s*<\s*" + re.escape(helper) + r"\s*>\s*\(")
        for call in calls.finditer(code):
            if call.start() == start or start <= call.start() < opened \
                    or re.search(r"\b(?:class|struct|union|enum)\s+$", code[max(0, call.start() - 20):call.start()]):
                continue
            closer = past_parentheses(code, call.end() - 1) if code[call.end() - 1] == "(" else \
                (code.find("}", call.end()) + 1 or len(code))
            arguments = split_top(code[call.end():closer - 1], ",")
            if re.match(r"\s*=\s*(?:delete|default)\b", code[closer:]) or any(
                    re.fullmatch(r"\s*(?:const\s+)?[\w:<>]+\s*(?:[&*]+|&&)\s*\w*\s*", a) for a in arguments):
                continue  # a declaration (a copy deleted, a parameter list), not a call
            if index < len(arguments) and arguments[index].strip():
                if re.fullmatch(r"\s*\w+\s*", arguments[index]) and not CPP_NAME_LITERAL.fullmatch(arguments[index]):
                    found.append((code.count("\n", 0, call.start()) + 1,
                                  "a name handed on twice, through " + through + " and " + helper))
                else:
                    literal = cpp_name_literal(arguments[index], literal_at, code, call.end())
                    if literal is None:
                        found.append((code.count("\n", 0, call.start()) + 1,
                                      "a name made of parts, through " + through + " and " + helper))
                    elif a_running_variable(literal):
                        found.append((code.count("\n", 0, call.start()) + 1,
                                      "a setting that makes a tool run: " + literal + ", through " + through
                                      + " and " + helper))

    if not given:
        # A parameter of the constructor around it, which the definitions do not see past its initializer.
        for ctor in re.finditer(r"(~?\w+)\s*\(((?:[^()]|\([^()]*\))*)\)\s*(?:noexcept\s*)?(:)(?!:)"
                                r"(?:[^;{}]|\{[^{}]*\})*?\{", code):
            if ctor.end() - 1 < setter_at < braces_from(code, ctor.end() - 1)[1] and any(
                    re.search(r"\b" + re.escape(bare) + r"\s*(?:=.*)?$", p)
                    for p in split_top(without_template_arguments(ctor.group(2)), ",")):
                given = [(ctor.start(3), bare)]
    if not given:
        return [(0, "no value for " + name + " is given in this file")]
    for at, expression in given:
        read(expression, at, name)
    return found


def other_names_findings(text, kind):
    found = environment_findings(text, kind)
    if kind == "cpp":
        found += cpp_environment_names_made(text)
    found += settings_file_findings(text, kind)
    if kind == "cpp":
        found += cpp_other_names(text)
    elif kind == "python":
        found += python_other_names(text)
    elif kind == "cmake":
        found += cmake_other_names(text)
    return sorted(set(found))


MORE_FINDINGS = {"cpp": cpp_more_findings, "python": python_more_findings, "shell": shell_more_findings,
                 "cmake": cmake_more_findings}


# Inline code an interpreter runs: Python's is read for shell lines as a
# Python file is; another language's that can start a program is flagged whole.
INLINE_STARTS_PROGRAMS = re.compile(r"\b(?:system|exec\w*|spawn\w*|popen\w*|qx|fork|child_process|IO\s*\.\s*popen|"
                                    r"Open3|Process|pipe|subprocess)\b|`|\bopen\s*\([^)]*\|")
PYTHON_NAMES = {"python", "python3"}
INLINE_PROGRAMS = r"python3?(?:\.\d+)?|perl\d*|ruby\d*|node(?:js)?|php\d*|[gmn]?awk|sh|bash|dash|zsh|ksh|ash"


def awk_runs_a_line(program_text):
    """awk hands a line to sh in system(), `cmd | getline`, and `print | cmd`:
    only system() of one literal string is plain."""
    if re.search(r"\bsystem\s*\((?!\s*\"[^\"]*\"\s*\))", program_text):
        return True
    return re.search(r"(?<!\|)\|(?!\|)\s*(?:getline\b|[^|&])", program_text) is not None and (
        re.search(r"\|\s*getline|\bprint[f]?\b[^;{}]*\|", program_text) is not None)


def inline_code_shell_lines(words):
    """For a program and its words (None where a word is not a literal): the
    shell lines its inline code runs."""
    if not words or words[0] is None:
        return []
    program = words[0].rsplit("/", 1)[-1]
    if program in ("awk", "gawk", "mawk", "nawk"):
        rest, index = words[1:], 0
        while index < len(rest) and rest[index] is not None and rest[index].startswith("-"):
            index += 2 if rest[index] in ("-v", "-F", "-f") else 1
        if index < len(rest):
            text = rest[index]
            return ["awk running a line"] if text is None or awk_runs_a_line(text) else []
        return []
    if program not in INTERPRETERS - SHELLS and not re.fullmatch(r"python3(?:\.\d+)?|perl\d*|ruby\d*|nodejs|php\d*", program):
        return []
    for index, word in enumerate(words[1:], start=1):
        if word is None:
            continue
        if word in INLINE_FLAGS or re.fullmatch(r"-[A-Za-z]*[ceE]", word):
            code = words[index + 1] if index + 1 < len(words) else None
            if code is None:
                return ["inline code built at run time"]
            if program.startswith("python"):
                return [name for _, name in python_shell_lines(code + "\n")]
            return ["inline code that starts a program"] if INLINE_STARTS_PROGRAMS.search(code) else []
    return []


def cpp_more_shell_lines(text):
    code, comments, strings = split_cpp(text)
    literal_at = dict(joined_literals(code, strings))
    found = []
    # Names that hold one literal: a word in a list may name one instead of spelling it.
    constants = {}
    for match in re.finditer(r"\b(\w+)\s*(?:\[\s*\]\s*)?(?:=|\{)\s*(?:QStringLiteral|QByteArrayLiteral|QLatin1String)?\s*\(?\s*"
                             r"(?=\"\")", code):
        value = literal_at.get(code.find('""', match.end() - 1))
        if value is not None:
            constants[match.group(1)] = value

    def word_of(item):
        """The literal an item of a list is, or names; a choice between named literals gives them all."""
        literal = re.fullmatch(r"\s*(?:(?:QStringLiteral|QLatin1String|QString|std::string)\s*\(\s*)?(\"\")"
                               r"(?:\s*\"\")*\s*\)?\s*", item)
        if literal:
            return literal
        if re.search(r"\+|\.\s*arg\s*\(|%|\bsprintf|\bformat", item):
            return None
        named = [constants[n] for n in re.findall(r"\b\w+\b", item) if n in constants]
        return "\n".join(named) if named else None
    for match in symbol_lookups(code):
        number = code.count("\n", 0, match.start()) + 1
        arguments = code[match.end():past_parentheses(code, match.end() - 1) - 1]
        last = split_top(arguments, ",")[-1]
        quoted = re.fullmatch(r"\s*(?:QStringLiteral\s*\(\s*|QByteArrayLiteral\s*\(\s*)?(\"\")[\s\")]*", last)
        symbol = literal_at.get(match.end() + len(arguments) - len(last) + quoted.start(1)) if quoted else None
        reasoned = any(SHELL_REASON.match(c) for n in (number, number - 1, number - 2) for c in comments.get(n, []))
        if (symbol is None and not reasoned) or (symbol is not None and re.match(
                r"(?:system|popen|wordexp|exec|spawn|posix_spawn|g_spawn)", symbol)):
            found.append((number, "a function looked up by name"))
    # Words of a list or a call: the literals in order, None for anything else.
    for match in re.finditer(r"[{(]\s*(?:QStringLiteral\s*\(\s*|QLatin1String\s*\(\s*|QString\s*\(\s*)?\"\"", code):
        # Only a list whose first word names an interpreter holds inline code.
        first = literal_at.get(match.end() - 2)
        if first is None or not re.fullmatch(INLINE_PROGRAMS, first.rsplit("/", 1)[-1]):
            continue
        close = {"{": "}", "(": ")"}[code[match.start()]]
        depth, end = 0, match.start()
        for end in range(match.start(), len(code)):
            depth += {"{": 1, "(": 1, "}": -1, ")": -1}.get(code[end], 0)
            if depth == 0:
                break
        items = split_top(code[match.start() + 1:end], ",")
        words, position = [], match.start() + 1
        for item in items:
            found_literal = re.fullmatch(r"\s*(?:(?:QStringLiteral|QLatin1String|QString|std::string)\s*\(\s*)?(\"\")"
                                         r"(?:\s*\"\")*\s*\)?\s*", item)
            listed = re.fullmatch(r"\s*(?:QStringList\s*)?\{(.*)\}\s*", item, flags=re.S)
            if listed and not found_literal:
                # A list of words inside the call: its words follow the program's.
                inner_position = position + item.index("{") + 1
                for inner in split_top(listed.group(1), ","):
                    literal = word_of(inner)
                    words.append(literal if isinstance(literal, str) or literal is None
                                 else literal_at.get(inner_position + literal.start(1)))
                    inner_position += len(inner) + 1
            else:
                literal = word_of(item)
                words.append(literal if isinstance(literal, str) or literal is None
                             else literal_at.get(position + literal.start(1)))
            position += len(item) + 1
        del close
        for name in inline_code_shell_lines(words):
            found.append((code.count("\n", 0, match.start()) + 1, name))
    return found


def python_more_shell_lines(text):
    try:
        tokens = [t for t in tokenize.generate_tokens(io.StringIO(text).readline)
                  if t.type not in (tokenize.COMMENT, tokenize.NL, tokenize.NEWLINE, tokenize.INDENT, tokenize.DEDENT)]
    except (tokenize.TokenError, IndentationError, SyntaxError):
        return []
    found = []
    for index, token in enumerate(tokens):
        if token.string not in ("[", "("):
            continue
        depth, j, words, current = 0, index, [], []
        while j < len(tokens):
            s = tokens[j].string
            depth += {"(": 1, "[": 1, "{": 1, ")": -1, "]": -1, "}": -1}.get(s, 0)
            if depth == 0 or (depth == 1 and s == ","):
                value = None
                if current and all(t.type == tokenize.STRING and not re.match(r"(?i)[rbu]*f", t.string) for t in current):
                    try:
                        value = "".join(eval(t.string, {}, {}) for t in current)  # literals only
                    except Exception:
                        value = None
                words.append(value)
                current = []
                if depth == 0:
                    break
            elif j > index:
                current.append(tokens[j])
            j += 1
        for name in inline_code_shell_lines(words):
            found.append((token.start[0], name))
    return found


def with_substitutions(line):
    """The line, and what each substitution in it runs, as lines of their own."""
    lines, inner = [line], []
    for _ in range(4):
        line = SUBSTITUTION.sub(lambda m: inner.append(next(g for g in m.groups() if g is not None)) or "SUBSTITUTED",
                                line)
    return [line] + [i for i in inner if not re.fullmatch(r"[^a-zA-Z]*", i)] + lines[1:]


SHELL_NAMES = r"(?:^|[;&|(]|\s)\s*(?:\S*/)?(?:sh|bash|dash|zsh|ksh|ash|mksh|busybox\s+sh)\b"


def shell_more_shell_lines(text):
    found = []
    for first, _, line in logical_lines(text):
        code = re.sub(r"(?:^|\s)#.*$", "", line)
        # A shell's script from a here-document that expands, a here-string, or a process substitution.
        fed = re.search(SHELL_NAMES + r"((?:\s+-[-\w]*)*)\s*(<<<|<<-?\s*(['\"]?)\w+|<\()", code)
        if fed and not re.search(r"-\w*c", fed.group(1) or "") and not (fed.group(2).startswith("<<") and fed.group(3)
                                                                      and not fed.group(2).startswith("<<<")):
            found.append((first, "a line fed to a shell"))
        if re.search(r"(?:^|[;&|({]\s*|\bthen\s+|\bdo\s+)(?:\.|source)\s+<\(", code):
            found.append((first, "a line fed to a shell"))
        if re.search(r"\bgit\b.*\balias\.", code) and "!" in code and re.search(r"\$\w|\$\{|\$\(|`", code):
            found.append((first, "a git alias running a line"))
        if re.search(r"\bxargs\b(?:\s+-[-\w{}]*)*\s+(?:-I|-i|--replace)", code) and re.search(
                SHELL_NAMES + r"\s+(?:-\w+\s+)*-\w*c", code):
            found.append((first, "xargs pasting words into a shell line"))
        for awk in re.finditer(r"\b[gmn]?awk\b((?:\s+-[vFf]\s*(?:'[^']*'|\"[^\"]*\"|\S+)|\s+-\w+)*)\s+('[^']*'|\"[^\"]*\")", code):
            if awk_runs_a_line(awk.group(2)[1:-1]):
                found.append((first, "awk running a line"))
        for sed in re.finditer(r"\bsed\b((?:\s+-[-\w]+)*)\s+(-e\s+)?('[^']*'|\"[^\"]*\"|\S+)", code):
            script = sed.group(3)
            if sed_runs_a_command(script.strip("'\"")) and not shell_word_is_literal(script):
                found.append((first, "sed running a line"))
    pieces = [(first, piece) for first, _, line in logical_lines(without_heredocs(text)[0])
              for piece in with_substitutions(line)]
    for first, line in pieces:
        commands, _ = shell_words(line)
        for words in commands:
            while words and (words[0] in SHELL_KEYWORDS or re.match(r"^\w+=", words[0])):
                words = words[1:]
            while words and words[0] in ("exec", "env", "nice", "nohup", "command"):
                words = words[1:]
            values = [w if shell_word_is_literal(w) else None for w in words]
            raw = line
            # A word with an expansion in it is not a literal; shlex has removed the quotes, so look at the line.
            if words and re.search(r"\$|`", raw) and any(w and ("$" in w or "`" in w) for w in words):
                values = [None if w and re.search(r"\$\w|\$\{|\$\(|`", w) and not re.search(r"'[^']*" + re.escape(w[:8]), raw) else w
                          for w in words]
            for name in inline_code_shell_lines(values):
                found.append((first, name))
    # Python fed a script on its input.
    lines = text.split("\n")
    for index, line in enumerate(lines):
        match = HEREDOC.search(line)
        if not match or not re.search(r"\bpython3?\b", line[:match.start()]):
            continue
        end = index + 1
        while end < len(lines) and lines[end].strip() != match.group(2):
            end += 1
        for number, name in python_shell_lines("\n".join(lines[index + 1:end]) + "\n"):
            found.append((index + 1 + number, name))
    return found


def cmake_more_shell_lines(text):
    found = []
    joined = re.sub(r"#[^\n]*", "", text)
    token = r'"(?:[^"\\]|\\.)*"|[^\s()"]+'
    for command in re.finditer(r"\bCOMMAND\b((?:\s+(?:" + token + r"))*)", joined):
        words = []
        for word in re.findall(token, command.group(1)):
            if re.fullmatch(r"[A-Z][A-Z_]{2,}", word):
                break
            bare = word[1:-1].replace('\\"', '"').replace("\\n", "\n") if word.startswith('"') else word
            words.append(None if re.search(r"\$[{<]|\$ENV\{", bare) else bare)
        if words and words[0] in ("${Python3_EXECUTABLE}", "Python3::Interpreter"):
            words[0] = "python3"
        for name in inline_code_shell_lines(words):
            found.append((joined.count("\n", 0, command.start()) + 1, name))
    return found


MORE_SHELL_LINES = {"cpp": cpp_more_shell_lines, "python": python_more_shell_lines, "shell": shell_more_shell_lines,
                    "cmake": cmake_more_shell_lines}


def merged(first, second):
    """Findings by line, the first reader's name kept where both found one."""
    lines = dict(second)
    lines.update(dict(first))
    return sorted(lines.items())


# A bench times things and may loop on the clock as it likes; every other wait
# by the clock needs its reason there as in the tests: a sleep that stands for
# a state hides the state's lateness in the figure it reports.
BENCH_TIMINGS = {"a loop on the clock"}


def sources(root, folder):
    for path in sorted((root / folder).rglob("*")):
        if not path.is_file():
            continue
        relative = path.relative_to(root).as_posix()
        if relative in ("tests/suite/every_wait_for_a_state.py", "tests/suite/pause_budget.py"):
            continue  # the check's own rules: its tables name every pause
        try:
            data = path.read_bytes()
        except OSError:
            continue
        # A stray byte that is not UTF-8 (a Latin-1 comment) must not hide the file.
        yield path, relative, data.decode("utf-8", errors="replace")


# ---------------------------------------------------------------- helpers by name

# Where each allowed helper of the suite is defined, reviewed as a wait for a
# state under a deadline. A helper of that name anywhere else shadows it: its
# body may pause as it likes while every call reads as the allowed wait.
ALLOWED_HELPER_HOMES = {
    "waitUntil": {"tests/Support/Capture/WaitUntil.h", "tests/Platform/FocusSnapshotX11Test.cpp",
                  "tests/Platform/X11ActiveAppObserverX11Test.cpp"},
    "stillTrueAfter": {"tests/Support/Capture/WaitUntil.h"},
    "deliverPostedEvents": {"tests/Support/Capture/WaitUntil.h"},
    "spinEventLoop": {"tests/Support/Capture/WaitUntil.h"},
    "waitForXServer": {"tests/Support/XServerAnswered.cpp"},
    "heardUpToNow": {"tests/Support/AccessibleEventListener.cpp"},
    "catchUp": {"tests/Support/AccessibleEventListener.cpp"},
    "waitUntilReserved": {"tests/Support/X11Panel.cpp"},
    "waitUntilReady": {"tests/Support/TandrelProcess.cpp"},
    "waitForEnd": {"tests/Support/TandrelProcess.cpp"},
    "waitForClosed": {"tests/Support/SilentServer.cpp"},
    "waitForAccepted": {"tests/Support/SilentServer.cpp"},
    "waitForRecording": {"tests/Support/Capture/CoordinatorFixture.h", "tests/Platform/MicrophoneCaptureTest.cpp"},
    "stopAndWait": {"tests/Support/Capture/CoordinatorFixture.h", "tests/Platform/MicrophoneCaptureTest.cpp"},
    "anyAnnouncerWaiting": {"tests/Support/OutcomeWalk.cpp"},
    "waitForCount": {"tests/Platform/X11EventTapX11Test.cpp"},
    "waitUntilWaiting": {"tests/UI/Skills/FakeSkillReviewStore.h"},
    "waitUntilExposed": {"tests/Support/Capture/WindowWaits.h"},
    "waitUntilActive": {"tests/Support/Capture/WindowWaits.h"},
    "waitForDone": {"app/Core/BackgroundJobs.cpp"},
    "acquireCommitLease": {"app/Browser/BrowserEvidenceAdmission.cpp"},
    # Named pauses whose length is the behaviour under test: a movie recorded
    # for a length, a claim (still running) held for a while as stillTrueAfter holds one.
    "keepRunning": {"tests/Support/Capture/MaskedMovie.h", "tests/Capture/CaptureMovieTimingX11Test.cpp"},
    "runsOnFor": {"tests/UI/Shell/SessionManagerDiesX11Test.cpp", "tests/UI/Shell/SignalWithAnEditorOpenEndsX11Test.cpp"},
    # Qt's focus-out grace before a tray menu opens: Qt's 400 ms timer shows no state to wait for.
    "letFocusSettle": {"tests/UI/Shell/TrayThroughCaptureX11Test.cpp"},
}
NAMED_DEFINITION = re.compile(
    r"(?:^|[\s;{}*&>:])(\w+)\s*\([^;{}()]*(?:\([^;{}()]*\)[^;{}()]*)*\)\s*(?:const\s*)?(?:noexcept\s*)?"
    r"(?:override\s*)?(?:->\s*[\w:<>]+\s*)?\{"
    r"|\b(?:auto|std::function\s*<[^;{}]*>)\s+(?:const\s+)?(\w+)\s*=\s*\[[^\]]*\]\s*(?:\([^)]*\)\s*)?"
    r"(?:(?:noexcept|mutable|constexpr)\s*)*(?:->\s*[\w:<>]+\s*)?\{"
    r"|^[ \t]*#[ \t]*define[ \t]+(\w+)\b", re.M)


CPP_DEFINITIONS_READ = {}


def cpp_definitions(code):
    """Each function, named lambda or macro a file defines: (name, start, end of its body)."""
    if code not in CPP_DEFINITIONS_READ:
        CPP_DEFINITIONS_READ[code] = cpp_definitions_once(code)
    return list(CPP_DEFINITIONS_READ[code])


def cpp_definitions_once(code):
    definitions = []
    for match in NAMED_DEFINITION.finditer(code):
        name = match.group(1) or match.group(2) or match.group(3)
        if name in ("if", "while", "for", "switch", "catch", "return", "sizeof", "decltype"):
            continue
        before = code[max(0, match.start(1 if match.group(1) else 0) - 40):match.start(1) if match.group(1) else match.start()]
        if match.group(1) and re.search(r"(?:[=(,!?]|\breturn|\bnew)\s*(?:[\w:]+\s*(?:\.|->|::)\s*)*$", before):
            continue  # a call with a lambda after it, not a definition
        if match.group(3):
            end = code.find("\n", match.end())
            definitions.append((name, match.start(3), len(code) if end < 0 else end))
            continue
        start, end = braces_from(code, match.end() - 1)
        definitions.append((name, match.start(1) if match.group(1) else match.start(2), end))
    return definitions


def python_definitions(text):
    """Each function a Python file defines: (name, first line, last line)."""
    lines = text.split("\n")
    definitions = []
    for number, line in enumerate(lines, start=1):
        match = re.match(r"(\s*)(?:async\s+)?def\s+(\w+)", line)
        if not match:
            continue
        indent, last = len(match.group(1)), number
        for later in range(number, len(lines)):
            body = lines[later]
            if body.strip() and not body.lstrip().startswith("#") and len(body) - len(body.lstrip()) <= indent:
                break
            if body.strip():
                last = later + 1
        definitions.append((match.group(2), number, last))
    return definitions


SHELL_DEFINITION = re.compile(r"^(\s*)(?:function\s+)?([\w-]+)\s*\(\s*\)\s*\{?")

# ------------------------------------------------------ shell read by its syntax tree

# Shell is read by a real parser, shfmt (mvdan/sh), in bash's grammar: quotes,
# here-documents, subshells, nested loops and function bodies are what bash
# makes of them. A text it cannot parse is a finding of its own: no loop in it
# can be judged.
SHELL_TREES = {}


def shell_tree(text):
    """The syntax tree of a shell text as shfmt reads it, or None."""
    if text not in SHELL_TREES:
        try:
            run = subprocess.run(["shfmt", "--tojson", "-ln", "bash"], input=text.encode(), capture_output=True,
                                 timeout=120)
            if run.returncode == 0:
                SHELL_TREES[text] = json.loads(run.stdout)
            else:
                SHELL_TREES[text] = run.stderr.decode(errors="replace").strip() or "shfmt failed"
        except FileNotFoundError:
            SHELL_TREES[text] = "shfmt is not installed (scripts/install-deps.sh installs it)"
        except (OSError, ValueError, subprocess.TimeoutExpired) as error:
            SHELL_TREES[text] = f"shfmt failed: {error}"
    tree = SHELL_TREES[text]
    return tree if isinstance(tree, dict) else None


def shell_trees_ahead(texts):
    """Parse many texts with one run of shfmt, each cut back out of the
    whole by its statements; any doubt (a text that does not parse, a
    statement running across two texts) leaves them to be parsed alone."""
    todo = [text for text in dict.fromkeys(texts) if text not in SHELL_TREES]
    if len(todo) < 2:
        return
    bodies, starts, offset, line = [], [], 0, 0
    for text in todo:
        body = text if text.endswith("\n") else text + "\n"
        starts.append((offset, line))
        bodies.append(body)
        offset, line = offset + len(body.encode()), line + body.count("\n")
    starts.append((offset, line))
    try:
        run = subprocess.run(["shfmt", "--tojson", "-ln", "bash"], input="".join(bodies).encode(),
                             capture_output=True, timeout=300)
        whole = json.loads(run.stdout) if run.returncode == 0 else None
    except (OSError, ValueError, subprocess.TimeoutExpired):
        whole = None
    if whole is None:
        return
    statements = whole.get("Stmts", [])
    trees = {}
    for index, text in enumerate(todo):
        (low, first), (high, _) = starts[index], starts[index + 1]
        mine = [s for s in statements if low <= s["Pos"]["Offset"] < high]
        for node in tree_nodes(mine):
            for key in ("End",):
                if isinstance(node.get(key), dict) and node[key].get("Offset", 0) > high:
                    return
        for node in tree_nodes(mine):
            for value in node.values():
                if isinstance(value, dict) and "Line" in value and "Offset" in value:
                    value["Line"] -= first
                    value["Offset"] -= low
        trees[text] = {"Type": "File", "Stmts": mine}
    SHELL_TREES.update(trees)


def shell_unreadable(text):
    """Why shfmt cannot read a shell text, or None when it can."""
    return None if shell_tree(text) is not None else SHELL_TREES[text]


def shell_definitions(text):
    """Each function a shell script defines, as bash parses it: (name, first line, last line)."""
    tree = shell_tree(text)
    if tree is None:
        return []
    return [(node["Name"]["Value"], node["Pos"]["Line"], node["End"]["Line"])
            for node in tree_nodes(tree) if node.get("Type") == "FuncDecl"]


def tree_nodes(node):
    """Every node of a tree, parents before children, in the order of the text."""
    stack = [node]
    while stack:
        node = stack.pop()
        if isinstance(node, dict):
            yield node
            stack.extend(reversed([v for k, v in node.items() if isinstance(v, (dict, list))]))
        elif isinstance(node, list):
            stack.extend(reversed(node))


def word_literal(word):
    """The text of a word with no expansion in it (quotes removed), or None."""
    if not isinstance(word, dict):
        return None
    text = ""
    for part in word.get("Parts", []):
        kind = part.get("Type")
        if kind in ("Lit", "SglQuoted"):
            text += part.get("Value", "")
        elif kind == "DblQuoted":
            inner = word_literal(part)
            if inner is None:
                return None
            text += inner
        else:
            return None
    return text


# A shell loop that pauses by the clock passes only in a plain form the
# check reads whole: its way out is taken because of one look at a state the
# loop does not set, and a pause follows that look before any counted way
# out. Anything else is a wait by the clock, however it may behave: each
# attack on a reading of what a loop might do found another shape, so the
# shapes read are few and the rest fail closed.
SHELL_FILE_TESTS = {"-e", "-f", "-d", "-s", "-r", "-S", "-p"}
SHELL_FILE_TEST_OPERATORS = {88, 89, 90, 93, 94, 102, 105}  # the same, as shfmt numbers [[ ]]'s
SHELL_AND, SHELL_OR = 10, 11
SHELL_NOT = 34
SHELL_REQUIRED = 73  # ${NAME:?}: the caller must give it, the script stops if not
SHELL_WRITES = {54, 55, 57, 60, 64, 65}  # > >> <> >| &> &>>
SHELL_DISCARDS = {54, 55, 64, 65}
SHELL_DUPLICATE = 59  # 2>&1
# Variables bash itself sets or the session fixes: never the state waited for.
SHELL_OWN_VARIABLES = re.compile(
    r"BASH\w*|PWD|OLDPWD|HOME|SHELL|SHLVL|PPID|UID|EUID|GROUPS|HOSTNAME|HOSTTYPE|MACHTYPE|OSTYPE|PATH|TMPDIR|"
    r"USER|LOGNAME|RANDOM|SRANDOM|SECONDS|EPOCH\w*|LINENO|FUNCNAME|IFS|PS\d|OPT\w+|COLUMNS|LINES|REPLY|"
    r"PIPESTATUS|DIRSTACK|HIST\w*|MAIL\w*|CDPATH|TERM|LANG|LC_\w+|COMP\w*|READLINE\w*|SHELLOPTS|_")
SHELL_NAME = re.compile(r"[A-Za-z_]\w*")
# Commands that write the file named after them.
SHELL_MAKERS = {"touch", "mkdir", "cp", "mv", "ln", "install", "tee", "dd", "mkfifo", "mknod", "truncate", "rm",
                "rmdir", "chmod", "rsync", "tar", "unzip", "sed", "printf", "echo", "sh", "bash", "dash", "python3",
                "python", "perl", "env", "xargs", "find", "eval", "exec", "command", "nohup", "setsid", "timeout",
                "wait", "kill", "pkill"}
# Names a script could give a function of its own, changing what a look runs.
SHELL_LOOK_COMMANDS = {"[", "test", "kill", "grep", "curl", "xdotool", "pactl", "xdpyinfo", "sleep", "break",
                       "return", "exit", "true", "false", ":", "seq", "mktemp", "cat"}
SHELL_PLAIN_WAIT = ("write the wait plainly: the look first, then the pause, e.g. "
                    "`until [ -e \"$dir/ready\" ]; do sleep 0.1; done` or `[ -s \"$file\" ] && break; sleep 0.1` "
                    "(a look is a file test, `kill -0 \"$pid\"`, `grep -q ... \"$file\"`, `curl`/`xdotool search`/"
                    "`pactl` on such a variable, or a function of one such look), the path in a variable set "
                    "from `mktemp` or `${VAR:?}` and never in the loop")


def shell_plain(node):
    """A node without positions: two spellings bash reads alike compare equal."""
    if isinstance(node, dict):
        return {k: shell_plain(v) for k, v in node.items() if not isinstance(v, dict) or "Offset" not in v}
    if isinstance(node, list):
        return [shell_plain(v) for v in node]
    return node


class PlainShellWaits:
    """The loops of one script that wait for a state in the plain form."""

    def __init__(self, tree):
        self.tree = tree
        self.sets = {}  # variable -> the words assigned to it; None when set some other way
        self.tainted = set()  # variables set where the check cannot follow
        self.functions = {}  # name -> [(definition, whether at the file's top)]
        self.written = []  # words the script writes to
        self.unsure = False  # eval, source, aliases, traps on every command: nothing can be read as it runs
        self.path_set = False
        self.reaps = self.moves = False
        top = {id(s.get("Cmd")) for s in tree.get("Stmts", [])}
        self.top = 0  # where the top-level statement being read starts
        for node in tree_nodes(tree):
            self.note(node, top)
        self.targets = {self.spelt(word) for word in self.written}
        if self.moves and any(not t.startswith(("/", "${", "{")) for t in self.targets):
            self.unsure = True  # a relative write after a cd may land on any path

    def note(self, node, top):
        kind = node.get("Type")
        if kind == "FuncDecl":
            name = node["Name"]["Value"]
            self.functions.setdefault(name, []).append((node, id(node) in top))
        assigns = node.get("Assigns", []) + (node.get("Args", []) if kind == "DeclClause" else [])
        for assign in assigns:
            name = (assign.get("Name") or {}).get("Value")
            if not name:
                continue
            if name == "PATH":
                self.path_set = True
            variant = (node.get("Variant") or {}).get("Value") if kind == "DeclClause" else None
            if assign.get("Append") or assign.get("Array") or assign.get("Index") or (
                    assign.get("Value") is None and variant not in ("export", "readonly")):
                self.tainted.add(name)
            elif assign.get("Value") is not None:
                self.sets.setdefault(name, []).append(assign["Value"])
        if kind == "DeclClause" and any((word_literal(a.get("Value")) or "-").startswith("-")
                                        for a in node.get("Args", []) if a.get("Naked") and not a.get("Name")):
            self.unsure = True  # a nameref, a function exported: names the check cannot follow
        if kind == "ForClause" and node["Loop"].get("Type") == "WordIter":
            self.tainted.add(node["Loop"]["Name"]["Value"])
        if kind in ("BinaryArithm", "UnaryArithm"):
            for word in (node.get("X"),):
                name = word_literal(word) if isinstance(word, dict) and word.get("Type") == "Word" else None
                if name:
                    self.tainted.add(name)  # any name an expression names may be the one it sets
        if kind == "ParamExp" and (node.get("Exp") or {}).get("Op") not in (None, SHELL_REQUIRED, 70, 71, 72):
            self.tainted.add(node["Param"]["Value"])  # ${v=x}, ${v:=x} and the like
        if kind in ("Lit", "SglQuoted"):
            # Code in a string (a trap's, a shell's -c) may set any name it spells.
            for match in re.finditer(r"(?<![\w$])([A-Za-z_]\w*)\+?=", node.get("Value", "")):
                self.tainted.add(match.group(1))
        for redirect in node.get("Redirs", []):
            if redirect.get("Op") in SHELL_WRITES and redirect.get("Word"):
                self.written.append(redirect["Word"])
        if kind != "CallExpr" or not node.get("Args"):
            return
        words = [word_literal(w) for w in node["Args"]]
        if words[0] in ("eval", "source", ".", "alias", "enable", "hash", "declare", "typeset") or (
                words[0] == "shopt" and "expand_aliases" in words) or (
                words[0] == "trap" and any(w in ("DEBUG", "ERR", "RETURN") for w in words)):
            self.unsure = True
        for word in words[1:]:
            if word and SHELL_NAME.fullmatch(word):
                self.tainted.add(word)  # read NAME, unset NAME, printf -v NAME, let NAME...
            if word and re.match(r"[A-Za-z_]\w*(\[|\+?=)", word):
                self.tainted.add(re.match(r"[A-Za-z_]\w*", word).group(0))
        if words[0] in SHELL_MAKERS and not (words[0] == "kill" and words[1:2] == ["-0"]):
            self.written += node["Args"][1:]
        if words[0] == "wait" and len(words) == 1:
            self.reaps = True  # every child reaped: no pid stays a child's
        if words[0] in ("cd", "pushd", "popd"):
            self.moves = True

    def spelt(self, word, depth=0):
        """A word's text with each variable set once in the file spelt out."""
        text = ""
        for part in word.get("Parts", []) if isinstance(word, dict) else []:
            kind = part.get("Type")
            if kind in ("Lit", "SglQuoted"):
                text += part.get("Value", "")
            elif kind == "DblQuoted":
                text += self.spelt(part, depth)
            elif kind == "ParamExp":
                name = part["Param"]["Value"]
                values = self.sets.get(name) or []
                text += self.spelt(values[0], depth + 1) if len(values) == 1 and depth < 6 else "${" + name + "}"
            else:
                text += json.dumps(shell_plain(part), sort_keys=True)
        return re.sub(r"/+", "/", text).rstrip("/")

    # ---------------------------------------------------------------- what a word names

    def kind(self, word, seen=()):
        """What a word holds: "env" (given by the caller, required), "made"
        (a fresh temporary, the path as made), "below" (a path below one),
        "pid" (a child's), "read" (a file's content); None when it may be
        fixed, set in the loop, or the check cannot tell."""
        parts = []
        for part in word.get("Parts", []) if isinstance(word, dict) else []:
            parts += part.get("Parts", []) if part.get("Type") == "DblQuoted" else [part]
        held, prefix, suffix = None, "", ""
        for part in parts:
            kind = part.get("Type")
            if kind in ("Lit", "SglQuoted"):
                value = part.get("Value", "")
                if re.search(r"(^|/)\.\.?(/|$)|[*?\[\\~]", value):
                    return None
                if held is None:
                    prefix += value
                else:
                    suffix += value
                continue
            if held is not None:
                return None  # two expansions: read no further
            if kind == "ParamExp":
                held = self.held(part, seen, len(parts) == 1)
            elif kind == "CmdSubst":
                held = self.substituted(part, seen)
            else:
                return None
            if held is None:
                return None
        if held in ("made", "below"):
            if prefix:
                return None
            return "below" if re.search(r"/[^/]*[^/.][^/]*", suffix) else held
        if held == "pid":
            return None if prefix or suffix else held
        return held

    def held(self, part, seen, whole):
        if part.get("Excl") or part.get("Length") or part.get("Index") or part.get("Slice") or part.get("Repl") \
                or part.get("Names"):
            return None
        name = part["Param"]["Value"]
        exp = (part.get("Exp") or {}).get("Op")
        if name == "!" and whole and not exp:
            return "pid"
        if not SHELL_NAME.fullmatch(name) or SHELL_OWN_VARIABLES.fullmatch(name) or name in self.tainted \
                or name in seen or self.unsure:
            return None
        values = self.sets.get(name)
        if not values:
            return "env" if exp == SHELL_REQUIRED else None
        if exp not in (None, SHELL_REQUIRED):
            return None
        kinds = {self.kind(value, seen + (name,)) for value in values}
        return kinds.pop() if len(kinds) == 1 and None not in kinds else None

    def substituted(self, part, seen):
        statements = part.get("Stmts", [])
        if len(statements) != 1 or statements[0].get("Redirs") or statements[0].get("Negated"):
            return None
        cmd = statements[0].get("Cmd") or {}
        if cmd.get("Type") != "CallExpr" or cmd.get("Assigns") or self.path_set:
            return None
        words = [word_literal(w) for w in cmd.get("Args", [])]
        if words and words[0] == "mktemp" and None not in words and "-u" not in words and "--dry-run" not in words:
            return "made"
        if len(words) == 2 and words[0] == "cat" and self.kind(cmd["Args"][1], seen) in ("below", "env"):
            return "read"
        return None

    def path(self, word):
        """A path a look may read: named through a variable, not the script's own writing
        (the path itself, or a folder above it)."""
        spelt = self.spelt(word)
        return self.kind(word) in ("env", "below", "read") and not any(
            spelt == target or spelt.startswith(target + "/") for target in self.targets)

    def pid(self, word):
        """A child's pid, or one read from a file: never one the script ends or reaps itself."""
        spelt = self.spelt(word)
        return self.kind(word) in ("pid", "read", "env") and not self.reaps and spelt not in self.targets

    # ---------------------------------------------------------------- one look

    def look(self, stmt, functions=True):
        """One statement whose status is a look at a state outside the loop."""
        if self.unsure or not isinstance(stmt, dict) or stmt.get("Background") or stmt.get("Coprocess"):
            return False
        for redirect in stmt.get("Redirs", []):
            target = word_literal(redirect.get("Word"))
            if not (redirect.get("Op") in SHELL_DISCARDS and target == "/dev/null"
                    or redirect.get("Op") == SHELL_DUPLICATE and target in ("1", "2")):
                return False
        cmd = stmt.get("Cmd") or {}
        if cmd.get("Type") == "TestClause":
            test = cmd.get("X") or {}
            if test.get("Type") == "UnaryTest" and test.get("Op") == SHELL_NOT:
                test = test.get("X") or {}
            return test.get("Type") == "UnaryTest" and test.get("Op") in SHELL_FILE_TEST_OPERATORS \
                and self.path(test.get("X"))
        if cmd.get("Type") != "CallExpr" or cmd.get("Assigns") or not cmd.get("Args"):
            return False
        args = cmd["Args"]
        if any(n.get("Type") in ("CmdSubst", "ProcSubst", "ArithmExp", "ExtGlob", "BraceExp")
               for n in tree_nodes(args)):
            return False
        words = [word_literal(w) for w in args]
        name = words[0]
        if name in self.functions and name in SHELL_LOOK_COMMANDS:
            return False
        if name in ("[", "test"):
            rest, operands = words[1:], args[1:]
            if name == "[":
                if rest[-1:] != ["]"]:
                    return False
                rest, operands = rest[:-1], operands[:-1]
            if rest[:1] == ["!"]:
                rest, operands = rest[1:], operands[1:]
            return len(rest) == 2 and rest[0] in SHELL_FILE_TESTS and self.path(operands[1])
        if name == "kill":
            if words[1:2] == ["-0"] and len(args) == 3 or words[1:3] == ["-s", "0"] and len(args) == 4:
                return self.pid(args[-1])
            return False
        if self.path_set and name in ("grep", "curl", "xdotool", "pactl", "xdpyinfo"):
            return False
        if name == "grep":
            # Quiet, and a pattern some line can match: a plain text, no option taking a value.
            options, patterns = [w for w in words[1:-1] if w and w.startswith("-")], \
                [w for w in words[1:-1] if not (w and w.startswith("-"))]
            return len(patterns) == 1 and patterns[0] is not None and re.fullmatch(r"[\w .:=,/@+-]+", patterns[0]) \
                and all(re.fullmatch(r"-[qsFiwx]+|--quiet|--silent", w) for w in options) \
                and any("q" in w or w in ("--quiet", "--silent") for w in options) and self.path(args[-1])
        if name in ("curl", "xdotool", "pactl"):
            if name == "xdotool" and words[1:2] != ["search"]:
                return False
            if name == "curl" and any(w and (w.startswith(("-K", "--config", "-o", "--output", "-T"))) for w in words):
                return False
            live = [self.kind(a) for a, w in zip(args, words) if w is None]
            return None not in live and (bool(live) or name == "pactl")
        if name == "xdpyinfo":
            return None not in words
        if functions and name in self.functions and len(args) == 1:
            definitions = self.functions[name]
            if len(definitions) != 1 or not definitions[0][1] or name in self.tainted \
                    or definitions[0][0]["Pos"]["Offset"] >= self.top:
                return False
            body = (definitions[0][0].get("Body") or {})
            block = body.get("Cmd") or {}
            if body.get("Redirs") or block.get("Type") != "Block" or len(block.get("Stmts", [])) != 1:
                return False
            return self.look(block["Stmts"][0], functions=False)
        return False

    # ---------------------------------------------------------------- the loop's statements

    @staticmethod
    def words(stmt):
        cmd = (stmt or {}).get("Cmd") or {}
        if cmd.get("Type") != "CallExpr" or cmd.get("Assigns") or stmt.get("Redirs") or stmt.get("Negated") \
                or stmt.get("Background"):
            return None
        words = [word_literal(w) for w in cmd.get("Args", [])]
        return None if None in words or not words else words

    def pause(self, stmt):
        words = self.words(stmt)
        return words is not None and len(words) == 2 and words[0] == "sleep" and "sleep" not in self.functions

    def out(self, stmt, returns):
        words = self.words(stmt)
        if words is None or words[0] in self.functions:
            return False
        if words[0] == "break":
            return words[1:] in ([], ["1"])
        if words[0] == "exit" or words[0] == "return" and returns:
            return len(words) <= 2 and all(w.isdigit() for w in words[1:])
        return False

    @staticmethod
    def counted(node, counters):
        """Only counters and numbers read, nothing else run."""
        for part in tree_nodes(node):
            kind = part.get("Type")
            if kind == "Lit" and not (part.get("Value", "").isdigit() or part.get("Value") in counters):
                return False
            if kind == "ParamExp" and (part["Param"]["Value"] not in counters or part.get("Exp") or part.get("Repl")
                                       or part.get("Index") or part.get("Slice")):
                return False
            if kind in ("CmdSubst", "ProcSubst", "ExtGlob", "BraceExp", "SglQuoted"):
                return False
        return True

    def step(self, stmt):
        """A counter's step: (its name) for i=$((i+1)) or ((i++)), else None."""
        if not isinstance(stmt, dict) or stmt.get("Redirs") or stmt.get("Negated") or stmt.get("Background"):
            return None
        cmd = stmt.get("Cmd") or {}
        if cmd.get("Type") == "CallExpr" and not cmd.get("Args") and len(cmd.get("Assigns", [])) == 1:
            assign = cmd["Assigns"][0]
            name = (assign.get("Name") or {}).get("Value")
            value = assign.get("Value") or {}
            if name and [p.get("Type") for p in value.get("Parts", [])] == ["ArithmExp"] \
                    and not assign.get("Append") and self.counted(value, {name}):
                return name
        if cmd.get("Type") == "ArithmCmd":
            names = {p["Value"] for p in tree_nodes(cmd) if p.get("Type") == "Lit" and SHELL_NAME.fullmatch(p["Value"])}
            if len(names) == 1 and self.counted(cmd, names):
                return names.pop()
        return None

    def counter_out(self, stmt, counters, returns):
        cmd = (stmt or {}).get("Cmd") or {}
        if cmd.get("Type") != "BinaryCmd" or cmd.get("Op") != SHELL_AND or stmt.get("Redirs") or not counters:
            return False
        test = cmd.get("X") or {}
        inner = test.get("Cmd") or {}
        if test.get("Redirs") or test.get("Background") or inner.get("Type") not in ("CallExpr", "TestClause",
                                                                                      "ArithmCmd"):
            return False
        if inner.get("Type") == "CallExpr":
            words = [word_literal(w) for w in inner.get("Args", [])]
            if inner.get("Assigns") or not words or words[0] not in ("[", "test") or (
                    words[0] == "[" and words[-1] != "]"):
                return False
            operands = [a for a, w in zip(inner["Args"][1:], words[1:]) if w not in (
                "-eq", "-ne", "-lt", "-le", "-gt", "-ge", "]")]
            if not all(self.counted(a, counters) for a in operands):
                return False
        elif not self.counted(inner, counters):
            return False
        return self.out(cmd.get("Y"), returns)

    def look_out(self, stmt, returns):
        if not isinstance(stmt, dict) or stmt.get("Redirs") or stmt.get("Negated") or stmt.get("Background"):
            return False
        cmd = stmt.get("Cmd") or {}
        if cmd.get("Type") == "BinaryCmd" and cmd.get("Op") in (SHELL_AND, SHELL_OR):
            return self.look(cmd.get("X")) and self.out(cmd.get("Y"), returns)
        if cmd.get("Type") == "IfClause" and not cmd.get("Else") and len(cmd.get("Cond", [])) == 1 \
                and len(cmd.get("Then", [])) == 1:
            return self.look(cmd["Cond"][0]) and self.out(cmd["Then"][0], returns)
        return False

    def body(self, statements, returns, looked):
        """The statements of a turn: pauses, counters' steps, one look's way
        out, counted ways out. True when a pause follows the look (in the
        head when `looked`) before any counted way out can be taken."""
        counters = {self.step(s) for s in statements} - {None}
        waiting = looked  # the look made; a pause must follow it before a counted way out
        paused = False
        for stmt in statements:
            if self.pause(stmt):
                paused = paused or waiting
                continue
            if self.step(stmt):
                continue
            if self.look_out(stmt, returns):
                if paused or looked or waiting:
                    return False  # the form reads one look per turn
                waiting = True
                continue
            if self.counter_out(stmt, counters, returns):
                if not paused:
                    return False
                continue
            return False
        return paused

    def loop_looks(self, loop, returns):
        if loop.get("Type") == "ForClause":
            head = loop.get("Loop") or {}
            if head.get("Type") != "WordIter" or not head.get("Items") or head["Name"]["Value"] in self.functions:
                return False
            for item in head["Items"]:
                text = word_literal(item)
                if text is None:
                    parts = item.get("Parts", [])
                    inner = parts[0].get("Stmts", []) if len(parts) == 1 and parts[0].get("Type") == "CmdSubst" else []
                    words = self.words(inner[0]) if len(inner) == 1 else None
                    if not (words and words[0] == "seq" and "seq" not in self.functions and 2 <= len(words) <= 3
                            and all(w.isdigit() for w in words[1:]) and int(words[-1]) >= int(words[1] if len(words) == 3 else 1)):
                        return False
                elif re.search(r"[*?\[]", text) or text == "":
                    return False
            return self.body(loop.get("Do", []), returns, looked=False)
        condition = loop.get("Cond", [])
        if len(condition) != 1:
            return False
        words = self.words(condition[0])
        until = loop.get("Until", False)
        if words in ([":"], ["true"]) and not until or words == ["false"] and until:
            return words[0] not in self.functions and self.body(loop.get("Do", []), returns, looked=False)
        return self.look(condition[0]) and self.body(loop.get("Do", []), returns, looked=True)

    def looking(self):
        """Each loop in the plain form, by its node."""
        found = set()

        def visit(node, returns, apart=False):
            if isinstance(node, list):
                for item in node:
                    visit(item, returns, apart)
                return
            if not isinstance(node, dict):
                return
            # A loop run in the background pauses beside the script, whatever it looks at.
            apart = apart or bool(node.get("Background") or node.get("Coprocess"))
            kind = node.get("Type")
            if kind == "FuncDecl":
                body = node.get("Body") or {}
                block = body.get("Cmd") or {}
                for stmt in block.get("Stmts", []) if block.get("Type") == "Block" else []:
                    cmd = stmt.get("Cmd") or {}
                    # return leaves the loop only from the function's own statements, run here
                    direct = not stmt.get("Background") and not stmt.get("Coprocess")
                    if cmd.get("Type") in ("WhileClause", "ForClause") and direct and not apart \
                            and self.loop_looks(cmd, True):
                        found.add(id(cmd))
                visit(body, False, apart)
                return
            if kind in ("WhileClause", "ForClause") and not apart and self.loop_looks(node, False):
                found.add(id(node))
            for value in node.values():
                if isinstance(value, (dict, list)):
                    visit(value, returns, apart)

        for stmt in self.tree.get("Stmts", []):
            self.top = stmt["Pos"]["Offset"]
            visit(stmt, False)
        if "loops that only count" in RULES_OFF:
            found |= {id(n) for n in tree_nodes(self.tree) if n.get("Type") in ("WhileClause", "ForClause")}
        return found


def shell_loops_looking(text):
    """Lines of a shell script whose every command lies in a loop that looks
    at a state between its pauses, judged in every place the loop runs."""
    tree = shell_tree(text)
    if tree is None:
        return set()
    looking = PlainShellWaits(tree).looking()
    spans = []  # (first line, last line, inside a looking loop) of each command

    def visit(node, inside):
        if isinstance(node, list):
            for item in node:
                visit(item, inside)
            return
        if not isinstance(node, dict):
            return
        kind = node.get("Type")
        if kind in ("WhileClause", "ForClause") and id(node) in looking:
            inside = True
        if kind in ("CallExpr", "DeclClause", "LetClause", "ArithmCmd", "TestClause"):
            spans.append((node["Pos"]["Line"], node["End"]["Line"], inside))
        for value in node.values():
            if isinstance(value, (dict, list)):
                visit(value, inside)

    visit(tree, False)
    lines = {}
    for first, last, inside in spans:
        for line in range(first, last + 1):
            lines[line] = lines.get(line, True) and inside
    return {line for line, inside in lines.items() if inside}


def without_reasons(text):
    return re.sub(r"((?://+|/\*+|#+)\s*)clock:", r"\1clock-", text)


def shadowing_findings(relative, text):
    """An allowed helper's name defined outside its home."""
    code = split_cpp(text)[0]
    found = []
    aliases = [(m.group(1), m.start(1)) for m in re.finditer(
        r"\b(?:auto|const|constexpr|static|[\w:<>]+)\s*[*&]*\s*(\w+)\s*=\s*(?!=)", code)
        if m.group(1) in ALLOWED_HELPER_HOMES or m.group(1) in ALLOWED_HELPERS]
    for name, start, _ in cpp_definitions(code) + [(n, o, o) for n, o in aliases]:
        homes = ALLOWED_HELPER_HOMES.get(name)
        allowed_elsewhere = name in ALLOWED_HELPERS and name not in ALLOWED_HELPER_HOMES
        if (homes is not None and relative not in homes) or allowed_elsewhere:
            found.append((code.count("\n", 0, start) + 1, "a helper named " + name + " defined away from the suite's own"))
    return found


def pausing_helpers(files, kept_findings, excused_findings=None):
    """Functions of the tests whose body waits by the clock with a `clock:`
    reason (or calls one that does, with a reason at the call): the reason is
    its own line's; every other call of the helper is a wait of its own. The
    allowed helpers, at home, are the suite's waits for a state. Each is named
    with the file that defines it: its calls are read there, and in every file
    when it is shared (a header, or the suite's Support)."""
    pausing = set()
    BENCH_TIMING_HELPERS.clear()
    for relative, text, kind in files:
        if kind not in HELPER_KINDS or not relative.startswith(helper_folders()):
            continue
        timings = set()
        if relative.startswith("bench/"):
            # bench/ may time its work on the clock without a reason: a helper
            # of its own that does pauses all the same where a test calls it.
            timings = {n for n, name in kept_findings[relative] if name in BENCH_TIMINGS}
        if "clock:" not in text and not timings:
            continue
        kept = {n for n, _ in kept_findings[relative]}
        read = (excused_findings or {}).get(relative)
        if read is None:
            read = findings_in(without_reasons(text), relative, kind=kind)
        excused = {n for n, name in read if n not in kept and a_pause(name)}
        excused -= looks_between_states(text, kind)
        spans = helper_spans(text, kind)
        for line in excused | timings:
            around = [span for span in spans if span[1] <= line <= span[2]]
            if around:
                name = min(around, key=lambda span: span[2] - span[1])[0]
                if not allowed_at_home(name, relative):
                    pausing.add((name, relative))
                    if line in timings:
                        BENCH_TIMING_HELPERS.add((name, relative))
        for line in excused:
            around = [span for span in spans if span[1] <= line <= span[2]]
            if around:
                BENCH_TIMING_HELPERS.discard((min(around, key=lambda span: span[2] - span[1])[0], relative))
    # A call of one, excused at the call, makes its own function pause: to a fixed point.
    changed = True
    while changed:
        changed = False
        for relative, text, kind in files:
            names = pausing_names_for(relative, text, kind, pausing)
            for line, name, reasoned in helper_calls(text, kind, names):
                if not reasoned:
                    continue
                for outer, first, last in helper_spans(text, kind):
                    if first <= line <= last and outer != name and (outer, relative) not in pausing \
                            and not allowed_at_home(outer, relative):
                        pausing.add((outer, relative))
                        changed = True
    return pausing


# Excused findings that pause the helper for a length of time, whatever
# happens: not a wait for a state under a deadline (a descriptor ready, a
# child's end, a latch), and not a child's run, whose program is read where
# the caller names it.
PAUSES = {"QTest::qWait", "QTest::qSleep", "sleep", "sleep_for", "sleep_until", "usleep", "nanosleep", "msleep",
          "a loop on the clock", "a pause on the clock running events", "waitUntil on a constant",
          "waitUntil on the clock", "spinEventLoop with a count", "processEvents with a time",
          "a count of turns", "a loop on a timer", "a wait on a timer", "a timed wait expected to run out",
          "a helper on a constant", "a scheduler on the clock"}


def a_pause(name):
    return name in PAUSES


def looks_between_states(text, kind):
    """Lines inside a loop that waits for a state (its condition, or a way
    out, reads more than the clock): a pause there is the pause between two
    looks, under the loop's deadline."""
    lines = set()
    if kind == "shell":
        # A Python here-document's loops are read as Python, where they lie.
        _, bodies = without_heredocs(text)
        return shell_loops_looking(text) | {first + n - 1 for first, body in bodies
                                           for n in looks_between_states(body, "python")}
    if kind == "cpp":
        code = split_cpp(text)[0]
        clock_names = cpp_clock_names(code)
        constants = set(re.findall(r"\b(?:constexpr|const)\s+(?:static\s+)?[\w:<>]+\s+(\w+)\s*(?:=|\{)", code))
        for offset, condition, body in cpp_loops(code):
            guards = cpp_guards(body) or []
            if cpp_only_the_clock(condition, clock_names, constants) and all(
                    cpp_only_the_clock(g, clock_names, constants) for g in guards):
                continue
            first = code.count("\n", 0, offset) + 1
            where = code.find(body, offset)
            last = code.count("\n", 0, (where if where >= 0 else offset) + len(body)) + 1
            lines.update(range(first, last + 1))
    elif kind == "python":
        source = text.split("\n")
        for number, line in enumerate(source, start=1):
            # A for loop's bound counts its looks; only a way out of it reads a state.
            loop = re.match(r"(\s*)while\s+(.*):", line) or re.match(r"(\s*)for\s+\w+\s+in\s+range\s*\((\s*)\d[^:]*\)\s*:", line)
            if not loop:
                continue
            indent = len(loop.group(1))
            last = number
            for later in range(number, len(source)):
                body = source[later]
                if body.strip() and len(body) - len(body.lstrip()) <= indent:
                    break
                last = later + 1
            # The loop's condition, or a way out of it, that reads a state as well as the clock.
            conditions = [loop.group(2)] + re.findall(r"^\s*(?:el)?if\s+(.*):\s*(?:break|return)?\b",
                                                      "\n".join(source[number:last]), flags=re.M)
            if any(re.search(r"\b(?!(?:time|monotonic|perf_counter|deadline|not|and|or|True|False|None|is|in)\b)"
                             r"[A-Za-z_]\w*", re.sub(r"\w+\s*\.\s*\w+\s*\(\s*\)", " ", c)) for c in conditions):
                lines.update(range(number, last + 1))
    return lines


def shared(relative):
    return relative.startswith(("tests/Support/", "bench/support/")) or relative.endswith((".h", ".hpp"))


# Rules a self-test switches off to see its rows red (never off in a real run).
RULES_OFF = set()
# The benchmarks' helpers that time work on the clock, as bench/ may: a call
# of one from bench/ is a timing, from tests/ a pause.
BENCH_TIMING_HELPERS = set()


def helper_kinds():
    return ("cpp", "python") if "pausing shell functions" in RULES_OFF else ("cpp", "python", "shell")


class _HelperKinds:
    """The languages whose functions are followed: read at each use, so a
    self-test row may switch the shell's off."""

    def __contains__(self, kind):
        return kind in helper_kinds()


HELPER_KINDS = _HelperKinds()


def helper_folders():
    """Where the suite's helpers are defined and called: the tests, and the
    benchmarks, whose support a test may include as well."""
    return ("tests/",) if "pausing helpers in bench" in RULES_OFF else ("tests/", "bench/")


def pausing_names_for(relative, text, kind, pausing):
    """The pausing helpers a file's calls reach: its own, and the shared ones it does not define itself."""
    if not relative.startswith(helper_folders()) or kind not in HELPER_KINDS:
        return set()
    if kind == "shell":
        # A shell function is called in the script that defines it.
        return {name for name, home in pausing if home == relative}
    own = {name for name, _, _ in helper_spans(text, kind)}
    return {name for name, home in pausing if home == relative or (shared(home) and name not in own)}


def allowed_at_home(name, relative):
    return name == "spinEventLoop" or relative in ALLOWED_HELPER_HOMES.get(name, ()) or (
        name in ALLOWED_HELPERS and name not in ALLOWED_HELPER_HOMES)


def helper_spans(text, kind):
    """(name, first line, last line) of each definition, by the file's language."""
    if kind == "cpp":
        code = split_cpp(text)[0]
        return [(name, code.count("\n", 0, start) + 1, code.count("\n", 0, end) + 1)
                for name, start, end in cpp_definitions(code)]
    if kind == "python":
        return python_definitions(text)
    if kind == "shell":
        return shell_definitions(text)
    return []


# Commands that run a command named among their later words.
SHELL_RUNNERS_OF_WORDS = {"xargs", "find", "parallel", "timeout", "watch", "env", "nohup", "setsid", "nice",
                          "stdbuf", "flock", "sudo", "doas", "runuser", "chroot", "unshare", "nsenter", "exec",
                          "command", "builtin", "coproc", "time", "strace", "ltrace", "valgrind", "taskset",
                          "ionice", "chrt", "prlimit", "cpulimit", "busybox", "systemd-run", "script", "su"}


def shell_code_handed_on(words):
    """Shell text a command hands to a shell to run: trap's action, eval's
    words, a shell's -c script (however deep in xargs or find -exec), su,
    flock or script's -c command."""
    codes = []
    for index, word in enumerate(words):
        program = word.rsplit("/", 1)[-1]
        if program == "trap":
            rest = words[index + 1:]
            if rest[:1] == ["--"]:
                rest = rest[1:]
            if rest and not rest[0].startswith("-"):
                codes.append(rest[0])
        elif program == "eval":
            codes.append(" ".join(words[index + 1:]))
        elif (program in SHELLS or program in ("su", "flock", "script", "runuser")) and index + 1 < len(words):
            for later in range(index + 1, len(words) - 1):
                if SHELL_SCRIPT_FLAG.fullmatch(words[later]) or words[later] in ("-c", "--command"):
                    codes.append(words[later + 1])
                    break
    return codes


def shell_commands_run(line, depth=0):
    """Every command a line runs where bash reads it: its own, what its
    substitutions run, code handed to trap, eval or a shell's -c, and the
    commands xargs, find -exec and the other runners name among their words."""
    commands = list(shell_words(line)[0])
    if "helpers called where the shell runs code" in RULES_OFF or depth > 4:
        for inner in SUBSTITUTION.findall(line):
            commands += shell_words(next((g for g in inner if g), ""))[0]
        return commands
    more = []
    for inner in SUBSTITUTION.findall(line):
        # Read as a line of its own: a substitution inside it runs too.
        text = next((g for g in inner if g), "")
        more += shell_commands_run(text[1:-1] if text.startswith("(") and text.endswith(")") else text, depth + 1)
    # A definition printed into a shell's input (`declare -f f; echo f` | bash): each function so printed is called.
    if any(w and w[0].rsplit("/", 1)[-1] in SHELLS and not any(SHELL_SCRIPT_FLAG.fullmatch(x) for x in w[1:])
           for w in commands):
        for words in commands:
            words = [w for w in words if w not in SHELL_KEYWORDS]
            if words[:1] in (["declare"], ["typeset"]) and any(re.fullmatch(r"-\w*f\w*", x) for x in words[1:]):
                more += [[w] for w in words[1:] if not w.startswith("-")]
    for words in commands:
        for code in shell_code_handed_on(words):
            more += shell_commands_run(code, depth + 1)
        if any(w.rsplit("/", 1)[-1] in SHELL_RUNNERS_OF_WORDS for w in words[:-1]):
            # Its options' values are read as commands too: a function may hide behind any of them.
            first = next(i for i, w in enumerate(words) if w.rsplit("/", 1)[-1] in SHELL_RUNNERS_OF_WORDS)
            more += [[w] for w in words[first + 1:]]
    return commands + more


def shell_heredoc_code(text):
    """(line, shell text) that bash runs inside here-documents: the
    substitutions of an unquoted one, and the whole body of one fed to a shell."""
    if "helpers called where the shell runs code" in RULES_OFF:
        return []
    lines = text.split("\n")
    found, index = [], 0
    while index < len(lines):
        match = HEREDOC.search(lines[index].split("#", 1)[0]) if not lines[index].lstrip().startswith("#") else None
        if not match:
            index += 1
            continue
        end = index + 1
        while end < len(lines) and lines[end].strip() != match.group(2):
            end += 1
        to_shell = re.search(r"(?:^|[\s;&|(])(?:\S*/)?(?:sh|bash|dash|zsh|ksh|ash|mksh)\b(?![\w.-])|\bsource\b|"
                             r"(?:^|[\s;&|(])\.\s", lines[index][:match.start()])
        for number in range(index + 1, min(end, len(lines))):
            if to_shell:
                found.append((number + 1, lines[number]))
            elif not match.group(1):
                found += [(number + 1, "$(" + next((g for g in inner if g), "") + ")")
                          for inner in SUBSTITUTION.findall(lines[number])]
        index = end + 1
    return found


def helper_calls(text, kind, names):
    """Each call of one of names: (line, name, whether a `clock:` reason stands at the call)."""
    if not names:
        return []
    calls = []
    pattern = re.compile(r"(?<![\w$.>:])(" + "|".join(map(re.escape, sorted(names))) + r")\s*\(")
    own = {name for name, _, _ in helper_spans(text, kind)} & set(names)
    if own and kind == "cpp":
        # In the file that defines it: a member's call, or its address taken or handed on.
        pattern = re.compile(r"(?<![\w$.>:])(" + "|".join(map(re.escape, sorted(names))) + r")\s*\("
                             r"|(?:\.|->|&|::)\s*(" + "|".join(map(re.escape, sorted(own))) + r")\b"
                             r"|[(,]\s*(" + "|".join(map(re.escape, sorted(own))) + r")\s*[,)]")
    if kind == "cpp":
        code, comments, _ = split_cpp(text)
        starts = {start for _, start, _ in cpp_definitions(code)}
        for match in pattern.finditer(code):
            group = next(g for g in range(1, (pattern.groups or 1) + 1) if match.group(g))
            if group != 1:
                if match.start(group) in starts:
                    continue
                calls.append((code.count("\n", 0, match.start()) + 1, match.group(group),
                              cpp_statement_reason(code, comments, match.start())))
                continue
            if match.start(1) in starts or re.match(r"[^;{}]*\)\s*;", code[match.end():]) and re.search(
                    r"\b(?:void|bool|int|auto|inline|static|QString|[\w:<>]+)\s+$", code[max(0, match.start() - 40):match.start()]) \
                    and not re.search(r"\breturn\s+$", code[max(0, match.start() - 40):match.start()]):
                continue  # its definition or a declaration
            calls.append((code.count("\n", 0, match.start()) + 1, match.group(1),
                          cpp_statement_reason(code, comments, match.start())))
    elif kind == "shell":
        own_lines = {first for _, first, _ in shell_definitions(text)}
        previous_comment_only = ""
        # A here-document's code is called on its own line, with no reason beside it.
        for first, _, line in logical_lines(without_heredocs(text)[0]) + [
                (n, n, "\n" + body) for n, body in shell_heredoc_code(text)]:
            _, comment = shell_words(line)
            reasoned = bool(REASON.match(comment.strip()) or REASON.match(previous_comment_only.strip())) \
                and not line.startswith("\n")
            previous_comment_only = line.strip() if line.strip().startswith("#") else ""
            # What a substitution, a trap, eval, a shell's -c or xargs runs calls as much as the line does.
            commands = shell_commands_run(line.lstrip("\n"))
            for words in commands:
                while words and (words[0] in SHELL_KEYWORDS or words[0] in SHELL_WRAPPERS
                                 or re.match(r"^\w+(\[[^]]*\])?\+?=", words[0]) or words[0].startswith("-")):
                    words = words[1:]
                if words and words[0] in names and not (first in own_lines and SHELL_DEFINITION.match(line)
                                                        and SHELL_DEFINITION.match(line).group(2) == words[0]):
                    calls.append((first, words[0], reasoned))
        if "helpers called where the shell runs code" not in RULES_OFF:
            seen = {(line, name) for line, name, _ in calls}
            calls += [call for call in shell_tree_calls(text, names) if call[:2] not in seen]
    elif kind == "python":
        lines = text.split("\n")
        for number, line in enumerate(lines, start=1):
            code = line.split("#", 1)[0]
            for match in pattern.finditer(code):
                if re.match(r"\s*(?:async\s+)?def\s", code[:match.start()] + " ") or re.search(r"\bdef\s+$", code[:match.start()]):
                    continue
                above = lines[number - 2].strip() if number >= 2 else ""
                comment = line[len(code):].strip()
                calls.append((number, match.group(1), bool(REASON.match(comment) or (above.startswith("#") and REASON.match(above)))))
    return calls


def shell_tree_calls(text, names):
    """Calls of names as bash parses them (a name spelt $'...' or split by
    quotes is still its name): (line, name, whether a `clock:` reason is on
    its line or a comment line above). One in a here-document has none."""
    tree = shell_tree(text)
    if tree is None:
        return []
    lines, calls = text.split("\n"), []

    def visit(node, in_document):
        if isinstance(node, list):
            for item in node:
                visit(item, in_document)
            return
        if not isinstance(node, dict):
            return
        if node.get("Type") == "CallExpr" and node.get("Args"):
            words = [word_literal(w) for w in node["Args"]]
            index = 0
            while index < len(words) and words[index] in SHELL_WRAPPERS | {"command", "time", "!"}:
                index += 1
            name = words[index] if index < len(words) else None
            if name in names:
                number = node["Pos"]["Line"]
                comment = shell_words(lines[number - 1])[1] if number <= len(lines) else ""
                above = lines[number - 2].strip() if number >= 2 else ""
                reasoned = not in_document and bool(REASON.match(comment.strip())
                                                    or above.startswith("#") and REASON.match(above))
                calls.append((number, name, reasoned))
        for key, value in node.items():
            if isinstance(value, (dict, list)):
                visit(value, in_document or key == "Hdoc")

    visit(tree, False)
    return calls


# Qt's test macros report to QTest's own run; in a GoogleTest test a failing
# one only returns from the test, which then passes. No reason excuses one.
QT_TEST_MACRO = re.compile(r"\b(QTRY_\w+|QVERIFY\w*|QCOMPARE\w*|QFAIL|QSKIP|QEXPECT_FAIL)\s*\(")


def qt_test_macro_problems(files):
    if "Qt test macros in GoogleTest" in RULES_OFF:
        return []
    problems = []
    for relative, text, kind, _ in files:
        if kind != "cpp" or not relative.startswith("tests/"):
            continue
        code = split_cpp(text)[0]
        for match in QT_TEST_MACRO.finditer(code):
            number = code.count("\n", 0, match.start()) + 1
            problems.append(f"{relative}:{number}: {match.group(1)} cannot fail a GoogleTest test (a failing one only "
                            f"returns): use EXPECT_/ASSERT_ and waitUntil: {text.split(chr(10))[number - 1].strip()}")
    return problems


# What each file's own reading needs, handed to the processes that read files (inherited, not sent).
FILES_TO_JUDGE = []
# The tree being read, where the files a C++ file includes are looked for.
TREE_ROOT = [pathlib.Path(".")]
# A tree smaller than this is read in this process: starting processes would cost more than they save.
FILES_WORTH_PROCESSES = 200


# A `clock:` reason excuses pauses of a bounded length only: all of a function's pauses together (a
# script's, a file's top level), of any kind, at most this long (pause_budget.py says how they are read).
CLOCK_PAUSE_LIMIT_MS = 15000


def excused_pause_findings(text, kind, kept, excused, folders=()):
    """Bodies whose pauses a `clock:` reason excuses, where all the pauses of the body together are
    longer than CLOCK_PAUSE_LIMIT_MS or of a length the check cannot read."""
    if "excused pauses" in RULES_OFF:
        return []
    kept_lines = {n for n, _ in kept}
    reasoned = {n for n, _ in excused} - kept_lines
    if not reasoned:
        return []
    looking = looks_between_states(text, kind)
    if kind == "cpp":
        return cpp_budget_findings(text, reasoned, looking, folders)
    if kind == "python":
        return python_budget_findings(text, reasoned, looking)
    if kind == "shell":
        return shell_budget_findings(text, reasoned, looking)
    return []


def budget_said(line, total):
    if total is None:
        return (line, "pauses a clock: reason excuses, of a length the check cannot read (each one a literal, a "
                      "constant of the file or a clamp to one, never repeated by a loop, goto, lambda or recursion), "
                      f"so not shown to stay within {CLOCK_PAUSE_LIMIT_MS} ms")
    return (line, f"pauses a clock: reason excuses that last {total:.0f} ms together in one body, past the "
                  f"{CLOCK_PAUSE_LIMIT_MS} ms an excuse may hold")


def cpp_budget_findings(text, reasoned, looking, folders=()):
    import compiler_reading
    import pause_budget

    compiled, origin = compiler_reading.preprocessed(text, folders=folders)
    if compiled is None:
        return [(1, "the preprocessor cannot read it, so its excused pauses cannot be summed: " + origin)]
    code = split_cpp(compiled)[0]
    lengths = pause_budget.CppLengths(code)
    line_starts = [0] + [m.end() for m in re.finditer(r"\n", code)]

    def line_of(offset):
        index = bisect.bisect_right(line_starts, offset) - 1
        return origin[index] if index < len(origin) else 0

    loops = cpp_loops_with_bodies(code)
    # A range-for repeats its body too, once for each of what it walks.
    for match in re.finditer(r"\bfor\s*\(", code):
        close = past_parentheses(code, match.end() - 1)
        head = code[match.end():close - 1]
        if len(split_top(head, ";")) != 3:
            loops.append((match.start(), "for", head, "", *block_at(code, close)))
    counting = []
    for offset, loop_kind, _, condition, start, end in loops:
        if loop_kind == "for" and re.fullmatch(r"\s*\w+\s*[<>]=?\s*[\w.:]+\s*", condition) and \
                not re.search(r"\b(?:break|return|ASSERT_\w+|GTEST_SKIP|FAIL)\b", code[start:end + 1]):
            counting.append((start, end))
    lambdas = [(m.end() - 1, pause_budget.balanced_end(code, m.end() - 1)) for m in
               re.finditer(r"\[[^\[\]]*\]\s*(?:\([^()]*\))?\s*(?:mutable\s*)?(?:->\s*[\w:<>]+\s*)?\{", code)]
    # A lambda's body is a body of its own: its pauses count where it is called (by a signal, a thread).
    bodies = pause_budget.cpp_bodies(code) + [("", opened, closed) for opened, closed in lambdas]
    by_name = {}
    for name, start, end in bodies:
        by_name.setdefault(name, []).append((start, end))

    def repeated(offset, start, end):
        """UNKNOWN when something repeats offset's statement an unread number of times, else
        (factor, {loop name: value})."""
        factor, fixed = 1, {}
        for loop_at, loop_kind, head, _, body_start, body_end in loops:
            if not (start < loop_at and body_start <= offset < body_end + 1):
                continue
            listed = re.fullmatch(r"\s*(?:const\s+)?[\w:<>]+\s*(?:const\s*)?[&*]*\s*(\w+)\s*:\s*\{([^{}]*)\}\s*", head) \
                if loop_kind == "for" else None
            if not listed:
                return None
            values = [lengths.amount(part) for part in split_top(listed.group(2), ",")]
            factor *= len(values)
            if values and None not in values:
                fixed[listed.group(1)] = max(values)
        return factor, fixed

    # The functions that pause, themselves or through a function of the file they call.
    pausing = {(start, end) for _, start, end in bodies if pause_budget.cpp_pauses(code, lengths, start, end)}
    while True:
        more = {(start, end) for name, start, end in bodies if (start, end) not in pausing and any(
            re.search(r"(?<![\w.>:])" + re.escape(callee) + r"\s*\(", code[start:end])
            for callee, places in by_name.items() if callee and any(place in pausing for place in places))}
        if not more:
            break
        pausing |= more
    totals = {}

    def body_total(name, start, end, visiting):
        """(total ms or None, the line where it is first unreadable or first past the limit, whether
        a reasoned pause is among them)."""
        key = (start, end)
        if key in totals:
            return totals[key]
        if key in visiting:
            # It calls itself: unknown how often, if it pauses at all.
            return (None, line_of(start), False) if key in pausing else (0, 0, False)
        visiting = visiting | {key}
        total, where = 0.0, 0
        judged = any(line_of(start) <= line <= line_of(end - 1) for line in reasoned)
        has_goto = re.search(r"\bgoto\b", code[start:end]) is not None
        steps = [(offset, called, ms) for offset, called, ms in pause_budget.cpp_pauses(code, lengths, start, end)]
        for callee, places in by_name.items():
            if not callee or callee in pause_budget.CPP_PAUSES:
                continue
            for call in re.finditer(r"(?<![\w.>:])" + re.escape(callee) + r"\s*\(", code[start:end]):
                steps.append((start + call.start(), callee, places))
        inner_lambdas = [(o, c) for o, c in lambdas if start < o and c <= end]
        for offset, called, ms in sorted(steps, key=lambda step: step[0]):
            if any(o < offset < c for o, c in inner_lambdas):
                continue  # the lambda's own body judges it
            line = line_of(offset)
            if isinstance(ms, list):
                # A call of a function of the file: its pauses count here.
                inner = [body_total(called, s, e, visiting) for s, e in ms if (s, e) != key]
                if not inner and ms and key in pausing:
                    inner = [(None, line, True)]  # it calls itself, and pauses
                if all(t == 0 for t, _, _ in inner):
                    continue  # it pauses nowhere
                judged = judged or any(j for _, _, j in inner)
                ms = None if any(t is None for t, _, _ in inner) else max(t for t, _, _ in inner)
            else:
                around = [line_of(at) for at, _, _, _, s, e in loops if s <= offset < e + 1] + [line]
                if any(n in looking for n in around) and not any(s <= offset < e + 1 for s, e in counting):
                    continue  # between two looks at a state, under the loop's own deadline
            turns = None if has_goto else repeated(offset, start, end)
            if turns and turns[1] and ms is None:
                saved = dict(lengths.fixed)
                lengths.fixed.update(turns[1])
                call = next((c for c in pause_budget.cpp_pauses(code, lengths, offset, end) if c[0] == offset), None)
                lengths.fixed = saved
                ms = call[2] if call else None
            if ms is None or turns is None:
                if total is not None:
                    total, where = None, line
                continue
            if total is not None:
                total += ms * turns[0]
                if total > CLOCK_PAUSE_LIMIT_MS and not where:
                    where = line
        totals[key] = (total, where, judged)
        return totals[key]

    found = []
    for name, start, end in bodies:
        total, where, judged = body_total(name, start, end, frozenset())
        if judged and (total is None or total > CLOCK_PAUSE_LIMIT_MS):
            found.append(budget_said(where or line_of(start), total))
    return sorted(set(found))


def python_budget_findings(text, reasoned, looking):
    import pause_budget
    return [budget_said(line, total) for line, total in pause_budget.python_budget(text, reasoned, looking,
                                                                                     CLOCK_PAUSE_LIMIT_MS)]


def shell_budget_findings(text, reasoned, looking):
    import pause_budget
    return [budget_said(line, total) for line, total in pause_budget.shell_budget(text, reasoned, looking,
                                                                                    CLOCK_PAUSE_LIMIT_MS)]


def judged_alone(index):
    return judged_file(FILES_TO_JUDGE[index])


def judged_file(entry):
    """One file's own findings, as written and as compiled, the findings its `clock:` reasons
    excuse (when its functions may be helpers that pause), and its shell lines."""
    relative, text, kind, name, own, whole = entry
    if not whole:
        return relative, None, None, shell_lines_in(text, name), None
    kept = findings_in(text, name, own)
    if kind == "cpp" and "compiled" not in AS_READ_OFF:
        # An included file is looked for beside the file, then where the build's include paths start.
        folders = [str(TREE_ROOT[0] / relative).rsplit("/", 1)[0]] + [str(TREE_ROOT[0] / part) for part in
                                                                        ("tests", "app", "bench", "")]
        kept = merged(kept, as_compiled_findings(text, name, own, folders))
    excused = None
    if kind in HELPER_KINDS and relative.startswith(helper_folders()) and (
            "clock:" in text or relative.startswith("bench/")) or \
            "clock:" in text and relative.startswith("tests/") and kind in ("cpp", "python", "shell"):
        excused = findings_in(without_reasons(text), relative, kind=kind)
        if relative.startswith("tests/") and kind in ("cpp", "python", "shell"):
            kept = merged(kept, excused_pause_findings(text, kind, kept, excused,
                                                       folders if kind == "cpp" and "compiled" not in AS_READ_OFF else ()))
    return relative, kept, excused, shell_lines_in(text, name), shell_unreadable(text) if kind == "shell" else None


def judged_files(files, application, own, processes, beside):
    """{relative: (findings, excused findings, shell lines, why bash cannot read it)} of the tests'
    and benchmarks' files (findings None for the application's, read only for their shell lines),
    and what the functions beside gave, together (each run in a process beside them)."""
    entries = [(relative, text, kind, name, own, True) for relative, text, kind, name in files] + \
        [(relative, text, None, name, own, False) for relative, text, name in application]
    if not processes or len(entries) < FILES_WORTH_PROCESSES:
        judged = [judged_file(entry) for entry in entries]
        return {relative: rest for relative, *rest in judged}, [said for part in beside or () for said in part()]
    FILES_TO_JUDGE[:] = entries
    # The largest first, so that no process is left with a long file at the end.
    order = sorted(range(len(entries)), key=lambda i: -len(entries[i][1]))
    import concurrent.futures
    import multiprocessing
    # Forked once the files are read: each process inherits them and the rules' tables as they are.
    with concurrent.futures.ProcessPoolExecutor(min(6, os.cpu_count() or 1),
                                                mp_context=multiprocessing.get_context("fork")) as pool:
        aside = [pool.submit(part) for part in beside or ()]
        judged = list(pool.map(judged_alone, order, chunksize=4))
        return {relative: rest for relative, *rest in judged}, [said for part in aside for said in part.result()]


def check_tree(root, processes=False, beside=None):
    """Every finding in the tree, each a line naming file:line; with beside (functions giving lists),
    also what they gave."""
    problems = []
    TREE_ROOT[:] = [pathlib.Path(root)]
    import compiler_reading
    # C++ files of the tests and benchmarks are read on their own; the application's are not the tests'.
    compiler_reading.READ_APART[:] = [os.path.realpath(pathlib.Path(root) / part) for part in ("tests", "bench")]
    compiler_reading.APPLICATION[:] = [os.path.realpath(pathlib.Path(root) / "app")]
    own = functions_defined(root)
    files = [(relative, text, kind_of(path.name, text), path.name) for folder in ("tests", "bench")
             for path, relative, text in sources(root, folder)]
    application = [(relative, text, path.name) for path, relative, text in sources(root, "app")]
    judged, aside = judged_files(files, application, own, processes, beside)
    kept = {relative: judged[relative][0] for relative, *_ in files}
    excused = {relative: judged[relative][1] for relative, *_ in files}
    pausing = pausing_helpers([f[:3] for f in files], kept, excused)
    for relative, text, kind, _ in files:
        folder = relative.split("/", 1)[0]
        if True:
            source_lines = text.split("\n")
            found = kept[relative]
            if kind == "cpp":
                found = merged(found, shadowing_findings(relative, text))
            names = pausing_names_for(relative, text, kind, pausing)
            if folder == "bench":
                names = {n for n in names if not any(n == t for t, _ in BENCH_TIMING_HELPERS)}
            found = merged(found, [(line, "a call of " + name + ", whose body pauses by the clock"
                                    + ("; " + SHELL_PLAIN_WAIT + ";" if kind == "shell" else ""))
                                   for line, name, reasoned in helper_calls(text, kind, names)
                                   if not reasoned])
            for number, name in found:
                if folder == "bench" and name in BENCH_TIMINGS:
                    continue
                problems.append(f"{relative}:{number}: {name} waits by the clock: {source_lines[number - 1].strip()}")
    problems += qt_test_macro_problems(files)
    for relative, text, kind, _ in files:
        # A script bash's grammar does not take: none of its loops can be judged.
        reason = judged[relative][3]
        if reason:
            at = re.search(r":(\d+):\d+:", reason)
            problems.append(f"{relative}:{at.group(1) if at else 1}: shfmt cannot parse it as bash, so its waits "
                            f"cannot be judged: {reason}")
    for relative, text, *_ in files + application:
        source_lines = text.split("\n")
        for number, name in judged[relative][2]:
            problems.append(f"{relative}:{number}: {name} runs through a shell: pass the program its "
                            f"argument vector: {source_lines[number - 1].strip()}")
    return (problems, aside) if beside else problems


SELF_TEST = [
    # (file name or suffix, source, how many waits by the clock it holds)
    (".cpp", "    QTest::qWait(300);\n", 1),
    (".cpp", "    QTest::qWait(300); // clock: the autosave's own delay is the behaviour\n", 0),
    # A reason must say something.
    (".cpp", "    QTest::qWait(300); // clock:\n", 1),
    (".cpp", "    QTest::qWait(300); // clock: ok\n", 1),
    (".cpp", "    std::this_thread::sleep_for(1s); // clock:   \n", 1),
    (".cpp", "    timerfd_settime(fd, 0, &due, nullptr);\n", 1),
    (".cpp", "    // clock: nothing can happen, and nothing must\n    QTest::qWait(50);\n", 0),
    (".cpp", "    // the dialog opens\n    QTest::qWait(50);\n", 1),
    (".cpp", "    spinEventLoop(20);\n", 1),
    (".cpp", "    tandrel::test::spinEventLoop( 5 );\n", 1),
    (".cpp", "    spinEventLoop();\n", 0),
    (".cpp", "inline void spinEventLoop(int turns = 20)\n", 0),
    (".cpp", "    std::this_thread::sleep_for(std::chrono::milliseconds(20));\n", 1),
    (".cpp", "    QThread::msleep(1);\n", 1),
    (".cpp", "    QThread::sleep(4);\n", 1),
    (".cpp", "    usleep(1000);\n", 1),
    (".cpp", "    g_usleep(1000);\n", 1),
    (".cpp", "    clock_nanosleep(CLOCK_MONOTONIC, 0, &t, nullptr);\n", 1),
    (".c", "    usleep(300000);\n", 1),
    (".cpp", "    QTest::qWaitFor([] { return false; }, 300);\n", 1),
    (".cpp", "    waitUntil([]() noexcept { return false; }, 700);\n", 1),
    (".cpp", "    EXPECT_TRUE(stillTrueAfter(300, [] { return true; }));\n", 1),
    (".inl", "    QTest::qWait(300);\n", 1),
    (".cpp", "    while (std::chrono::high_resolution_clock::now() < end) {}\n", 1),
    (".cpp", "    while (QDeadlineTimer::current() < end)\n        run();\n", 1),
    (".cpp", "    // spinEventLoop(20) once stood here\n", 0),
    (".cpp", "    /* QTest::qWait(5);\n       sleep(1); */\n    run();\n", 0),
    (".cpp", '    write("sleep(1)");\n', 0),
    (".cpp", '    QProcess::execute("sh", {"-c", "touch a; sleep 1"});\n', 1),
    # A script in a literal is read as the script it is: written to a file, it is run.
    (".cpp", '    const QByteArray fake = "#!/bin/sh\\nsleep 30\\n"; // a program that runs long\n', 1),
    (".cpp", '    const QByteArray fake = "#!/bin/sh\\nsleep 30\\n"; // clock: runs until the test ends it\n', 0),
    (".cpp", "    while (!done && !deadline.hasExpired())\n        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);\n", 1),
    (".cpp", "    if (::poll(&watched, 1, 5000) != 1)\n        return;\n", 1),
    (".cpp", "    while (!condition()) {\n        if (deadline.hasExpired())\n            return false;\n"
             "        QCoreApplication::processEvents(QEventLoop::AllEvents, 25);\n    }\n", 0),
    (".cpp", "    QDeadlineTimer settle(500);\n    while (!settle.hasExpired())\n"
             "        QCoreApplication::processEvents(QEventLoop::AllEvents, 25);\n", 1),
    (".cpp", "    QVERIFY(QTest::qWaitFor([&] { return done; }, 5000));\n", 1),
    # A timed wait whose answer is dropped is a pause that long.
    (".cpp", "    QTest::qWaitFor([&] { return done; }, 5000);\n", 1),
    (".cpp", "    p.start(QStringLiteral(\"cat\"), {});\n    p.waitForFinished(300);\n", 1),
    (".cpp", "    (void)socket.waitForReadyRead(300);\n", 1),
    (".cpp", "    static_cast<void>(server.waitForNewConnection(300));\n", 1),
    (".cpp", "    QProcess *process = started();\n    process->waitForFinished();\n", 1),
    (".cpp", "    workers[i]->waitForStarted(100);\n", 1),
    (".cpp", "    page.tool.process().waitForBytesWritten(100);\n", 1),
    (".cpp", "    QTest::qWaitForWindowExposed(&window);\n", 1),
    (".cpp", "    if (!p.waitForFinished(300))\n        return;\n", 0),
    (".cpp", "    EXPECT_TRUE(p.waitForReadyRead(1000));\n", 0),
    # Kept and never looked at, the answer is as good as dropped.
    (".cpp", "    const bool ended = p.waitForFinished(300);\n", 1),
    (".cpp", "    const bool ended = p.waitForFinished(300);\n    ASSERT_TRUE(ended);\n", 0),
    (".cpp", "    return p.waitForFinished(300);\n", 0),
    (".cpp", "    ASSERT_TRUE(p.waitForFinished(300)) << \"never ended\";\n", 0),
    (".cpp", "    endProcess(p);\n", 0),
    (".cpp", "    QProcess grep;\n    grep.waitForFinished();\n", 1),
    (".cpp", "    QFuture<int> first = run();\n    first.waitForFinished();\n", 0),
    (".cpp", "    QProcess grep;\n    grep.waitForFinished(-1);\n", 0),
    (".cpp", "    m_process->waitForReadyRead(0);\n", 0),
    # Waits for a state, and the one clock wait that stands for a state.
    (".cpp", "    ASSERT_TRUE(waitUntil([&] { return shown; }, 5000));\n", 0),
    (".cpp", "    EXPECT_TRUE(stillTrueAfter(500, [&] { return w->size() == s; }));\n", 0),
    (".cpp", "    QCoreApplication::processEvents();\n    dispatcher->processEvents(QEventLoop::AllEvents);\n", 0),
    (".cpp", "    QTimer::singleShot(0, &w, [] { go(); });\n", 0),
    (".cpp", "    ::poll(fds, 1, 0);\n    ::poll(fds, 1, -1);\n", 2),
    (".cpp", "    const QString s = \"x /* y\";\n    run(); // */\n", 0),
    (".cpp", "    std::puts(R\"(sleep(1) /* \")\");\n    ok();\n", 0),
    (".cpp", "    const int n = 1'000;\n    QTest::qWait(n);\n", 1),
    # Every spelling a fixed wait has been found in.
    (".cpp", "    waitUntil([] { return false; }, 700);\n", 1),
    (".cpp", "    (void)waitUntil([&] { return t.elapsed() >= ms; },\n        ms + 1000); // clock: the length under test\n", 0),
    (".cpp", "    (void)waitUntil([] { return false; }, 100); // clock: samples spread over a while\n", 0),
    (".cpp", "    QCoreApplication::processEvents(QEventLoop::AllEvents, 300);\n", 1),
    (".cpp", "    QEventLoop loop;\n    QTimer::singleShot(500, &loop, &QEventLoop::quit);\n    loop.exec();\n", 2),
    (".cpp", "#include <QTest>\n#define PAUSE QTest::qWait\n#define SETTLE PAUSE(300)\n", 1),
    (".cpp", "auto settle = &QTest::qWait;\nvoid f() { settle(300); }\n", 1),
    (".cpp", "    QElapsedTimer t; t.start();\n    while (t.elapsed() < 300) std::this_thread::yield();\n", 1),
    (".cpp", "    struct timeval tv { 0, 300000 };\n    ::select(0, nullptr, nullptr, nullptr, &tv);\n", 1),
    (".cpp", "    ::poll(nullptr, 0, 300);\n", 1),
    (".cpp", "    ::ppoll(nullptr, 0, &ts, nullptr);\n", 1),
    (".cpp", "    QThread::currentThread()->wait(300);\n", 1),
    (".cpp", "    QTest::qWait\n        (300);\n", 1),
    (".cpp", '    write("/*");\n    QTest::qWait(300);\n    write("*/");\n', 1),
    (".cpp", '    QTest::qWait(300); const char *s = "// clock: not a reason, a string";\n', 1),
    (".cpp", "    waitUntil([&] { return t.elapsed() >= 300; });\n", 1),
    (".cpp", "    waitUntil(\n        [&] { return secondsNow() >= until; },\n        10000);\n", 1),
    (".cpp", "    QTimer::singleShot(300, &window, [&] { std::puts(\"READY\"); });\n", 1),
    (".py", "        time.sleep(0.2)\n", 1),
    (".py", "        time.sleep(0.2)  # clock: between looks, under a deadline\n", 0),
    (".py", "        # clock: between looks, under a deadline\n        time.sleep(0.2)\n", 0),
    (".py", "    s = 'time.sleep(1) is no call'\n    proc.wait(timeout=5)\n", 1),
    (".py", "proc = subprocess.Popen(['git', 'status'])\nproc.wait(timeout=5)\n", 0),
    (".py", "from time import sleep\nsleep(0.3)\n", 2),
    (".py", "import threading\nthreading.Event().wait(0.3)\n", 1),
    (".py", "import select\nselect.select([], [], [], 0.3)\n", 2),
    (".py", "import subprocess\nsubprocess.run([\"sleep\", \"0.3\"])\n", 1),
    (".py", "import time\ntime .sleep(0.3)\n", 1),
    (".py", "x = '# clock: not a comment'; time.sleep(1)\n", 1),
    (".sh", "sleep 1\n", 1),
    (".sh", "run && sleep 0.5\n", 1),
    (".sh", "# sleep 1\n", 0),
    (".sh", "echo 'sleep 1'\n", 0),
    (".sh", "delay=1\nsleep \"$delay\"\n", 1),
    (".sh", "sleep $delay\n", 1),
    (".sh", "read -t 1 < /dev/zero\n", 1),
    (".sh", "read -r line\n", 0),
    (".sh", "timeout 1 tail -f /dev/null\n", 1),
    (".sh", "x=1; sleep 1\n", 1),
    (".sh", "exec sleep 3600 # clock: stands for a program that runs until ended\n", 0),
    (".sh", "run \\\n  && sleep 1\n", 1),
    ("wait.bash.in", "sleep 1\n", 1),
    ("escapes.cmake", "execute_process(COMMAND sleep 1)\n", 1),
    ("CMakeLists.txt", "add_test(NAME a COMMAND tandrel_unit_tests)  # sleep 1 is no command here\n", 0),
    ("fake-tool", "#!/bin/sh\nsleep 2\n", 1),
    ("fake-tool", "#!/usr/bin/env python3\nimport time\ntime.sleep(2)\n", 1),
    ("notes.txt", "sleep 1\n", 0),
]


# Fixed waits, one a file, each compiled or run and timed by an attacker of
# this check (a few are real waits only on a loaded machine or another shell).
# Every one must be found.
ESCAPES = [
 ("c41_times_loop.cpp", "void f() {\n    tms b;\n    clock_t end = times(&b) + 30;\n    while (times(&b) < end) {}\n}\n"),
 ("c42_not_true_constant.cpp", "void f() {\n    const bool kNever = !true;\n    (void)waitUntil([] { return kNever; }, 700);\n}\n"),
 ("c43_msecs_to_loop.cpp", "void f() {\n    const QTime start = QTime::currentTime();\n    while (start.msecsTo(later()) < 300)\n        QCoreApplication::processEvents();\n}\n"),
 ("c44_turns_loop.cpp", "void f() {\n    for (int i = 0; i < 200; ++i)\n        QCoreApplication::processEvents();\n}\n"),
 ("c45_yield_loop.cpp", "void f() {\n    for (long i = 0; i < 3000000L; ++i)\n        std::this_thread::yield();\n}\n"),
 ("c46_helper_runs_sleep.cpp", "QList<QByteArray> runScript(const QString &program, const QStringList &arguments)\n{\n    QProcess process;\n    // clock: runs a tool named by the caller; its end is the state waited for\n    process.start(program, arguments);\n    (void)process.waitForFinished(60000);\n    return {};\n}\n\nvoid f() {\n    (void)runScript(QStringLiteral(\"sleep\"), { QStringLiteral(\"1\") });\n}\n"),
 ("j01_timer.js", "setTimeout(() => process.exit(0), 500);\n"),
 ("j02_child.mjs", "import { execSync } from 'node:child_process';\nexecSync('sleep 1');\n"),
 ("p31_clock_alias.py", "from time import perf_counter as pc\nend = pc() + 0.3\nwhile pc() < end:\n    pass\n"),
 ("p32_clock_alias.py", "from time import monotonic as clk\nt0 = clk()\nwhile clk() - t0 < 0.3:\n    pass\n"),
 # ---- CMake commands read whole, over lines
 ("m11.cmake", "execute_process(COMMAND python3 -c \"import time; time.sleep(1)\")\n"),
 ("m12.cmake", "execute_process(COMMAND tail -f /dev/null TIMEOUT 1)\n"),
 ("m13.cmake", "execute_process(COMMAND ffmpeg -v quiet -re -f lavfi -i anullsrc -t 1 -f null -)\n"),
 ("m14.cmake", "execute_process(\n  COMMAND\n    ${NAP} 1)\n"),
 ("m15.cmake", "execute_process(COMMAND sh\n    -c \"ls ${dir}\")\n"),
 # ---- tools that wait by themselves, and inline code behind bundled flags
 ("t01_perl_we.sh", "perl -we 'select(undef, undef, undef, 1)'\n"),
 ("t02_python_Ic.sh", "python3 -Ic 'import time; time.sleep(1)'\n"),
 ("t03_arealtime.sh", "ffmpeg -v quiet -f lavfi -i anullsrc,arealtime -t 1 -f null -\n"),
 ("t04_gdbus_wait.sh", "gdbus wait --session --timeout 1 org.example.Nobody\n"),
 ("t05_zenity_timeout.sh", "zenity --info --timeout=1 --text=x\n"),
 ("t06_xmessage_timeout.sh", "xmessage -timeout 1 hello\n"),
 ("t07_xterm_e_sleep.sh", "xterm -e sleep 1\n"),
 ("t08_python_Ic.py", "import subprocess\nsubprocess.run([\"python3\", \"-Ic\", \"import time; time.sleep(1)\"])\n"),
 ("t09_gdbus_wait.cpp", "void f() {\n    QProcess::execute(\"gdbus\", {\"wait\", \"--session\", \"--timeout\", \"1\", \"org.example.Nobody\"});\n}\n"),
 # ---- C++
 ("c01_for_clock_loop.cpp", "void f() {\n    QElapsedTimer t; t.start();\n    for (; t.elapsed() < 300;)\n        QCoreApplication::processEvents();\n}\n"),
 ("c02_while_clock_and_constant.cpp", "void f() {\n    QElapsedTimer t; t.start();\n    bool stop = false;\n    while (t.elapsed() < 300 && !stop)\n        QCoreApplication::processEvents();\n}\n"),
 ("c03_clock_nanosleep.cpp", "void f() {\n    timespec ts{0, 300000000};\n    clock_nanosleep(CLOCK_MONOTONIC, 0, &ts, nullptr);\n}\n"),
 ("c04_condvar_wait_for.cpp", "void f() {\n    std::mutex m; std::condition_variable cv; std::unique_lock l(m);\n    cv.wait_for(l, std::chrono::milliseconds(300));\n}\n"),
 ("c05_semaphore_tryacquire.cpp", "void f() {\n    QSemaphore s;\n    (void)s.tryAcquire(1, 300);\n}\n"),
 ("c06_qwaitfor_constant.cpp", "void f() {\n    (void)QTest::qWaitFor([] { return false; }, 300);\n}\n"),
 ("c07_waituntil_noexcept_constant.cpp", "void f() {\n    (void)waitUntil([]() noexcept { return false; }, 700);\n}\n"),
 ("c08_waituntil_named_constant.cpp", "void f() {\n    auto never = [] { return false; };\n    (void)waitUntil(never, 700);\n}\n"),
 ("c09_stilltrueafter_constant.cpp", "void f() {\n    (void)stillTrueAfter(300, [] { return true; });\n}\n"),
 ("c10_timer_object_quits_loop.cpp", "void f() {\n    QEventLoop loop; QTimer timer;\n    timer.setSingleShot(true);\n    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);\n    timer.start(300);\n    loop.exec();\n}\n"),
 ("c11_thread_wait_named_ms.cpp", "void f() {\n    const int settleMs = 300;\n    QThread::currentThread()->wait(settleMs);\n}\n"),
 ("c12_deadline_current_loop.cpp", "void f() {\n    const QDeadlineTimer end(300);\n    while (QDeadlineTimer::current() < end)\n        QCoreApplication::processEvents();\n}\n"),
 ("c13_high_resolution_clock.cpp", "void f() {\n    const auto end = std::chrono::high_resolution_clock::now() + std::chrono::milliseconds(300);\n    while (std::chrono::high_resolution_clock::now() < end) {}\n}\n"),
 ("c14_token_paste_macro.cpp", "#define PAUSE(ms) QTest::q##Wait(ms)\nvoid f() {\n    PAUSE(300);\n}\n"),
 ("c15_execlp_sleep.cpp", "void f() {\n    if (fork() == 0) execlp(\"sleep\", \"sleep\", \"1\", nullptr);\n    wait(nullptr);\n}\n"),
 ("c16_execute_bin_sleep.cpp", "void f() {\n    QProcess::execute(\"/bin/sleep\", {\"1\"});\n}\n"),
 ("c17_qprocess_start_sleep.cpp", "void f() {\n    QProcess p;\n    p.start(QStringLiteral(\"sleep\"), {QStringLiteral(\"1\")});\n    (void)p.waitForFinished();\n}\n"),
 ("c18_system_split_literal.cpp", "void f() {\n    std::system(\"sl\" \"eep 1\");\n}\n"),
 ("c19_local_helper_oneline.cpp", "namespace { inline void spinEventLoop(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); } }\nvoid f() {\n    spinEventLoop(300);\n}\n"),
 ("c20_epoll_wait.cpp", "void f() {\n    epoll_event ev;\n    epoll_wait(epoll_create1(0), &ev, 1, 300);\n}\n"),
 ("c21_qtry_clock.cpp", "void f() {\n    QElapsedTimer t; t.start();\n    QTRY_VERIFY_WITH_TIMEOUT(t.elapsed() >= 300, 1000);\n}\n"),
 ("c22_future_wait_for.cpp", "void f() {\n    std::promise<void> p;\n    p.get_future().wait_for(std::chrono::milliseconds(300));\n}\n"),
 ("c23_latin1_file.cpp", b"// caf\xe9: written in Latin-1\nvoid f() {\n    QTest::qWait(300);\n}\n".decode("utf-8", errors="replace")),
 ("c24_c_suffix.c", "void f(void) {\n    usleep(300000);\n}\n"),
 ("c25_inl_suffix.inl", "void f() {\n    QTest::qWait(300);\n}\n"),
 ("c26_select_nfds_one.cpp", "void f() {\n    int p[2]; pipe(p); fd_set r; FD_ZERO(&r); FD_SET(p[0], &r);\n    timeval tv{0, 300000};\n    ::select(p[0] + 1, &r, nullptr, nullptr, &tv);\n}\n"),
 ("c27_poll_on_unwritten_pipe.cpp", "void f() {\n    int p[2]; pipe(p); pollfd w{p[0], POLLIN, 0};\n    ::poll(&w, 1, 300);\n}\n"),
 ("c28_wait_deadline_object.cpp", "void f() {\n    QThread::currentThread()->wait(QDeadlineTimer(300));\n}\n"),
 # ---- Python
 ("p01_event_wait_kw.py", "import threading\nthreading.Event().wait(timeout=0.3)\n"),
 ("p02_event_wait_name.py", "import threading\nDELAY = 0.3\nthreading.Event().wait(DELAY)\n"),
 ("p03_getattr_concat.py", "import time\ngetattr(time, 'sl' 'eep')(0.3)\n"),
 ("p04_busy_clock_loop.py", "import time\nend = time.monotonic() + 0.3\nwhile time.monotonic() < end:\n    pass\n"),
 ("p05_bin_sleep_string.py", "import os\nos.system('/bin/sleep 0.3')\n"),
 ("p06_queue_get_timeout.py", "import queue\ntry:\n    queue.Queue().get(timeout=0.3)\nexcept queue.Empty:\n    pass\n"),
 ("p07_threading_timer_join.py", "import threading\nt = threading.Timer(0.3, lambda: None)\nt.start()\nt.join()\n"),
 ("p08_signal_alarm_pause.py", "import signal\nsignal.signal(signal.SIGALRM, lambda *a: None)\nsignal.setitimer(signal.ITIMER_REAL, 0.3)\nsignal.pause()\n"),
 ("p09_subprocess_sh_c_bin.py", "import subprocess\nsubprocess.run(['python3', '-c', 'import time; time.sleep(0.3)'])\n"),
 ("p10_wait_negated.py", "import threading\nthreading.Event().wait(+0.3)\n"),
 # ---- shell
 ("s01_eval.sh", "eval sleep 1\n"),
 ("s02_sh_c.sh", "sh -c 'sleep 1'\n"),
 ("s03_var_program.sh", "nap=sleep\n$nap 1\n"),
 ("s04_cmd_subst_program.sh", "$(echo sleep) 1\n"),
 ("s05_nice.sh", "nice sleep 1\n"),
 ("s06_setsid.sh", "setsid -w sleep 1\n"),
 ("s07_busybox.sh", "busybox sleep 1\n"),
 ("s08_xargs.sh", "echo 1 | xargs sleep\n"),
 ("s09_clock_loop.sh", "end=$(( $(date +%s) + 1 ))\nwhile [ \"$(date +%s)\" -lt \"$end\" ]; do :; done\n"),
 ("s10_python_inline.sh", "python3 -c 'import time; time.sleep(1)'\n"),
 ("s11_perl_select.sh", "perl -e 'select(undef, undef, undef, 0.3)'\n"),
 ("s12_stdbuf.sh", "stdbuf -o0 sleep 1\n"),
 ("s13_env_with_option.sh", "env -i sleep 1\n"),
 ("s14_sudo_less_timeout_prefix.sh", "if true; then command -p sleep 1; fi\n"),
 ("s15_SECONDS_loop.sh", "#!/bin/bash\nSECONDS=0\nuntil (( SECONDS >= 1 )); do :; done\n"),
 ("s16_read_timeout_from_fifo.sh", "read -r line < <(exec sleep 1)\n"),
 ("s17_node_shebang", "#!/usr/bin/env node\nsetTimeout(() => process.exit(0), 300);\n"),
 ("s18_sh_shebang_noext_dash_variant", "#!/bin/busybox ash\nsleep 1\n"),
 # ---- CMake
 ("m01_ctest_sleep.cmake", "ctest_sleep(1)\n"),
 ("m02_sleep_via_var.cmake", "set(nap sle)\nexecute_process(COMMAND ${nap}ep 1)\n"),
]


# Spellings re-written at random, with a fixed seed: broken across lines at
# any token, with comments and strings that look like comments or reasons
# around them. Each must still be found, and none once a true reason stands
# on the line above.
RESPELLED = [
    "QTest :: qWait ( 300 ) ;",
    "QCoreApplication :: processEvents ( QEventLoop :: AllEvents , 300 ) ;",
    "waitUntil ( [ ] { return~false ; } , 700 ) ;",
    "waitUntil ( [ & ] { return~t . elapsed ( ) >= 300 ; } ) ;",
    "QTimer :: singleShot ( 500 , & loop , & QEventLoop :: quit ) ;",
    "std :: this_thread :: sleep_for ( 20ms ) ;",
    "QThread :: currentThread ( ) -> wait ( 300 ) ;",
    "spinEventLoop ( 80 ) ;",
    "QTest :: qWaitFor ( [ & ] { return~1~==~2 ; } , 300 ) ;",
    "( void ) stillTrueAfter ( 50 , [ ] { return~1 ; } ) ;",
    "cv . wait_for ( lock , 300ms ) ;",
    "( void ) semaphore . tryAcquire ( 1 , 300 ) ;",
    "epoll_wait ( poller , & event , 1 , 300 ) ;",
    "for ( ; t . elapsed ( ) < 300 ; ) QCoreApplication :: processEvents ( ) ;",
    "p . start ( \"timeout\" , { \"1\" } ) ;",
    "std :: system ( \"sl\" \"eep 1\" ) ;",
]
NOISE = ['write("/*");', 'const char *s = "// clock: a string";', "/* x */", 'puts(R"(*/)");', "int n = 1'000;"]


def respelled_cases(count=120, seed=78):
    import random

    chance = random.Random(seed)
    cases = []
    for _ in range(count):
        tokens = chance.choice(RESPELLED).split(" ")
        text = ""
        for index, token in enumerate(tokens):
            gap = chance.choice(["", " ", "\n    ", "\n        "]) if index else ""
            if gap == " " and chance.random() < 0.2:
                gap = " /* a */ "
            text += gap + token.replace("~", " ")
        before = chance.choice(NOISE) + "\n" if chance.random() < 0.7 else ""
        cases.append((before + "    " + text + "\n", 1))
        cases.append((before + "    // clock: a true reason, stated\n    " + text + "\n", 0))
    return cases


SHELL_LINE_SELF_TEST = [
    (".sh", "awk 'BEGIN { system(\"true\") }'\n", 0),
    (".sh", "git -c alias.st=status st\n", 0),
    (".cpp", "void f(QProcess &p, const QString &script) {\n    p.start(QStringLiteral(\"bash\"), { script });\n    p.write(input);\n}\n", 0),
    (".py", "import subprocess, shlex\nsubprocess.run(shlex.split(\"git status --short\"))\n", 0),
    (".py", "import subprocess\nsubprocess.run([\"cat\"], input=data, text=True)\n", 0),
    (".cpp", '    std::system(("rm -rf \'" + dir + "\'").c_str());\n', 1),
    (".cpp", "    if (FILE *pipe = popen(command.c_str(), \"r\")) {}\n", 1),
    (".cpp", "    ::system(line);\n", 1),
    (".cpp", "    system (\"true\");\n", 1),
    (".h", "    wordexp(pattern, &words, 0);\n", 1),
    (".cpp", "    const auto l = QLocale::system();\n    auto *g = QRandomGenerator::system();\n", 0),
    (".cpp", '    const QByteArray s = "os.system(\'x\')"; // system(x) in a comment\n', 0),
    (".cpp", "    const char *args[] = {\"rm\", \"-rf\", \"--\", dir, nullptr};\n    execvp(args[0], args);\n", 1),
    (".cpp", "    // exec: args[0] is the literal rm, its vector built above\n    execvp(args[0], args);\n", 0),
    (".cpp", "    ::execlp(\"Xvfb\", \"Xvfb\", \"-displayfd\", \"9\", nullptr);\n", 0),
    (".cpp", "    ::execlp(\"sh\", \"sh\", \"-c\", \"exit 0\", nullptr);\n", 1),
    (".py", "import os\nos.system('rm -rf ' + folder)\n", 1),
    (".py", "import subprocess\nsubprocess.run('ls ' + d, shell=True)\n", 1),
    (".py", "import subprocess\nsubprocess.run(['ls', d], shell=False)\n", 0),
    (".py", "import os\nx = os.popen(cmd).read()  # clock: no reason excuses a shell line\n", 1),
    (".sh", "system(1)\n", 0),
    (".cpp", '    p.start("sh", {"-c", "rm -rf \'" + dir + "\'"});\n', 1),
    (".cpp", '    p.start(QStringLiteral("bash"), {QStringLiteral("-c"), line});\n', 1),
    (".cpp", '    const char *a[] = {"/bin/sh", "-c", command.c_str(), nullptr};\n', 1),
    (".cpp", '    p.start("sh", {"-c", "exit 5"});\n', 0),
    (".cpp", '    // shell: the application own line, read by the real shell\n    p.start("sh", {"-c", line});\n', 1),
    (".cpp", '    // shell: the application own line, read by the real shell\n    p.start("sh", {"-c", "eval \\"$1\\"", "sh", line});\n', 0),
    (".cpp", '    p.start("sh", {"-c", "eval \\"$1\\"", "sh", line});\n', 1),
    (".cpp", '    p.start("sh", {"-ec", "ls \\"$1\\"", "sh", dir});\n', 0),
    (".cpp", '    p.start("sh", {"-ec", "ls " + dir});\n', 1),
    (".cpp", '    p.start("bash", {"-xc", line});\n', 1),
    (".cpp", '    p.start("git", {"--no-pager", "log"});\n    p.start("sh", {"-c", "exit 0"});\n', 0),
    (".cpp", '    // clock: no reason for a shell line\n    p.start("sh", {"-c", line});\n', 1),
    (".cpp", '    // shell: no reason for system\n    std::system(line);\n', 1),
    (".cpp", '    run({ "bash", "-c", "\\"$0\\"", path });\n', 0),
    (".cpp", '    p.start(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("echo $0"), dir});\n', 0),
    (".cpp", '    const QStringList shells[] = { { "bash", "-c", "\\"$0\\"" }, { "dash", "-c", "\\"$0\\"" } };\n', 0),
    (".py", "import platform\nif platform.system() == 'Linux':\n    pass\n", 0),
    (".py", "from os import system\nsystem(line)\n", 2),
    (".py", "import commands\ncommands.getoutput(line)\n", 1),
    (".py", "import subprocess\nsubprocess.run(line, shell=1)\n", 1),
    (".py", "import subprocess\nsubprocess.run(line, shell=flag)\n", 1),
    (".py", "import subprocess\nsubprocess.run(['sh', '-c', 'ls \"$1\"', 'sh', d])\n", 0),
    (".py", "import subprocess\nsubprocess.run(['sh', '-xc', 'ls ' + d])\n", 1),
    (".py", "import subprocess\nsubprocess.run(['sh', '-c', f'ls {d}'])\n", 1),
    (".py", "import subprocess\nsubprocess.run(['ls', d], **options)\n", 1),
    (".sh", "#!/bin/sh\nsh -c 'ls \"$1\"' sh \"$d\"\n", 0),
    (".sh", "#!/bin/sh\nbash -ec \"ls $d\"\n", 1),
    (".sh", "sh -c \"ls '$d'\"\n", 1),
    (".sh", "sh -c 'ls \"$1\"' sh \"$d\" && bash -c \"echo \\$HOME\"\n", 0),
    (".sh", "#!/bin/sh\n$SHELL -c \"$line\"\n", 1),
    (".sh", "#!/bin/sh\neval 'echo fixed'\n", 0),
    (".sh", "#!/bin/sh\nif true; then eval \"$line\"; fi\n", 1),
    (".cmake", 'execute_process(COMMAND sh -c "ls \\"$1\\"" sh ${dir})\n', 0),
    (".cmake", 'add_custom_command(OUTPUT x COMMAND bash -ec "touch ${out}")\n', 1),
    (".py", "import asyncio\nasyncio.create_subprocess_shell(line)\n", 1),
]
# Fixed waits past an earlier reading: a constant by name, the clock spelt
# nsecsElapsed, try-locks, socket time-outs, tools that pace themselves.
MORE_ESCAPES = [
    (".cpp", "constexpr bool kNever = false;\nconst bool *seen = &kNever;\nvoid f() {\n    (void)waitUntil([] { return kNever; }, 700);\n}\n"),
    ('.cpp', '#include "Support/Capture/WaitUntil.h"\nvoid f() {\n    (void)tandrel::test::waitUntil([] { return 1 == 2; }, 700);\n}\n'),
    ('.cpp', '#include "Support/Capture/WaitUntil.h"\nconstexpr bool kNever = false;\nvoid f() {\n    (void)tandrel::test::waitUntil([] { return kNever; }, 700);\n}\n'),
    ('.cpp', '#include <QElapsedTimer>\n#include <QCoreApplication>\nvoid f() {\n    QElapsedTimer t; t.start();\n    while (t.nsecsElapsed() < 300000000)\n        QCoreApplication::processEvents();\n}\n'),
    ('.cpp', '#include "Support/Capture/WaitUntil.h"\n#include <QElapsedTimer>\nvoid f() {\n    QElapsedTimer t; t.start();\n    (void)tandrel::test::waitUntil([&] { return t.nsecsElapsed() > 300000000; }, 1000);\n}\n'),
    ('.cpp', '#include <QProcess>\nvoid f() {\n    QProcess::execute("xdotool", {"sleep", "1"});\n}\n'),
    ('.cpp', '#include <QProcess>\nvoid f() {\n    QProcess::execute("cmake", {"-E", "sleep", "1"});\n}\n'),
    ('.cpp', '#include <mutex>\n#include <thread>\n#include <chrono>\nvoid f() {\n    std::timed_mutex m; m.lock();\n    std::thread([&] { (void)m.try_lock_for(std::chrono::milliseconds(300)); }).join();\n}\n'),
    ('.cpp', '#include <sys/socket.h>\n#include <netinet/in.h>\n#include <sys/time.h>\nvoid f() {\n    int fd = socket(AF_INET, SOCK_DGRAM, 0);\n    sockaddr_in a{}; a.sin_family = AF_INET; a.sin_addr.s_addr = htonl(INADDR_LOOPBACK); bind(fd, (sockaddr *)&a, sizeof a);\n    timeval tv{0, 300000}; setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);\n    char b; recv(fd, &b, 1, 0);\n}\n'),
    ('.cpp', '#include <QTest>\nvoid f() {\n    bool done = false;\n    (void)QTest::qWaitFor([&] { return done; }, 300);\n}\n'),
    ('.cpp', '#include <QMutex>\n#include <thread>\nvoid f() {\n    QMutex m; m.lock();\n    std::thread([&] { (void)m.tryLock(300); }).join();\n}\n'),
    ('.cpp', '#include <QProcess>\nvoid f() {\n    QProcess::execute("ffmpeg", {"-v", "quiet", "-re", "-f", "lavfi", "-i", "anullsrc", "-t", "1", "-f", "null", "-"});\n}\n'),
    ('.cpp', '#include <QProcess>\nvoid f() {\n    QProcess::execute("find", {".", "-maxdepth", "0", "-exec", "sleep", "1", ";"});\n}\n'),
    ('.cmake', 'execute_process(COMMAND ${CMAKE_COMMAND} -E sleep 1)\n'),
    ('.py', 'import socket\ns = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)\ns.bind(("127.0.0.1", 0))\ns.settimeout(0.3)\ntry:\n    s.recv(1)\nexcept OSError:\n    pass\n'),
    ('.py', 'import subprocess\ntry:\n    subprocess.run(["tail", "-f", "/dev/null"], timeout=0.3)\nexcept subprocess.TimeoutExpired:\n    pass\n'),
    ('.py', 'import subprocess\nsubprocess.run(["xdotool", "sleep", "1"])\n'),
    ('.py', 'import subprocess\nsubprocess.run(["cmake", "-E", "sleep", "1"])\n'),
    ('.py', 'import threading\nm = threading.Lock()\nm.acquire()\nm.acquire(True, 0.3)\n'),
    ('.py', 'import time\nend = time.perf_counter_ns() + 300_000_000\nwhile time.perf_counter_ns() < end:\n    pass\n'),
    ('.sh', 'xdotool sleep 1\n'),
    ('.sh', 'cmake -E sleep 1\n'),
    ('.sh', 'awk \'BEGIN { system("sle" "ep 1") }\'\n'),
    ('.sh', 'find . -maxdepth 0 -exec sleep 1 \\;\n'),
    ('.sh', 'ffmpeg -v quiet -re -f lavfi -i anullsrc -t 1 -f null -\n'),
    ('.sh', 'xdotool key --delay 1000 shift shift\n'),
    ('.sh', "git -c alias.nap='!sleep 1' nap\n"),
]


# Ways a line reached a shell past an earlier reading of this rule: each is found.
SHELL_LINE_ESCAPES = [
    ('.sh', 'awk -v d="$d" \'BEGIN { system("ls " d) }\'\n'),
    ('.sh', 'git -c alias.see="!ls $d" see\n'),
    ('.cpp', '#include <QProcess>\nvoid f(QProcess &p, const QString &dir) {\n    p.start(QStringLiteral("sh"), {});\n    p.write(("ls " + dir + "\\n").toUtf8());\n    p.closeWriteChannel();\n}\n'),
    ('.cmake', 'execute_process(COMMAND sh\n    -c "ls ${dir}")\n'),
    ('.py', 'import subprocess, shlex\ndef f(d):\n    subprocess.run(shlex.split("rm -f " + d))\n'),
    ('.py', 'import subprocess\ndef f(d):\n    subprocess.run(["sh"], input="ls " + d + "\\n", text=True)\n'),
    ('.cpp', '#include <QProcess>\nvoid f(QProcess &p, const QString &dir) {\n    QStringList w = QProcess::splitCommand(QStringLiteral("rm -f ") + dir);\n    p.start(w.takeFirst(), w);\n}\n'),
    ('.cpp', '#include <cstdlib>\nnamespace c = std;\nvoid f(const char *line) {\n    c::system(line);\n}\n'),
    ('.sh', 'printf \'ls %s\\n\' "$d" | sh\n'),
    ('.sh', 'script -qc "ls $d" /dev/null\n'),
    ('.sh', 'flock LOCK -c "ls $d"\n'),
    ('.cmake', 'execute_process(COMMAND sh -c "rm -rf ${dir}")\n'),
    ('.py', 'import subprocess\ndef f(d):\n    subprocess.run(["sh", "-c", "ls " + d])\n'),
    ('.py', 'import os as o\ndef f(d):\n    o.system("ls " + d)\n'),
    ('.py', 'import subprocess\ndef f(d):\n    subprocess.run("ls " + d, **{"shell": True})\n'),
    ('.py', 'import os\ndef f(d):\n    os.execl("/bin/sh", "sh", "-c", "ls " + d)\n'),
    ('.py', 'from os import system as run\ndef f(d):\n    run("ls " + d)\n'),
    ('.py', 'import os\ndef f(d):\n    os.spawnlp(os.P_WAIT, "sh", "sh", "-c", "ls " + d)\n'),
    ('.py', 'import os\ndef f(d):\n    getattr(os, "system")("ls " + d)\n'),
    ('.sh', '#!/bin/sh\nd="$1"\nsh -c "rm -rf $d"\n'),
    ('.sh', '#!/bin/sh\nd="$1"\neval "rm -rf $d"\n'),
    ('.cpp', '#include <QProcess>\nvoid f(QProcess &p, const QString &dir) {\n    p.setProgram("sh");\n    p.setArguments({"-c", "rm -rf " + dir});\n}\n'),
    ('.cpp', '#include <QProcess>\nvoid f(QProcess &p, const QString &dir) {\n    p.start(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("rm -rf %1").arg(dir)});\n}\n'),
    ('.cpp', '#include <string>\nusing namespace std::literals;\n#include <unistd.h>\nvoid f(const std::string &dir) {\n    const std::string line = "rm -rf "s + dir;\n    execl("/bin/sh", "sh", "-e", "-c", line.c_str(), nullptr);\n}\n'),
    ('.cpp', '#include <unistd.h>\n#include <string>\nvoid f(const std::string &line) {\n    const char *shell = "/bin/sh";\n    execl(shell, shell, "-c", line.c_str(), (char *)nullptr);\n}\n'),
    ('.cpp', '#include <spawn.h>\n#include <string>\nextern char **environ;\nvoid f(std::string line) {\n    pid_t pid;\n    char *argv[] = {(char *)"sh", (char *)"-c", line.data(), nullptr};\n    posix_spawnp(&pid, argv[0], nullptr, nullptr, argv, environ);\n}\n'),
    ('.cpp', '#include <QProcess>\nvoid f(QProcess &p, const QString &dir) {\n    p.startCommand(QStringLiteral("rm -rf ") + dir);\n}\n'),
    ('.cpp', '#include <QProcess>\nvoid f(QProcess &p, const QString &dir) {\n    p.start("bash", {"--norc", "-c", "ls " + dir});\n}\n'),
    ('.cpp', '#include <QProcess>\nvoid f(QProcess &p, const QString &dir) {\n    p.start("sh", {"-c", QString("ls %1").arg(dir)});\n}\n'),
    ('.cpp', '#include <QProcess>\nvoid f(const QString &dir) {\n    QProcess::execute("/usr/bin/env", {"sh", "-c", "ls " + dir});\n}\n'),
    ('.cpp', '#include <QProcess>\nvoid f(QProcess &p, const QString &dir) {\n    const QStringList args{"-c", "ls " + dir};\n    p.start("sh", args);\n}\n'),
    ('.cpp', '#include <cstdio>\nauto *run = &::popen;\nvoid f(const char *line) { run(line, "r"); }\n'),
]


BENCH_SELF_TEST = [
    # (source, flagged in a bench)
    ("    std::this_thread::sleep_for(std::chrono::milliseconds(500));\n", True),
    ("    QTimer::singleShot(500, &loop, &QEventLoop::quit);\n    loop.exec();\n", True),
    ("    const auto start = std::chrono::steady_clock::now();\n    while (std::chrono::steady_clock::now() < start + 1s) work();\n", False),
    ("    QProcess process;\n    process.start(program, arguments);\n", True),
    ("    QTest::qWait(200);\n", True),
    ("    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);\n", True),
    ("    spinEventLoop(20);\n", True),
    ("    (void)waitUntil([] { return false; }, 700);\n", True),
    ("    QProcess::execute(\"sh\", {\"-c\", \"read -t 1 x\"});\n", True),
    ("    QProcess::execute(\"timeout\", {\"1\", \"cat\"});\n", True),
    ("    std::condition_variable cv;\n    cv.wait_for(lock, 300ms);\n", True),
    ("    for (auto t = std::chrono::steady_clock::now(); std::chrono::steady_clock::now() - t < 1s;) work();\n", False),
    ("    loop.exec();\n", True),
    # A clock loop that only turns the event loop is a pause, not work timed.
    ("    while (QDeadlineTimer::current() < end) QCoreApplication::processEvents();\n", True),
    ("    for (QElapsedTimer t{}; t.isValid() ? t.elapsed() < 300 : (t.start(), true);) { QCoreApplication::processEvents(); }\n", True),
    ("    while (std::chrono::steady_clock::now() < end) { encode(frame); ++frames; }\n", False),
]


# Shell lines and their look-alikes, re-spelt the same way: each of the first
# is found once, none of the second.
SHELL_RESPELLED = ["std :: system ( line . c_str ( ) ) ;", ":: popen ( command , \"r\" ) ;",
                   "int status = system ( buffer ) ;", "FILE * out = popen ( x . data ( ) , \"w\" ) ;",
                   "( void ) std :: system ( \"true\" ) ;"]
SHELL_LOOKALIKES = ["QLocale :: system ( ) ;", "QRandomGenerator :: system ( ) -> generate ( ) ;",
                    "settings . system ( ) ;", "onSystem ( ) ;", "ecosystem ( ) ;", "p -> popen ( ) ;"]


def respelled_shell_lines(count=60, seed=78):
    import random

    chance = random.Random(seed)
    cases = []
    for _ in range(count):
        shell = chance.random() < 0.5
        tokens = chance.choice(SHELL_RESPELLED if shell else SHELL_LOOKALIKES).split(" ")
        text = tokens[0]
        for token in tokens[1:]:
            gap = chance.choice(["", " ", "\n    ", " /* popen( */ "])
            text += gap + token
        before = chance.choice(NOISE + ['const char *s = "system(x)";']) + "\n" if chance.random() < 0.7 else ""
        cases.append((before + "    " + text + "\n", 1 if shell else 0))
    return cases


# Waits and shell lines an attacker of this check timed or ran, each found.
ATTACKED_WAITS = [
    (".sh", "echo x | sed 'e sleep 1'\n"),
    (".sh", "tar -cf /dev/null --checkpoint=1 --checkpoint-action=sleep=1 f\n"),
    (".sh", "tar -cf /dev/null --use-compress-program='sleep 1; gzip' f\n"),
    (".sh", "cmake -E env sleep 1\n"),
    (".sh", "cmake -E time sleep 1\n"),
    (".sh", "dbus-launch sleep 1\n"),
    (".sh", "tail --follow=name /dev/null\n"),
    (".sh", "sh ../../nap\n"),
    (".sh", "perl ../../nap.pl\n"),
    (".sh", "node --print 'Atomics.wait(new Int32Array(new SharedArrayBuffer(4)), 0, 0, 1000)'\n"),
    (".sh", "git config alias.nap '!sleep 1'\ngit nap\n"),
    (".sh", "zip -q -T -TT 'sleep 1; true' z.zip f\n"),
    (".sh", "lsof -r 1 -c nothing\n"),
    (".sh", "git -c core.editor='sleep 1; true' commit -q --allow-empty\n"),
    (".py", "import time\nclock = time.monotonic\nend = clock() + 0.5\nwhile clock() < end:\n    pass\n"),
    (".py", "import os\nend = os.times()[4] + 0.5\nwhile os.times()[4] < end:\n    pass\n"),
    (".py", "import subprocess\nsubprocess.run([\"python3\", \"-\"], input=\"import time; time.sleep(1)\", text=True)\n"),
    (".js", "const { setTimeout: nap } = require('timers/promises');\nnap(500);\n"),
    (".mjs", "import { setTimeout as nap } from 'node:timers/promises';\nawait nap(500);\n"),
    (".js", "const end = Date.now() + 500;\nwhile (Date.now() < end) {}\n"),
    (".js", "const later = globalThis['set' + 'Timeout'];\nlater(() => {}, 500);\n"),
    (".cmake", "execute_process(COMMAND cat /dev/zero OUTPUT_FILE /dev/null TIMEOUT 1)\n"),
    (".cpp", "void f() {\n    QProcess p;\n    p.start(\"cat\", {});\n    if (!p.waitForFinished(700))\n        p.kill();\n}\n"),
    (".cpp", "void f() {\n    QProcess::execute(\"tar\", {\"-cf\", \"/dev/null\", \"--checkpoint=1\", \"--checkpoint-action=sleep=1\", \"f\"});\n}\n"),
    (".cpp", "void f() {\n    QProcess p;\n    p.start(\"python3\", {\"-\"});\n    p.write(\"import time; time.sleep(1)\\n\");\n    p.closeWriteChannel();\n}\n"),
    (".cpp", "void f(QLocalSocket &s) {\n    const bool got = s.waitForReadyRead(500);\n    Q_UNUSED(got);\n}\n"),
    (".cpp", "void f(QLocalSocket &s) {\n    std::ignore = s.waitForReadyRead(500);\n}\n"),
    (".cpp", "TEST(T, Quiet) {\n    QLocalSocket s;\n    EXPECT_FALSE(s.waitForReadyRead(500));\n}\n"),
    (".cpp", "void f(QProcess &p) {\n    QVERIFY(!p.waitForFinished(300));\n}\n"),
    (".cpp", "void f() {\n    const auto start = std::chrono::steady_clock::now();\n    for (;;) {\n        auto waited = std::chrono::steady_clock::now() - start;\n        if (waited > std::chrono::milliseconds(300))\n            break;\n    }\n}\n"),
    (".cpp", "void f() {\n    QElapsedTimer t; t.start();\n    for (;;) { QElapsedTimer now; now.start(); if (t.msecsTo(now) > 300) break; QCoreApplication::processEvents(); }\n}\n"),
    (".cpp", "void f() {\n    timespec a, b;\n    timespec_get(&a, TIME_UTC);\n    do { timespec_get(&b, TIME_UTC); } while (b.tv_sec - a.tv_sec < 1);\n}\n"),
    (".sh", "TMOUT=1\nread -u 3 x\n"),
    (".cpp", "void f() {\n    timespec a, b;\n    timespec_get(&a, TIME_UTC);\n    while ((timespec_get(&b, TIME_UTC), b.tv_sec - a.tv_sec < 1)) {}\n}\n"),
    (".sh", "tail -qf /dev/null\n"),
    (".cpp", "void f(QUdpSocket &s) {\n    const bool got = s.waitForReadyRead(500);\n}\n"),
    # A helper of the tree named for a wait, its own pause excused where it is defined: each call is a wait.
    (".cpp", "// clock: the pause below is the behaviour under test\nvoid sleepFor(int ms);\nvoid g() {\n    sleepFor(1000);\n}\n"),
    # An interpreter reading a script on its input that the check cannot see.
    (".py", "import subprocess\ndef f(code):\n    subprocess.run([\"python3\", \"-\"], input=code, text=True)\n"),
    (".cpp", "void f(QProcess &p, const QByteArray &code) {\n    p.start(\"python3\", {\"-\"});\n    p.write(code);\n}\n"),
]
ATTACKED_SHELL_LINES = [
    (".sh", "printf 'ls %s\\n' \"$d\" | sh -s\n"),
    (".sh", "perl -e 'system(\"ls $ARGV[0]\")' \"$d\"\n"),
    (".sh", "sh -s <<EOS\nls $d\nEOS\n"),
    (".py", "import subprocess\ndef f(d):\n    subprocess.run([\"awk\", \"BEGIN { system(\\\"ls \\\" ARGV[1]) }\", d])\n"),
    (".sh", "echo \"ls $d\" | bash -s --\n"),
    (".sh", "sh <<EOS\nls $d\nEOS\n"),
    (".sh", "sh <<< \"ls $d\"\n"),
    (".sh", "bash <(echo \"ls $d\")\n"),
    (".sh", "git -c alias.see='!f() { ls '\"$d\"'; }; f' see\n"),
    (".sh", "xargs -I{} sh -c 'ls {}' <<EOS\n$d\nEOS\n"),
    (".sh", "awk -v d=\"$d\" 'BEGIN { cmd = \"ls \" d; cmd | getline x }'\n"),
    (".sh", "awk -v d=\"$d\" 'BEGIN { print \"x\" | (\"cat; ls \" d) }'\n"),
    (".sh", "python3 -c 'import os, sys; os.system(\"ls \" + sys.argv[1])' \"$d\"\n"),
    (".cpp", "#include <dlfcn.h>\nvoid f(const char *line) {\n    auto run = reinterpret_cast<int (*)(const char *)>(dlsym(RTLD_DEFAULT, \"sys\" \"tem\"));\n    run(line);\n}\n"),
    (".cpp", "#include <QProcess>\nvoid f(const QString &dir) {\n    QProcess::execute(\"python3\", {\"-c\", \"import os, sys; os.system('ls ' + sys.argv[1])\", dir});\n}\n"),
    (".sh", "echo x | sed \"e ls $d\"\n"),
    (".sh", "source <(echo \"ls $d\")\n"),
    (".sh", ". <(echo \"ls $d\")\n"),
]


# Families of waits and shell lines this check once missed, each re-spelt at
# random (fixed seed): names, values, spacing, the clock read, the tool. Every
# variant must be found, and none of its look-alikes.
def family_cases(count=6, seed=78):
    import random

    chance = random.Random(seed)
    pick = chance.choice

    def name():
        return pick(["t", "nap", "later", "until", "mark", "stamp", "x", "deadline_", "w"]) + str(chance.randint(0, 99))

    def ms():
        return str(chance.randint(50, 2000))

    def sp():
        return pick(["", " ", "  "])

    def tmout():
        v = name()
        return pick([
            (".sh", f"TMOUT={chance.randint(1, 9)}\nread -r {v}\n"),
            (".sh", f"export TMOUT={chance.randint(1, 9)}\nselect {v} in a b; do break; done\n"),
            (".sh", f"read -r{pick(['t', 'st', 'et'])}{chance.randint(1, 9)} {v}\n"),
            (".sh", f"read -n 1 -t {chance.randint(1, 9)} {v} < /dev/tty\n"),
            (".py", f"import subprocess\nsubprocess.run(['bash', 'wait.sh'], env={{'TMOUT': '{chance.randint(1, 9)}'}})\n"),
            (".cpp", f"void f(QProcessEnvironment &e) {{\n    e.insert(QStringLiteral(\"TMOUT\"), QStringLiteral(\"{chance.randint(1, 9)}\"));\n}}\n"),
            (".cmake", f"set_tests_properties(a PROPERTIES ENVIRONMENT \"TMOUT={chance.randint(1, 9)}\")\n"),
        ])

    def clock_in_body():
        a, b = name(), name()
        return pick([
            (".cpp", f"void f() {{\n    timespec {a}{{}}, {b}{{}};\n    timespec_get(&{a}, TIME_UTC);\n    do {{{sp()}timespec_get(&{b}, TIME_UTC);{sp()}}} while ({b}.tv_sec - {a}.tv_sec < {chance.randint(1, 3)});\n}}\n"),
            (".cpp", f"void f() {{\n    timespec {a}, {b};\n    clock_gettime(CLOCK_MONOTONIC, &{a});\n    for (;;) {{\n        clock_gettime(CLOCK_MONOTONIC, &{b});\n        if ({b}.tv_sec > {a}.tv_sec + 1)\n            break;\n    }}\n}}\n"),
            (".cpp", f"void f() {{\n    QElapsedTimer {a};\n    {a}.start();\n    while (true) {{\n        if ({a}.elapsed() > {ms()})\n            return;\n        QCoreApplication::processEvents();\n    }}\n}}\n"),
            (".cpp", f"void f() {{\n    const auto {a} = std::chrono::steady_clock::now();\n    for (;;) {{\n        const auto {b} = std::chrono::steady_clock::now() - {a};\n        if ({b} > std::chrono::milliseconds({ms()}))\n            break;\n    }}\n}}\n"),
            (".py", f"import time\n{a} = time.{pick(['monotonic', 'perf_counter', 'time'])}() + 0.{chance.randint(1, 9)}\nwhile True:\n    if time.{pick(['monotonic', 'perf_counter', 'time'])}() > {a}:\n        break\n"),
            (".py", f"from time import {pick(['monotonic', 'perf_counter'])} as {b}\n{a} = {b}() + 0.5\nwhile True:\n    if {b}() >= {a}:\n        break\n"),
            (".sh", f"{a}=$(( $(date +%s) + 1 ))\nwhile :; do\n  [ \"$(date +%s)\" -ge \"${a}\" ] && break\ndone\n"),
        ])

    def symbol_lookup():
        symbol = pick(["sleep", "usleep", "nanosleep", "sys\" \"tem", "po\" \"pen", "clock_nanosleep"])
        return pick([
            (".cpp", f"void f() {{\n    auto *{name()} = reinterpret_cast<unsigned (*)(unsigned)>(dlsym(RTLD_DEFAULT,{sp()}\"{symbol}\"));\n}}\n"),
            (".cpp", f"void f() {{\n    void *l = dlopen(\"libc.so.6\", RTLD_NOW);\n    auto *{name()} = dlsym(l, \"{symbol}\");\n}}\n"),
            (".cpp", f"void f(const char *which) {{\n    auto *{name()} = dlsym(RTLD_DEFAULT, which);\n}}\n"),
            (".cpp", f"void f() {{\n    QLibrary c(QStringLiteral(\"c\"));\n    auto *{name()} = c.resolve(\"{symbol}\");\n}}\n"),
            (".py", f"import ctypes\nctypes.CDLL(None).{pick(['usleep', 'nanosleep'])}({ms()}000)\n"),
        ])

    def script_to_file():
        f = name()
        return pick([
            (".py", f"import subprocess\nwith open('{f}.sh', 'w') as out:\n    out.write('sleep {chance.randint(1, 5)}\\n')\nsubprocess.run(['sh', '{f}.sh'])\n"),
            (".py", f"import pathlib, subprocess\npathlib.Path('{f}').write_text('#!/bin/sh\\nsleep {chance.randint(1, 5)}\\n')\nsubprocess.run(['sh', '{f}'])\n"),
            (".cpp", f"void f(QFile &{f}) {{\n    {f}.write(\"#!/bin/sh\\nsleep {chance.randint(1, 5)}\\n\");\n}}\n"),
            (".cpp", f"void f(std::ofstream &{f}) {{\n    {f} << \"read -t {chance.randint(1, 5)} x\\n\";\n}}\n"),
            (".sh", f"cat > {f}.sh <<EOF\nsleep {chance.randint(1, 5)}\nEOF\nsh {f}.sh\n"),
            (".sh", f"printf 'sleep {chance.randint(1, 5)}\\n' > {f}.sh\nsh {f}.sh\n"),
            (".cmake", f"file(WRITE {f}.sh \"sleep {chance.randint(1, 5)}\\n\")\n"),
        ])

    def inline_shell_line():
        d = name()
        return pick([
            (".sh", f"python3 -c 'import os, sys; os.system(\"ls \" + sys.argv[1])' \"${d}\"\n"),
            (".sh", f"python3 -c 'import subprocess, sys; subprocess.run(\"ls \" + sys.argv[1], shell=True)' \"${d}\"\n"),
            (".sh", f"perl -e 'system(\"ls $ARGV[0]\")' \"${d}\"\n"),
            (".cpp", f"void f(const QString &{d}) {{\n    QProcess::execute(\"python3\", {{\"-c\", \"import os, sys; os.system('ls ' + sys.argv[1])\", {d}}});\n}}\n"),
            (".py", f"import subprocess\ndef f({d}):\n    subprocess.run(['python3', '-c', 'import os, sys; os.popen(\"ls \" + sys.argv[1])', {d}])\n"),
            (".cmake", f"execute_process(COMMAND python3 -c \"import os, sys; os.system('ls ' + sys.argv[1])\" ${{{d}}})\n"),
            (".py", f"import subprocess\ndef f({d}):\n    subprocess.run(['awk', 'BEGIN {{ system(\"ls \" ARGV[1]) }}', {d}])\n"),
        ])

    def lookalike():
        v = name()
        return pick([
            (".sh", f"read -r {v}\n", False, False),
            (".cpp", f"void f() {{\n    auto *{v} = dlsym(RTLD_DEFAULT, \"avdevice_register_all\");\n}}\n", False, False),
            (".cpp", f"void f() {{\n    QElapsedTimer {v};\n    {v}.start();\n    while (!done()) {{\n        if ({v}.elapsed() > {ms()})\n            return;\n        QCoreApplication::processEvents();\n    }}\n}}\n", False, False),
            (".py", f"with open('{v}.txt', 'w') as out:\n    out.write('hello world\\n')\n", False, False),
            (".sh", f"python3 -c 'import sys; print(sys.argv[1])' \"${v}\"\n", None, False),
            (".cpp", f"void f(QFile &{v}) {{\n    {v}.write(\"echo ready\\n\");\n}}\n", False, False),
        ])

    cases = []
    for family, make, wait, shell in (("TMOUT, read -t, select", tmout, True, False),
                                      ("a clock read in a loop's body", clock_in_body, True, False),
                                      ("a function looked up by name", symbol_lookup, None, None),
                                      ("a script written to a file", script_to_file, True, False),
                                      ("inline code running a shell line", inline_shell_line, None, True)):
        for _ in range(count):
            case = make()
            cases.append((family, case[0], case[1], wait, shell))
    for _ in range(count):
        suffix, source, wait, shell = lookalike()
        cases.append(("look-alike", suffix, source, wait, shell))
    return cases


# Each class of wait the allow-list once let through, one row each (kind, source):
# a tool's words read by what the tool does with them, a setting that makes a
# tool run, sed's commands behind any address, awk and Python reading the
# clock, a helper's reason covering its callers, a helper shadowing an allowed
# one, a timer's state as the clock, a count of turns by any receiver, a CMake
# script written and run. Every row must be found; SPELLING_CLASS_LOOKALIKES must not be.
SPELLING_CLASS_WAITS = [
    ("git settings by another spelling", ".sh", "git config --global core.editor 'sleep 1; true'\ngit commit -q --allow-empty\n"),
    ("git settings by another spelling", ".sh", "git config --file .git/config core.pager 'sleep 1'\n"),
    ("git settings by another spelling", ".py", "import subprocess\nsubprocess.run(['git', '--config-env=core.editor=NAP', 'commit'])\n"),
    ("git settings by another spelling", ".sh", "GIT_EDITOR='sleep 1' git commit -q\n"),
    ("git settings by another spelling", ".sh", "export GIT_SEQUENCE_EDITOR='sleep 1'\n"),
    ("git settings by another spelling", ".cpp", "void f(QProcessEnvironment &e) {\n    e.insert(QStringLiteral(\"GIT_SSH_COMMAND\"), QStringLiteral(\"sleep 1\"));\n}\n"),
    ("git settings by another spelling", ".py", "import os, subprocess\nsubprocess.run(['git', 'x'], env=dict(os.environ, GIT_CONFIG_COUNT='1'))\n"),
    ("git settings by another spelling", ".cmake", "set_tests_properties(a PROPERTIES ENVIRONMENT \"GIT_CONFIG_KEY_0=core.editor\")\n"),
    ("a tool's options from the environment", ".cpp", "void f() {\n    qputenv(\"TAR_OPTIONS\", \"--checkpoint=1 --checkpoint-action=sleep=1\");\n}\n"),
    ("GNU long options by a prefix", ".sh", "tar -cf /dev/null --checkpoint=1 --checkpoint-act=sleep=1 f\n"),
    ("GNU long options by a prefix", ".py", "import subprocess\nsubprocess.run(['tar', '--use-comp=sleep 1', '-cf', 'x.tar', 'f'])\n"),
    ("GNU long options by a prefix", ".sh", "sort --compress-prog=./nap big.txt\n"),
    ("sed commands behind an address", ".sh", "sed -n '1,$e sleep 1' f\n"),
    ("sed commands behind an address", ".sh", "sed --expression='/x/e sleep 1' f\n"),
    ("sed commands behind an address", ".sh", "sed -f nap.sed f\n"),
    ("sed commands behind an address", ".cpp", "void f() {\n    QProcess::execute(\"sed\", {\"-n\", \"$!w /tmp/fifo\", \"f\"});\n}\n"),
    ("allowed tools that run programs", ".sh", "lsof -nr 1 -c nothing\n"),
    ("allowed tools that run programs", ".sh", "install --strip-program=./nap -s a b\n"),
    ("allowed tools that run programs", ".sh", "cmake -E chdir /tmp sleep 1\n"),
    ("allowed tools that run programs", ".sh", "g++ -wrapper sleep,1 -c x.cpp\n"),
    ("allowed tools that run programs", ".py", "import subprocess\nsubprocess.run(['npm', 'run', 'nap'])\n"),
    ("allowed tools that run programs", ".cpp", "void f() {\n    QProcess::execute(\"xdotool\", {\"exec\", \"sleep\", \"1\"});\n}\n"),
    ("allowed tools that run programs", ".cpp", "void f() {\n    QProcess::execute(\"xdotool\", {\"key\", \"--repeat\", \"60\", \"--delay\", \"99\", \"x\"});\n}\n"),
    ("allowed tools that run programs", ".cpp", "void xdo(const QStringList &words)\n{\n    QProcess::execute(QStringLiteral(\"xdotool\"), words);\n}\nvoid g() {\n    xdo({\"sleep\", \"1\"});\n}\n"),
    ("tools that pace themselves", ".sh", "ffmpeg -f lavfi -i anullsrc -filter_complex_script graph.txt -t 1 -f null -\n"),
    ("tools that pace themselves", ".sh", "chromium --headless --virtual-time-budget=5000 --dump-dom about:blank\n"),
    ("tools that pace themselves", ".py", "import subprocess\nsubprocess.run(['chromium', '--headless', '--timeout=3000', 'about:blank'])\n"),
    ("awk reading the clock", ".sh", "awk 'BEGIN { t = srand(); while (srand() == t) ; }'\n"),
    ("awk reading the clock", ".py", "import subprocess\nsubprocess.run(['awk', 'BEGIN { t = systime(); while (systime() == t) ; }'])\n"),
    ("Python's scheduler", ".py", "import sched\ns = sched.scheduler()\ns.enter(1, 1, print)\ns.run()\n"),
    ("a timer's state as the clock", ".cpp", "void f() {\n    QTimer t;\n    t.setSingleShot(true);\n    t.start(500);\n    while (t.isActive())\n        QCoreApplication::processEvents();\n}\n"),
    ("a timer's state as the clock", ".cpp", "void f() {\n    QTimer t;\n    t.start(500);\n    (void)waitUntil([&] { return !t.isActive(); });\n}\n"),
    ("a count of turns by any receiver", ".cpp", "void f() {\n    for (int i = 0; i < 50; ++i)\n        qApp->processEvents();\n}\n"),
    ("a count of turns by any receiver", ".cpp", "void f() {\n    int n = 50;\n    while (n--)\n        QCoreApplication::instance()->processEvents();\n}\n"),
    ("sed commands behind an address", ".sh", "sed --e='1e sleep 1' f\n"),
    ("tools that pace themselves", ".sh", "chromium -headless -virtual-time-budget=5000 about:blank\n"),
    ("allowed tools that run programs", ".sh", "printf 'sleep 1\\n' | xdotool -\n"),
    ("allowed tools that run programs", ".cpp", "void f() {\n    QProcess p;\n    p.setProgram(QStringLiteral(\"xdotool\"));\n"
                                                "    p.setArguments({QStringLiteral(\"exec\"), QStringLiteral(\"sleep\"), QStringLiteral(\"1\")});\n    p.start();\n}\n"),
    ("allowed tools that run programs", ".cpp", "int xdo(const std::vector<QString> &words, int unused)\n{\n    return QProcess::execute(QStringLiteral(\"xdotool\"), words);\n}\n"
                                                "void g() {\n    xdo({\"sleep\", \"1\"}, 0);\n}\n"),
    ("git settings by another spelling", ".cpp", "void f() {\n    qputenv(\"GIT_\" \"EDITOR\", \"sleep 1\");\n}\n"),
    ("a timer's state as the clock", ".cpp", "void f() {\n    QTimer t;\n    t.start(500);\n    while (t.remainingTime() > kNone)\n        QCoreApplication::processEvents();\n}\n"),
    ("a count of turns by any receiver", ".cpp", "void f() {\n    for (int turn : std::views::iota(0, 50))\n        qApp->processEvents();\n}\n"),
    ("a count of turns by any receiver", ".cpp", "void f() {\n    int n = 50;\n    do {\n        QCoreApplication::processEvents();\n    } while (--n);\n}\n"),
    ("a CMake script written then run", ".cmake", "file(WRITE ${dir}/nap.cmake \"execute_process(COMMAND ${CMAKE_COMMAND} -E sleep 1)\")\n"),
    ("a CMake script written then run", ".cmake", "string(CONCAT body \"execute_process(COMM\" \"AND sl\" \"eep 1)\")\nfile(WRITE nap.cmake \"${body}\")\n"
                                                  "execute_process(COMMAND ${CMAKE_COMMAND} -P nap.cmake)\n"),
    ("a CMake script written then run", ".cmake", "execute_process(COMMAND ${CMAKE_COMMAND} -P ${dir}/nap.cmake)\n"),
    ("a CMake script written then run", ".cpp", "void f() {\n    QProcess::execute(\"cmake\", {\"-P\", dir + \"/nap.cmake\"});\n}\n"),
]
SPELLING_CLASS_LOOKALIKES = [
    (".sh", "git config --global user.name Tandrel\n"),
    (".sh", "tar -cf out.tar --checkpoint=1 f\n"),
    (".sh", "sed -n 's/a/b/p;$!N' f\n"),
    (".sh", "lsof -n -P -cchromium\n"),
    (".cpp", "void f() {\n    QProcess::execute(\"xdotool\", {\"type\", \"--delay\", \"40\", \"abc\"});\n}\n"),
    (".cpp", "void f() {\n    QTimer t;\n    t.start(500);\n    QVERIFY(waitUntil([&] { return done || !t.isActive(); }));\n}\n"),
    (".cpp", "void f() {\n    for (int i = 0; i < 50; ++i)\n        work(i);\n}\n"),
    (".sh", "chromium --headless=new --no-sandbox --dump-dom about:blank\n"),
    (".py", "import subprocess\nsubprocess.run(['npm', 'view', 'skills-ref'])\n"),
    (".cpp", "void f() {\n    qputenv(\"GIT_TERMINAL_PROMPT\", \"0\");\n}\n"),
]
# The classes read over the tree: a helper's own reason does not excuse its
# callers, and a helper of an allowed name away from its home shadows it.
SPELLING_CLASS_TREES = [
    ("a reason on a helper covers its callers",
     {"tests/Pause.cpp": "void settle()\n{\n    QTest::qWait(300); // clock: the settling is the behaviour\n}\n"
                         "void g()\n{\n    settle();\n}\n"}, "tests/Pause.cpp:7"),
    ("a reason on a helper covers its callers, through another",
     {"tests/Support/Settle.h": "inline void settle()\n{\n    QTest::qWait(300); // clock: the settling is the behaviour\n}\n",
      "tests/Outer.cpp": "void again()\n{\n    settle(); // clock: settles once more\n}\nvoid g()\n{\n    again();\n}\n"},
     "tests/Outer.cpp:7"),
    ("a reason on a member helper covers its callers",
     {"tests/Member.cpp": "struct Fixture {\n    void settle()\n    {\n        QTest::qWait(300); // clock: the settling is the behaviour\n    }\n};\n"
                          "void g(Fixture &f)\n{\n    f.settle();\n}\n"}, "tests/Member.cpp:9"),
    ("a reason on a helper covers its callers, by its address",
     {"tests/Address.cpp": "void settle()\n{\n    QTest::qWait(300); // clock: the settling is the behaviour\n}\n"
                           "void g()\n{\n    QTimer::singleShot(0, &settle);\n}\n"}, "tests/Address.cpp:7"),
    ("a helper shadowing an allowed one, by an alias",
     {"tests/Alias.cpp": "void nap(int ms) { (void)ms; }\nconst auto stillTrueAfter = &nap;\n"}, "tests/Alias.cpp:2"),
    ("a helper shadowing an allowed one",
     {"tests/Shadow.cpp": "bool waitUntil(const std::function<bool()> &, int ms)\n{\n"
                          "    QTest::qWait(ms); // clock: the length asked\n    return true;\n}\n"}, "tests/Shadow.cpp:1"),
]


def tree_problems(files):
    """check_tree's findings in a scratch tree of files (path: text), beside empty tests/, bench/ and app/."""
    import tempfile

    with tempfile.TemporaryDirectory() as folder:
        root = pathlib.Path(folder)
        for name, text in files.items():
            (root / name).parent.mkdir(parents=True, exist_ok=True)
            (root / name).write_text(text)
        for empty in ("tests", "bench", "app"):
            (root / empty).mkdir(exist_ok=True)
        return check_tree(root)


def spelling_class_failures(rules_off=()):
    failures = []
    for family, suffix, source in SPELLING_CLASS_WAITS:
        if not findings_in(source, suffix) and not shell_lines_in(source, suffix):
            failures.append(f"{family}: {suffix} {source!r}: not found")
    for suffix, source in SPELLING_CLASS_LOOKALIKES:
        if findings_in(source, suffix):
            failures.append(f"look-alike {suffix} {source!r}: found {findings_in(source, suffix)}")
    for family, files, expected in SPELLING_CLASS_TREES:
        problems = tree_problems(files)
        if not any(p.startswith(expected + ":") for p in problems):
            failures.append(f"{family}: {expected} not found in {problems}")
    return failures


# Three classes the check once missed, each row seen found with its rule on
# and not with it off (so the rule, nothing else, finds it): a pausing helper
# of bench/ called from a test, a settings file written for a tool, an
# environment name made at run time.
HELD_NAME_TREES = [
    ("pausing helpers in bench", "a reasoned pause in a bench helper, called by a test",
     {"bench/support/Settle.h": "inline void settle()\n{\n    QTest::qWait(300); // clock: the bench's own settling\n}\n",
      "tests/UsesBench.cpp": "#include \"bench/support/Settle.h\"\nvoid g()\n{\n    settle();\n}\n"},
     "tests/UsesBench.cpp:4"),
    ("pausing helpers in bench", "a bench timing loop, called by a test",
     {"bench/support/Busy.h": "inline void busyFor(int ms)\n{\n    QElapsedTimer t;\n    t.start();\n"
                              "    while (t.elapsed() < ms) {\n    }\n}\n",
      "tests/Busy.cpp": "#include \"bench/support/Busy.h\"\nvoid g()\n{\n    busyFor(300);\n}\n"},
     "tests/Busy.cpp:4"),
    ("Qt test macros in GoogleTest", "a Qt test macro in a GoogleTest test",
     {"tests/Macro.cpp": "TEST(A, B)\n{\n    QTRY_VERIFY_WITH_TIMEOUT(done, 5000);\n}\n"}, "tests/Macro.cpp:3"),
    ("Qt test macros in GoogleTest", "a Qt comparison in a GoogleTest test, a reason beside it",
     {"tests/Compare.cpp": "TEST(A, B)\n{\n    QCOMPARE(a, b); // clock: no reason excuses it\n}\n"},
     "tests/Compare.cpp:3"),
    ("pausing helpers in bench", "a Python bench helper that sleeps with a reason, called in the bench",
     {"bench/drive.py": "import time\n\n\ndef settle():\n    time.sleep(1)  # clock: the settling measured\n\n\n"
                        "def run():\n    settle()\n"},
     "bench/drive.py:9"),
]
# A shell function whose body pauses with a reason: each call needs its own.
HELD_NAME_TREES += [
    ("pausing shell functions", "a bench shell function that sleeps with a reason, called bare",
     {"bench/settle.bench.sh": "settle() {\n  # clock: the recorder's flush interval, measured\n  sleep 2\n}\n"
                               "settle\n"}, "bench/settle.bench.sh:5"),
    ("pausing shell functions", "a one-line shell function, its reason on its line",
     {"bench/nap.bench.sh": "nap() { sleep 1; } # clock: the pace measured\nnap\n"}, "bench/nap.bench.sh:2"),
    ("pausing shell functions", "a function calling it with a reason pauses in turn",
     {"tests/fix.sh": "pause_a() {\n  sleep 1 # clock: the pace measured\n}\nstep() {\n"
                      "  pause_a # clock: the step's own pause\n}\nstep\n"}, "tests/fix.sh:7"),
    ("pausing shell functions", "called inside a substitution",
     {"bench/sub.bench.sh": "settle() {\n  sleep 2 # clock: the flush measured\n}\nx=\"$(settle)\"\n"},
     "bench/sub.bench.sh:4"),
    ("pausing shell functions", "a Python here-document's reasoned sleep, outside any loop",
     {"bench/py.bench.sh": "settle() {\n  python3 - <<'PY'\nimport time\ntime.sleep(2)  # clock: measured\nPY\n}\n"
                           "settle\n"}, "bench/py.bench.sh:7"),
]
HELD_NAME_TREE_LOOKALIKES = [
    # Shell functions that wait for a state, pausing only between looks, or called with a reason.
    {"bench/w.bench.sh": "wait_for() {\n  local tries=\"$1\"\n  shift\n  # clock: between looks\n"
                         "  for _ in $(seq \"$tries\"); do \"$@\" && return 0; sleep 0.1; done\n  return 1\n}\n"
                         "wait_for 50 test -s f\n"},
    {"bench/u.bench.sh": "file=\"$(mktemp -d)/f\"\nready() {\n  until [ -s \"$file\" ]; do\n"
                         "    sleep 0.1 # clock: between looks, bounded\n  done\n}\nready\n"},
    {"bench/r.bench.sh": "settle() {\n  sleep 2 # clock: the flush measured\n}\n"
                         "settle # clock: the flush is what is measured here\n"},
    {"bench/l.bench.sh": "look() {\n  python3 - <<'PY'\nimport time\nfor _ in range(50):\n    if ready():\n"
                         "        break\n    time.sleep(0.2)  # clock: between looks\nPY\n}\nlook\n"},
    # Named in a comment or a string, no macro is used.
    {"tests/Said.cpp": "// QVERIFY(x) would not fail the test\nconst char *s = \"QCOMPARE(a, b)\";\n"},
    # A bench timing its own work through its helper: a timing, as bench/ may.
    {"bench/Timing.cpp": "void busyFor(int ms)\n{\n    QElapsedTimer t;\n    t.start();\n    while (t.elapsed() < ms) {\n    }\n}\n"
                         "void bench()\n{\n    busyFor(5);\n}\n"},
]
HELD_NAME_ROWS = [
    ("settings files written for a tool", "a.cpp",
     'void f(const QString &h) {\n    qputenv("HOME", h.toUtf8());\n    QFile c(h + "/.gitconfig");\n'
     '    c.open(QIODevice::WriteOnly);\n    c.write("[core]\\n\\teditor = sleep 5\\n");\n}\n', 3),
    ("settings files written for a tool", "a.cpp",
     'void f(QProcessEnvironment &env, const QString &h) {\n    env.insert("CURL_HOME", h);\n'
     '    writeFile(h + "/.curlrc", "limit-rate = 1k\\n");\n}\n', 3),
    ("settings files written for a tool", "a.cpp",
     'void f(const QString &h) {\n    qputenv("HOME", h.toUtf8());\n    writeFile(h + "/.npmrc", made());\n}\n', 3),
    ("settings files written for a tool", "a.cpp",
     'void f() {\n    pkg({ { ".gitconfig", "[alias]\\n\\tx = !sleep 5\\n" } });\n}\n', 2),
    ("settings files written for a tool", "a.sh",
     'export HOME=$d\ncat > "$HOME/.wgetrc" <<EOF\nwait = 9\nEOF\n', 2),
    ("settings files written for a tool", "a.sh", 'export HOME=$d\ncp "$src" "$HOME/.npmrc"\n', 2),
    ("settings files written for a tool", "a.py",
     'import os, pathlib\nos.environ["XDG_CONFIG_HOME"] = h\npathlib.Path(h, "git", "config").write_text(t)\n'
     'pathlib.Path(h, ".config/git/config").write_text(t)\n', 4),
    ("settings files written for a tool", "a.cpp",
     'void f() {\n    const QByteArray s = "#!/usr/bin/xdotool\\nkey --delay 4000 a b c\\n";\n}\n', 2),
    ("environment names made at run time", "a.py", 'import os\nos.environ["GIT_" + x] = "vi"\n', 2),
    ("environment names made at run time", "a.py", 'import os\nenv = dict(os.environ)\nenv[name] = value\n', 3),
    ("environment names made at run time", "a.py", 'import os\nos.environ.update(extra)\n', 2),
    ("environment names made at run time", "a.py", 'import os\nos.putenv(name, "1")\n', 2),
    ("environment names made at run time", "a.cpp",
     'void f(const QByteArray &x)\n{\n    qputenv(QByteArray("GIT_") + x, "vi");\n}\n', 3),
    ("environment names made at run time", "a.cpp",
     'void f(QProcessEnvironment &env, const QString &x)\n{\n    env.insert(QStringLiteral("GIT_") + x, QStringLiteral("vi"));\n}\n', 3),
    ("environment names made at run time", "a.cpp",
     'void setEnv(const char *name, const QByteArray &value)\n{\n    qputenv(name, value);\n}\n'
     'void f()\n{\n    setEnv("GIT_EDITOR", "slowedit");\n}\n', 7),
    ("environment names made at run time", "a.cpp",
     'void setEnv(const QByteArray &name, const QByteArray &value)\n{\n    qputenv(name, value);\n}\n'
     'void f(const QByteArray &n)\n{\n    setEnv("GIT_" + n, "x");\n}\n', 7),
    ("environment names made at run time", "a.cpp",
     'void f(QProcessEnvironment &env, int n)\n{\n    env.insert(QStringLiteral("GIT_%1").arg(n), QStringLiteral("vi"));\n}\n', 3),
    ("environment names made at run time", "a.cpp",
     'QMap<QByteArray, QByteArray> saved;\nvoid back()\n{\n    for (auto it = saved.cbegin(); it != saved.cend(); ++it)\n'
     '        qputenv(it.key().constData(), it.value());\n}\n', 5),
]
# A name held in a variable (a member, a local, a range-for's element): read
# where it is given its value, through a constructor's parameter to its calls.
HELD_NAME_ROWS += [
    ("environment names handed on through a member", "a.cpp",
     'class A {\n    QByteArray m_name = "GIT_EDITOR";\n    void f() { qputenv(m_name, "slowedit"); }\n};\n', 2),
    ("environment names handed on through a member", "a.cpp",
     'class Env {\npublic:\n    Env(const char *name) : m_name(name) {}\n    void set() { qputenv(m_name, "slowedit"); }\n'
     '    const char *m_name;\n};\nvoid g() {\n    Env e("GIT_EDITOR");\n    e.set();\n}\n', 8),
    ("environment names handed on through a member", "a.cpp",
     'struct Env {\n    Env(QByteArray name) : m_name(name) {}\n    ~Env() { qputenv(m_name, "x"); }\n    QByteArray m_name;\n};\n'
     'void g() {\n    auto e = std::make_unique<Env>("BASH_ENV");\n}\n', 7),
    ("environment names handed on through a member", "a.cpp",
     'class A {\n    QByteArray m_name;\n    A(const QByteArray &x) : m_name("GIT_" + x) {}\n    void f() { qputenv(m_name, "v"); }\n};\n', 3),
    ("environment names handed on through a member", "a.cpp", 'void A::f() {\n    qputenv(m_name, "v");\n}\n', 2),
    ("environment names handed on through a member", "a.cpp",
     'void f() {\n    const char *n = "GIT_PAGER";\n    qputenv(n, "slowpager");\n}\n', 2),
    ("environment names handed on through a member", "a.cpp",
     'void f() {\n    for (const char *n : { "HOME", "GIT_EDITOR" })\n        qputenv(n, "x");\n}\n', 2),
    ("environment names handed on through a member", "a.cpp",
     'QProcessEnvironment w(std::initializer_list<std::pair<const char *, const char *>> values)\n{\n'
     '    QProcessEnvironment env;\n    for (const auto &[name, value] : values)\n'
     '        env.insert(QString::fromLatin1(name), QString::fromLatin1(value));\n    return env;\n}\n'
     'void g() {\n    w({ { "GIT_PAGER", "slowpager" } });\n}\n', 9),
]
HELD_NAME_LOOKALIKES = [
    ("a.cpp", 'class A {\n    QByteArray m_name = "HOME";\n    void f() { qputenv(m_name, "/tmp/x"); }\n};\n'),
    ("a.cpp", 'class Env {\npublic:\n    Env(const char *name) : m_name(name) {}\n    void set() { qputenv(m_name, "/tmp/h"); }\n'
              '    const char *m_name;\n};\nvoid g() {\n    Env e("HOME");\n    e.set();\n}\n'),
    ("a.cpp", 'QProcessEnvironment w(std::initializer_list<std::pair<const char *, const char *>> values)\n{\n'
              '    QProcessEnvironment env;\n    for (const auto &[name, value] : values)\n'
              '        env.insert(QString::fromLatin1(name), QString::fromLatin1(value));\n    return env;\n}\n'
              'void g() {\n    w({ { "SHELL", "/bin/sh" }, { "TERM", "dumb" } });\n}\n'),
    ("a.cpp", 'struct T {\n    std::vector<std::pair<const char *, QByteArray>> m_saved;\n'
              '    void up() { for (const char *n : { "HOME" }) m_saved.emplace_back(n, qgetenv(n)); }\n'
              '    void down() { for (const auto &[name, value] : m_saved) qputenv(name, value); }\n};\n'),
    ("a.cpp", 'void f(const QString &h) {\n    qputenv("HOME", h.toUtf8());\n    QFile c(h + "/.gitconfig");\n'
              '    c.open(QIODevice::WriteOnly);\n    c.write("[user]\\n\\tname = T\\n[url \\"" + x + "/\\"]\\n'
              '\\tinsteadOf = https://a/\\n");\n}\n'),
    ("a.cpp", 'void f() {\n    pkg({ { ".gitconfig", "[alias]\\n\\tx = !bash dl.sh\\n" } });\n}\n'),
    ("a.cpp", 'void f(const QString &h) {\n    qputenv("HOME", h.toUtf8());\n    writeFile(h + "/.npmrc", "registry=https://r.example/\\n");\n}\n'),
    ("a.py", 'import os\nos.environ["HOME"] = home\nprint(os.environ[name])\n'),
    ("a.py", 'import os\nos.environ.update({"HOME": h})\nenv = dict(os.environ, HOME=h)\n'),
    ("a.py", 'import os\nextra = dict(os.environ, HOME=h)\nos.environ.update(extra)\n'),
    ("a.py", 'import os\nos.environ["GIT_" + x] = "vi"  # clock: names from a fixed table of plain ones\n'),
    ("a.cpp", 'void setEnv(const char *name, const QByteArray &value)\n{\n    qputenv(name, value);\n}\n'
              'void f()\n{\n    setEnv("HOME", "/tmp/x");\n    setEnv("SHELL", "/bin/bash");\n}\n'),
    ("a.cpp", 'QMap<QByteArray, QByteArray> saved;\nvoid keep(const char *name)\n{\n    saved.insert(name, qgetenv(name));\n}\n'
              'void back()\n{\n    for (auto it = saved.cbegin(); it != saved.cend(); ++it)\n'
              '        qputenv(it.key().constData(), it.value());\n}\n'),
]


def held_name_generated(count=24, seed=78):
    """Each class re-spelt at random: the receiver and the name's making for
    the environment; the tool, the file's spelling, the language and a pacing
    text for settings files. (source suffix, source, line, rule)."""
    import random

    chance = random.Random(seed)
    pick = chance.choice
    cases = []
    for _ in range(count):
        receiver = pick(["os.environ", "env", "environment", "child_env", "self.env"])
        name = pick(['"GIT_" + x', 'f"GIT_{x}"', '"{}_EDITOR".format(p)', '"_".join(parts)', "name", "key.upper()",
                     '"%s_PAGER" % p'])
        statement = pick(["{r}[{n}] = v", "{r}.update({{{n}: v}})", "{r}.setdefault({n}, v)", "os.putenv({n}, v)"])
        if statement.startswith("{r}.setdefault") and receiver == "self.env":
            receiver = "env"
        cases.append(("a.py", "import os\n" + statement.format(r=receiver, n=name) + "\n", 2,
                      "environment names made at run time"))
    # Programs of no known name: a sleep in a string is found by another rule.
    paced = {"git": ["[core]\\n\\tpager = slowpager\\n", "[alias]\\n\\tw = !slowtool\\n",
                     "[core]\\n\\tsshCommand = slowssh -v\\n", "[include]\\n\\tpath = more.inc\\n"],
             "npm": ["node-options=--require ./slow.js\\n", "script-shell=/bin/slowsh\\n"],
             "curl": ["limit-rate = 1k\\n", "speed-time = 30\\n"],
             "wget": ["wait = 5\\n", "limit_rate = 1k\\n"]}
    files = {"git": [".gitconfig", ".config/git/config"], "npm": [".npmrc"], "curl": [".curlrc"],
             "wget": [".wgetrc"]}
    for _ in range(count):
        tool = pick(sorted(paced))
        text = pick(paced[tool])
        file = pick(files[tool])
        home = pick(["HOME", "XDG_CONFIG_HOME" if tool == "git" else "HOME",
                     {"git": "GIT_CONFIG_GLOBAL", "npm": "NPM_CONFIG_USERCONFIG", "curl": "CURL_HOME",
                      "wget": "WGETRC"}[tool]])
        language = pick(["cpp", "py", "sh"])
        if language == "cpp":
            setter = pick(['qputenv("{h}", d.toUtf8());', 'env.insert("{h}", d);', 'setenv("{h}", d, 1);'])
            writer = pick(['writeFile(d + "/{f}", "{t}");', 'QFile c(d + "/{f}");\n    c.open(QIODevice::WriteOnly);\n'
                           '    c.write("{t}");'])
            source = ("void f(const QString &d) {\n    " + setter.format(h=home) + "\n    "
                      + writer.format(f=file, t=text) + "\n}\n")
            cases.append(("a.cpp", source, 3, "settings files written for a tool"))
        elif language == "py":
            setter = pick(['os.environ["{h}"] = d', 'env = dict(os.environ, {h}=d)'])
            source = ("import os, pathlib\n" + setter.format(h=home) + "\n"
                      + 'pathlib.Path(d, "{f}").write_text("{t}")\n'.format(f=file, t=text))
            cases.append(("a.py", source, 3, "settings files written for a tool"))
        else:
            plain = text.replace("\\n", "\n").replace("\\t", "\t")
            source = ("export {h}=$d\n".format(h=home) + 'cat > "$d/{f}" <<EOF\n{t}EOF\n'.format(f=file, t=plain))
            cases.append(("a.sh", source, 2, "settings files written for a tool"))
    return cases


def held_name_failures():
    import tempfile

    failures = []
    saved = set(RULES_OFF)

    def found_at(suffix, source, line):
        return any(n == line for n, _ in findings_in(source, suffix))

    try:
        for rule, suffix, source, line in HELD_NAME_ROWS + [(r, s, t, n) for s, t, n, r in held_name_generated()]:
            RULES_OFF.clear()
            if not found_at(suffix, source, line):
                failures.append(f"{rule}: {suffix} {source!r}: line {line} not found")
            RULES_OFF.add(rule)
            if found_at(suffix, source, line):
                failures.append(f"{rule}: {suffix} {source!r}: line {line} found with the rule off")
        RULES_OFF.clear()
        for suffix, source in HELD_NAME_LOOKALIKES:
            if findings_in(source, suffix):
                failures.append(f"look-alike {suffix} {source!r}: found {findings_in(source, suffix)}")
        for rule, family, files, expected in HELD_NAME_TREES:
            for off in (False, True):
                RULES_OFF.clear()
                if off:
                    RULES_OFF.add(rule)
                problems = tree_problems(files)
                if any(p.startswith(expected + ":") for p in problems) == off:
                    failures.append(f"{family}: {expected} {'found with the rule off' if off else 'not found'} "
                                    f"in {problems}")
        RULES_OFF.clear()
        for files in HELD_NAME_TREE_LOOKALIKES:
            problems = tree_problems(files)
            if problems:
                failures.append(f"look-alike tree {sorted(files)}: found {problems}")
    finally:
        RULES_OFF.clear()
        RULES_OFF.update(saved)
    return failures


# ------------------------------------------------ loops that only count, helpers run by the shell, names at the call

# A shell helper pausing in a loop that looks at nothing outside it (a
# counter, `:` or `true` with a constant way out), or called where bash runs
# code (trap, eval, a shell's -c, xargs, find -exec, a here-document); a C++
# environment name read at its own literal, through its later changes and an
# aggregate's override, whatever its environment's receiver is called. Each
# row is seen with its rule on and unseen with it off.
HELPER_CALL_PAUSE = "pause() {\n  sleep 2 # clock: the debounce itself is the behaviour here\n}\n"
HELPER_CALL_LOOPED = "pause() {\n  i=0\n  {head}\n    sleep 1 # clock: between two looks\n  {step}\n  done\n}}\npause\n"
HELPER_CALL_SHELL = [
    ("loops that only count", "a counted while", ("while [ $i -lt 2 ]; do", "  i=$((i+1))")),
    ("loops that only count", "a counted until", ("until [ $i -ge 2 ]; do", "  i=$((i+1))")),
    ("loops that only count", "an arithmetic condition", ("while (( i < 2 )); do", "  (( i++ ))")),
    ("loops that only count", "`:` with `true && break`", ("while :; do", "  true && break")),
    ("loops that only count", "`true` with a constant test's break", ("while true; do", "  [ 1 = 1 ] && break")),
    ("loops that only count", "a for with echo's `|| return`", ("for k in a; do", "  echo k >/dev/null || return")),
    ("loops that only count", "an if on the counter", ("for i in 1 2 3; do", "  if [ \"$i\" = 3 ]; then break; fi")),
    ("loops that only count", "a variable set from a constant", ("while [ \"$s\" != x ]; do", "  s=$(echo x)")),
    ("loops that only count", "`command true`, `eval true`", ("while :; do", "  command true && eval true && break")),
    ("loops that only count", "a test on a path that cannot change", ("while :; do", "  [ -e / ] && [ -d /usr/bin ] && break")),
    ("loops that only count", "the shell itself alive", ("while kill -0 $$; do", "  [ -r /dev/null ] && break")),
    ("loops that only count", "a function of the script that only counts",
     ("while ! { i=$((i+1)); [ $i -ge 2 ]; }; do", "  :")),
    ("helpers called where the shell runs code", "trap NAME", "trap pause EXIT\n"),
    ("helpers called where the shell runs code", "trap's quoted action", "trap 'pause; rm -f f' EXIT\n"),
    ("helpers called where the shell runs code", "an unquoted here-document", "cat <<EOF\n$(pause)\nEOF\n"),
    ("helpers called where the shell runs code", "a here-document's backticks", "cat <<EOF\nx `pause`\nEOF\n"),
    ("helpers called where the shell runs code", "eval's quoted words", "eval 'pause; true'\n"),
    ("helpers called where the shell runs code", "a shell's -c given the definition",
     "bash -c \"$(declare -f pause); pause\"\n"),
    ("helpers called where the shell runs code", "find -exec, exported",
     "export -f pause\nfind . -maxdepth 0 -exec bash -c pause \\;\n"),
    ("helpers called where the shell runs code", "xargs, exported",
     "export -f pause\necho x | xargs -n1 bash -c 'pause \"$@\"' _\n"),
    ("helpers called where the shell runs code", "trap --", "trap -- pause EXIT\n"),
    ("helpers called where the shell runs code", "a definition printed into a shell",
     "{ declare -f pause; echo pause; } | bash\n"),
    ("helpers called where the shell runs code", "a here-document fed to bash",
     "bash <<EOF\n$(declare -f pause)\n pause\nEOF\n"),
]
HELPER_CALL_SHELL_LOOKALIKES = [
    # Loops in the plain form: the way out one look at a file, a process, a
    # window, a server, first; then the pause.
    "file=\"$(mktemp -d)/f\"\npause() {\n  until [ -s \"$file\" ]; do\n    sleep 0.1 # clock: between looks\n  done\n}\n"
    "pause\n",
    "xterm &\nchild=$!\npause() {\n  while kill -0 \"$child\" 2>/dev/null; do\n"
    "    sleep 0.1 # clock: between looks\n  done\n}\npause\n",
    "state=\"${STATE_FILE:?}\"\npause() {\n  until grep -qs ready \"$state\"; do\n    sleep 0.1 # clock: between looks\n"
    "  done\n}\npause\n",
    "log=\"$(mktemp -d)/log\"\npause() {\n  for i in $(seq 50); do\n    if grep -q x \"$log\"; then break; fi\n"
    "    sleep 0.1 # clock: between looks\n  done\n}\npause\n",
    "xterm &\nchild=$!\npause() {\n  while :; do\n    xdotool search --pid \"$child\" >/dev/null && break\n"
    "    sleep 0.1 # clock: between looks\n  done\n}\npause\n",
    "pause() {\n  until pactl info >/dev/null 2>&1; do\n    sleep 0.1 # clock: between looks at the server\n  done\n}\n"
    "pause\n",
    "file=\"$(mktemp -d)/f\"\nready() {\n  [ -s \"$file\" ]\n}\npause() {\n  until ready; do\n"
    "    sleep 0.1 # clock: between looks\n  done\n}\npause\n",
    "dir=\"$(mktemp -d)\"\npid=\"$(cat \"$dir/pid\")\"\npause() {\n  while :; do\n"
    "    ! kill -0 \"$pid\" 2>/dev/null || break\n    sleep 0.1 # clock: between looks\n  done\n}\npause\n",
    # A quoted here-document runs nothing; a call with its own reason.
    HELPER_CALL_PAUSE + "cat <<'EOF'\n$(pause)\nEOF\n",
    HELPER_CALL_PAUSE + "trap pause EXIT # clock: the debounce on exit is what is measured\n",
]
HELPER_CALL_CPP = [
    ("an earlier literal", 'static const char *kGreeting = "hello";\nvoid f(const char *v)\n{\n'
     '    const char *n = "GIT_EDITOR";\n    qputenv(n, v);\n}\n', 4),
    ("`+=` a literal", 'void f(const char *v)\n{\n    QByteArray n = "GIT";\n    n += "_EDITOR";\n    qputenv(n, v);\n}\n', 5),
    ("append of a literal", 'void f(const char *v)\n{\n    QByteArray n = "GIT";\n    n.append("_PAGER");\n    qputenv(n, v);\n}\n', 5),
    ("prepend", 'void f(const char *v)\n{\n    QByteArray n = "EDITOR";\n    n.prepend("GIT_");\n'
     '    setenv(n.data(), v, 1);\n}\n', 5),
    ("assign", 'void f(const char *v)\n{\n    std::string n = "HOME";\n    n.assign("GIT_EDITOR");\n'
     '    setenv(n.data(), v, 1);\n}\n', 5),
    ("append of a value", 'void f(const char *v, const char *x)\n{\n    QByteArray n = "HOME";\n    n.append(x);\n'
     '    qputenv(n, v);\n}\n', 4),
    ("replace", 'void f(const char *v)\n{\n    QByteArray n = "HOME";\n    n.replace("HOME", "BASH_ENV");\n    qputenv(n, v);\n}\n', 4),
    ("swap", 'void f(const char *v)\n{\n    QByteArray n = "HOME";\n    QByteArray m = "GIT_EDITOR";\n    n.swap(m);\n'
     '    qputenv(n, v);\n}\n', 5),
    ("swapped into", 'void f(const char *v)\n{\n    QByteArray n = "HOME";\n    QByteArray m = "GIT_EDITOR";\n'
     '    m.swap(n);\n    qputenv(n, v);\n}\n', 5),
    ("a write through its address", 'void f(const char *v)\n{\n    const char *n = "HOME";\n    *(&n) = "GIT_EDITOR";\n'
     '    qputenv(n, v);\n}\n', 4),
    ("a pointer to it", 'void f(const char *v)\n{\n    const char *n = "HOME";\n    const char **p = &n;\n'
     '    *p = "GIT_EDITOR";\n    qputenv(n, v);\n}\n', 4),
    ("strcpy into it", 'void f(const char *v)\n{\n    char n[32] = "HOME";\n    strcpy(n, "GIT_EDITOR");\n'
     '    setenv(n, v, 1);\n}\n', 4),
    ("an aggregate over a default member", 'struct S { const char *name = "HOME"; };\nvoid f(const char *v)\n{\n'
     '    S s{"GIT_EDITOR"};\n    qputenv(s.name, v);\n}\n', 4),
    ("an aggregate's second field", 'struct S {\n    int n = 0;\n    const char *name = "HOME";\n};\n'
     'void f(const char *v)\n{\n    S s = {1, "GIT_PAGER"};\n    qputenv(s.name, v);\n}\n', 7),
    ("an aggregate given what the check cannot read", 'struct S { const char *name = "HOME"; };\nvoid f(const char *v)\n{\n'
     '    S s{pick()};\n    qputenv(s.name, v);\n}\n', 4),
    ("a member given through its receiver", 'struct S { const char *name = "HOME"; };\nvoid f(const char *v)\n{\n'
     '    S s;\n    s.name = "GIT_EDITOR";\n    qputenv(s.name, v);\n}\n', 5),
    ("its holder's address taken", 'struct S { const char *name = "HOME"; };\nvoid f(const char *v)\n{\n'
     '    S s;\n    S *p = &s;\n    p->name = "GIT_EDITOR";\n    qputenv(s.name, v);\n}\n', 5),
    ("a reference to it", 'void f(const char *v)\n{\n    QByteArray n = "HOME";\n    QByteArray &r = n;\n'
     '    r = "GIT_EDITOR";\n    qputenv(n, v);\n}\n', 4),
    ("a function taking it by reference", 'void g(QByteArray &x) { x = "GIT_EDITOR"; }\nvoid f(const char *v)\n{\n'
     '    QByteArray n = "HOME";\n    g(n);\n    qputenv(n, v);\n}\n', 5),
    ("a tie", 'void f(const char *v)\n{\n    QByteArray n = "HOME";\n    std::tie(n, x) = pair();\n    qputenv(n, v);\n}\n', 4),
    ("an environment by its type", 'void f(QProcess &p, const QString &v)\n{\n    QProcessEnvironment vars;\n'
     '    const QString n = QStringLiteral("GIT_EDITOR");\n    vars.insert(n, v);\n    p.setProcessEnvironment(vars);\n}\n', 4),
    ("an environment handed to a process", 'void f(QProcess &p, const QString &v)\n{\n    auto e = made();\n'
     '    const QString n = QStringLiteral("GIT_PAGER");\n    e.insert(n, v);\n    p.setProcessEnvironment(e);\n}\n', 4),
    ("an environment taken from the system", 'void f(const QString &v)\n{\n'
     '    auto e = QProcessEnvironment::systemEnvironment();\n    const QString n = QStringLiteral("BASH_ENV");\n'
     '    e.insert(n, v);\n}\n', 4),
]
HELPER_CALL_CPP_LOOKALIKES = [
    'void f(const char *v)\n{\n    QByteArray n = "XDG_";\n    n += "CONFIG_HOME";\n    qputenv(n, v);\n}\n',
    'static const char *kEditor = "GIT_EDITOR";\nvoid f(const char *v)\n{\n    const char *n = "HOME";\n    qputenv(n, v);\n}\n',
    'struct S {\n    const char *label = "GIT_EDITOR";\n    const char *name = "HOME";\n};\nvoid f(const char *v)\n{\n'
    '    S s{"GIT_EDITOR", "LANG"};\n    qputenv(s.name, v);\n}\n',
    'void f(QProcess &p, const QString &v)\n{\n    QProcessEnvironment vars;\n    const QString n = QStringLiteral("LANG");\n'
    '    vars.insert(n, v);\n    p.setProcessEnvironment(vars);\n}\n',
]


def helper_call_shell_rows():
    """(rule, family, text, line of the call that must be flagged)."""
    rows = []
    for rule, family, shape in HELPER_CALL_SHELL:
        if isinstance(shape, tuple):
            text = HELPER_CALL_LOOPED.replace("{head}", shape[0]).replace("{step}", shape[1]).replace("}}", "}")
            rows.append(((rule,), family, text, text.count("\n")))
        else:
            text = HELPER_CALL_PAUSE + shape
            line = next(n for n, l in enumerate(text.split("\n"), start=1) if "pause" in l and n > 3
                        and not l.startswith(("export", "$(declare")))
            rows.append(((rule,), family, text, line))
    return rows


def helper_call_generated(count=16, seed=78):
    """A helper's pause in one of the loops that only count, or plain, called
    in one of the places bash runs code: (rules it needs, text, call's line)."""
    import random

    chance = random.Random(seed)
    loops = [("while [ $i -lt 2 ]; do", "    i=$((i+1))"), ("until [ $i -ge 2 ]; do", "    i=$((i+1))"),
             ("for i in 1 2; do", "    [ -n x ] && break"), ("while :; do", "    true && break"),
             ("while true; do", "    [ -n x ] && break"), ("for k in a; do", "    echo k >/dev/null || return"),
             ("while [ \"$i\" != 2 ]; do", "    i=$((i+1))"), ("while (( i < 2 )); do", "    let i=i+1")]
    calls = [("{n}", False), ("trap {n} EXIT", True), ("cat <<EOF\n$({n})\nEOF", True), ("if {n}; then :; fi", False),
             ("x=$({n})", False), ("eval '{n} || true'", True), ("bash -c \"$(declare -f {n}); {n}\"", True)]
    cases = []
    while len(cases) < count:
        name = chance.choice(["pause", "settle", "hold_on", "linger"]) + str(len(cases))
        call, runs_code = chance.choice(calls)
        looped = chance.random() < 0.7
        if looped:
            head, step = chance.choice(loops)
            body = f"{name}() {{\n  i=0\n  {head}\n    sleep 0.2 # clock: between two looks\n{step}\n  done\n}}\n"
        else:
            body = f"{name}() {{\n  sleep 0.2 # clock: the pause is the behaviour here\n}}\n"
        rules = (("loops that only count",) if looped else ()) + (
            ("helpers called where the shell runs code",) if runs_code else ())
        if not rules:
            continue
        text = "#!/bin/bash\n" + body + call.format(n=name) + "\n"
        line = body.count("\n") + 2 + (1 if call.startswith("cat") else 0)
        cases.append((rules, text, line))
    return cases


def helper_call_cpp_generated(count=12, seed=78):
    """A running name reaching a setter past what the old reading saw: an
    earlier plain literal, a change, an aggregate's override, a receiver
    named anyhow. (text, )"""
    import random

    chance = random.Random(seed)
    cases = []
    for k in range(count):
        name = chance.choice(["GIT_EDITOR", "GIT_PAGER", "BASH_ENV", "LD_PRELOAD", "GIT_SSH_COMMAND"])
        decoy = chance.choice(["hello", "LANG", "HOME", "%1"])
        head, cut = name[:3], name[3:]
        making = chance.choice([
            f'    const char *n = "{name}";\n',
            f'    QByteArray n = "{head}";\n    n += "{cut}";\n',
            f'    QByteArray n = "{decoy}";\n    n.assign("{name}");\n',
            f'    QByteArray n = "{cut}";\n    n.prepend("{head}");\n',
            f'    S s{{"{name}"}};\n    const char *n = s.name;\n',
        ])
        setter = chance.choice(["    qputenv(n, v);\n", "    setenv(n, v, 1);\n",
                                f"    QProcessEnvironment {chance.choice(['vars', 'pe', 'child', 'p'])}{k};\n"
                                f"    {{r}}{k}.insert(QString::fromLatin1(n), QString::fromLatin1(v));\n"])
        setter = setter.replace("{r}", re.search(r"QProcessEnvironment (\w+?)\d+;", setter).group(1)
                                if "QProcessEnvironment" in setter else "")
        text = (f'static const char *kDecoy = "{decoy}";\nstruct S {{ const char *name = "{decoy}"; }};\n'
                f"void f{k}(const char *v)\n{{\n" + making + setter + "}\n")
        if "s.name" in making:
            text = text.replace("const char *n = s.name;\n" + setter, setter.replace("(n", "(s.name")
                                .replace("fromLatin1(n)", "fromLatin1(s.name)"))
        cases.append(text)
    return cases


def helper_call_failures():
    import tempfile

    failures = []
    saved = set(RULES_OFF)

    def flagged(text, line):
        """The helper found pausing and its call at the line seen (another
        rule may flag the same line for its own reason), and the tree's run
        flagging the line."""
        problems = tree_problems({"tests/a.sh": text})
        pausing = {n for n, _ in pausing_helpers([("tests/a.sh", text, "shell")],
                                                 {"tests/a.sh": findings_in(text, "a.sh")})}
        called = any(n == line and not reasoned for n, _, reasoned in helper_calls(text, "shell", pausing))
        return called and any(p.startswith(f"tests/a.sh:{line}:") for p in problems), problems

    shell_trees_ahead([text for _, _, text, _ in helper_call_shell_rows()] + [text for _, text, _ in helper_call_generated()]
                      + HELPER_CALL_SHELL_LOOKALIKES)
    try:
        for rules, family, text, line in helper_call_shell_rows() + [(r, "generated", t, n) for r, t, n in helper_call_generated()]:
            RULES_OFF.clear()
            seen, problems = flagged(text, line)
            if not seen:
                failures.append(f"{family}: {text!r}: line {line} not found in {problems}")
            for rule in rules:
                RULES_OFF.clear()
                RULES_OFF.add(rule)
                if flagged(text, line)[0]:
                    failures.append(f"{family}: {text!r}: line {line} found with {rule} off")
        RULES_OFF.clear()
        for text in HELPER_CALL_SHELL_LOOKALIKES:
            seen, problems = flagged(text, 0)
            if problems:
                failures.append(f"look-alike {text!r}: found {problems}")
        rule = "environment names read at the call"
        for family, source, line in HELPER_CALL_CPP:
            RULES_OFF.clear()
            if not any(n == line for n, _ in findings_in(source, "a.cpp")):
                failures.append(f"{family}: {source!r}: line {line} not found in {findings_in(source, 'a.cpp')}")
            RULES_OFF.add(rule)
            if any(n == line for n, _ in findings_in(source, "a.cpp")):
                failures.append(f"{family}: {source!r}: line {line} found with {rule} off")
        for source in helper_call_cpp_generated():
            RULES_OFF.clear()
            if not findings_in(source, "a.cpp"):
                failures.append(f"generated {source!r}: not found")
            RULES_OFF.add(rule)
            if findings_in(source, "a.cpp"):
                failures.append(f"generated {source!r}: found with {rule} off")
        RULES_OFF.clear()
        for source in HELPER_CALL_CPP_LOOKALIKES:
            if findings_in(source, "a.cpp"):
                failures.append(f"look-alike {source!r}: found {findings_in(source, 'a.cpp')}")
    finally:
        RULES_OFF.clear()
        RULES_OFF.update(saved)
    return failures


# Each class re-spelt at random (fixed seed): the tool, the option's spelling
# (whole, a prefix, with `=` or apart, bundled), the language that runs it.
def tool_class_cases(count=40, seed=78):
    import random

    chance = random.Random(seed)
    pick = chance.choice

    def prefix(name):
        # Any prefix GNU getopt takes: at least two letters, and never the whole plain option it might be.
        return name[:chance.randint(min(len(name), max(2, len(name) // 2 + 1)), len(name))]

    def spelt(option, value):
        return pick([[f"--{option}={value}"], [f"--{option}", value]])

    makers = [
        lambda: ["tar", "-cf", "x.tar"] + spelt(prefix(pick(["checkpoint-action", "use-compress-program",
                                                              "to-command", "info-script", "new-volume-script"])),
                                                 pick(["sleep=1", "./nap", "sh -c 'sleep 1'"])) + ["f"],
        lambda: ["tar", pick(["-cIf", "cIf", "-xIf"]), "./nap", "x.tar"],
        lambda: ["sort"] + spelt(prefix("compress-program"), "./nap") + ["big.txt"],
        lambda: ["install", "-s"] + spelt(prefix("strip-program"), "./nap") + ["a", "b"],
        lambda: ["sed", pick(["-n", "-s", "-E"]), pick(["", "1", "$", "/x/", "1,$", "2~3", "/a/,/b/"]) + pick(["", "!"])
                 + pick(["e sleep 1", "w /tmp/fifo", "s/a/b/e", "s/a/b/w /tmp/fifo"]), "f"],
        lambda: ["sed"] + spelt(prefix("expression"), pick(["1e sleep 1", "$w /tmp/fifo"])) + ["f"],
        lambda: ["sed", pick(["-f", "--file=nap.sed", "-nf"]), "nap.sed", "f"],
        lambda: ["lsof", pick(["-r", "-nr", "-nPr", "+r", "-r1", "-Pnr2"]), "1"],
        lambda: ["cmake", "-E", pick(["chdir", "env", "time"])] + (["/tmp"] if chance.random() < 0.5 else []) + ["sleep", "1"],
        lambda: [pick(["g++", "c++", "clang++"]), pick(["-wrapper", "-specs=nap.specs", "-B./bin", "@words"]), "sleep,1", "-c", "x.cpp"],
        lambda: ["npm", pick(["run", "run-script", "test", "start", "exec", "x", "install", "ci"]), "nap"],
        lambda: ["xdotool"] + pick([["exec", "sleep", "1"], ["key", "x", "sleep", "1"], ["behave", "1", "focus", "exec", "true"],
                                     ["key", "--repeat", str(chance.randint(30, 99)), "--delay", str(chance.randint(70, 99)), "x"],
                                     ["type", "--delay=" + str(chance.randint(300, 900)), "abcdef"], ["nap.xdo"]]),
        lambda: ["ffmpeg", "-f", "lavfi", "-i", "anullsrc"] + pick([["-re"], ["-readrate", "1"], ["-filter_script", "g.txt"],
                                                                    ["-filter_complex_script", "g.txt"], ["-/af", "g.txt"]]) + ["-f", "null", "-"],
        lambda: [pick(["chromium", "chromium-browser"]), "--headless"] + pick([
            ["--virtual-time-budget=" + str(chance.randint(100, 9000))], ["--timeout=" + str(chance.randint(100, 9000))],
            ["--renderer-cmd-prefix=sleep 1"], ["--wait-for-debugger"]]) + ["about:blank"],
        lambda: ["git"] + pick([["config", pick(["--global", "--local", "--system", "--worktree"]), pick(["core.editor", "core.pager", "alias.nap", "core.sshCommand"]), "sleep 1"],
                                ["config", "--file", ".gitconfig", "core.editor", "sleep 1"],
                                ["--config-env=" + pick(["core.editor", "core.pager"]) + "=NAP", "commit"],
                                ["--config-env", pick(["core.editor", "core.pager"]) + "=NAP", "commit"]]),
        lambda: [pick(["awk", "mawk", "gawk"]), pick(["BEGIN { t = srand(); while (srand() == t) ; }",
                                                       "BEGIN { t = systime(); while (systime() < t + 1) ; }",
                                                       "@load \"time\"; BEGIN { sleep(1) }"])],
    ]
    cases = []
    for _ in range(count):
        words = [w for w in pick(makers)() if w != ""]
        language = pick([".sh", ".py", ".cpp"])
        if language == ".sh":
            source = " ".join(shlex.quote(w) for w in words) + "\n"
        elif language == ".py":
            source = "import subprocess\nsubprocess.run([" + ", ".join(repr(w) for w in words) + "])\n"
        else:
            arguments = ", ".join('"' + w.replace("\\", "\\\\").replace('"', '\\"') + '"' for w in words[1:])
            source = f"void f() {{\n    QProcess::execute(\"{words[0]}\", {{{arguments}}});\n}}\n"
        cases.append((language, source))
    # The same settings by the environment, in each language.
    for _ in range(count // 4):
        name = pick(["GIT_EDITOR", "GIT_SEQUENCE_EDITOR", "GIT_SSH_COMMAND", "GIT_PAGER", "GIT_CONFIG_COUNT",
                     "GIT_CONFIG_KEY_0", "TAR_OPTIONS", "NODE_OPTIONS", "BASH_ENV", "XZ_OPT", "npm_config_script_shell"])
        cases.append(pick([(".sh", f"{name}='sleep 1' git commit\n"), (".sh", f"export {name}='sleep 1'\n"),
                           (".py", f"import os\nos.environ['{name}'] = 'sleep 1'\n"),
                           (".cpp", f"void f() {{\n    qputenv(\"{name}\", \"sleep 1\");\n}}\n"),
                           (".cmake", f"set(ENV{{{name}}} \"sleep 1\")\n")]))
    return cases


def tool_class_failures():
    return [f"{suffix} {source!r}: not found" for suffix, source in tool_class_cases()
            if not findings_in(source, suffix)]


# The other classes re-spelt at random (fixed seed): a timer's state, a count
# of turns, Python's scheduler, a CMake script written then run (one file
# each), and over a tree a helper's reason and an allowed helper's name.
def class_variant_cases(count=6, seed=78):
    import random

    chance = random.Random(seed)
    pick = chance.choice

    def name():
        return pick(["t", "tick", "later", "nap", "beat", "m_timer", "pace"]) + str(chance.randint(0, 99))

    def receiver():
        return pick(["qApp->", "QCoreApplication::", "QCoreApplication::instance()->", "QApplication::",
                     "QGuiApplication::", "QAbstractEventDispatcher::instance()->"])

    def timer_case():
        t = name()
        declared = pick([f"QTimer {t};\n", f"QTimer *{t} = new QTimer;\n", f"auto *{t} = new QTimer(qApp);\n",
                         f"std::unique_ptr<QTimer> {t} = std::make_unique<QTimer>();\n", f"QChronoTimer {t};\n"])
        dot = "->" if "*" in declared or "unique_ptr" in declared else "."
        state = pick([f"{t}{dot}isActive()", f"{t}{dot}remainingTime() > 0", f"{t}{dot}remainingTime() > kNone"])
        return pick([
            f"void f() {{\n    {declared}    {t}{dot}start({chance.randint(100, 900)});\n    while ({state})\n        {receiver()}processEvents();\n}}\n",
            f"void f() {{\n    {declared}    {t}{dot}start({chance.randint(100, 900)});\n    (void)waitUntil([&] {{ return !({state}); }}, 5000);\n}}\n",
            f"void f() {{\n    {declared}    {t}{dot}start({chance.randint(100, 900)});\n    do {{\n        QTest::qWait(5);\n    }} while ({state});\n}}\n",
        ])

    def turns_case():
        n = name()
        turn = receiver() + pick(["processEvents()", "processEvents(QEventLoop::AllEvents)", "sendPostedEvents()"])
        return pick([
            f"void f() {{\n    for (int {n} = 0; {n} < {chance.randint(10, 200)}; ++{n})\n        {turn};\n}}\n",
            f"void f() {{\n    int {n} = {chance.randint(10, 200)};\n    while ({n}--)\n        {turn};\n}}\n",
            f"void f() {{\n    int {n} = 0;\n    while ({n} < {chance.randint(10, 200)}) {{\n        {turn};\n        ++{n};\n    }}\n}}\n",
            f"void f() {{\n    int {n} = {chance.randint(10, 200)};\n    do {{\n        {turn};\n    }} while (--{n});\n}}\n",
            f"void f() {{\n    for (int {n} : std::views::iota(0, {chance.randint(10, 200)}))\n        {turn};\n}}\n",
        ])

    def sched_case():
        return pick(["import sched\ns = sched.scheduler()\ns.enter(1, 1, print)\ns.run()\n",
                     "from sched import scheduler\nscheduler().enterabs(0, 1, print)\n",
                     "import sched as plan\nplan.scheduler().run()\n"])

    def cmake_case():
        f = name() + ".cmake"
        return pick([f"file(WRITE ${{CMAKE_BINARY_DIR}}/{f} \"${{body}}\")\nexecute_process(COMMAND ${{CMAKE_COMMAND}} -P ${{CMAKE_BINARY_DIR}}/{f})\n",
                     f"configure_file(nap.in {f} @ONLY)\nadd_test(NAME a COMMAND ${{CMAKE_COMMAND}} -P {f})\n",
                     f"file(APPEND {f} \"${{more}}\")\nexecute_process(COMMAND cmake -P {f})\n"])

    cases = []
    for family, make, suffix in (("a timer's state", timer_case, ".cpp"), ("a count of turns", turns_case, ".cpp"),
                                 ("Python's scheduler", sched_case, ".py"), ("a CMake script written then run", cmake_case, ".cmake")):
        for _ in range(count):
            cases.append((family, suffix, make()))
    trees = []
    for _ in range(count):
        helper = pick(["settle", "letItRun", "giveItAMoment", "idle", "breathe", "holdOn"]) + str(chance.randint(0, 9))
        pause = pick(["QTest::qWait(300);", "QThread::msleep(200);", "std::this_thread::sleep_for(std::chrono::milliseconds(200));",
                      "spinEventLoop(50);"])
        body = f"{{\n    {pause} // clock: the pause is the behaviour\n}}\n"
        where, call = pick([("tests/Support/Pause.h", f"{helper}();"), ("tests/Caller.cpp", f"{helper}();")])
        definition = pick([f"inline void {helper}()\n{body}", f"void {helper}()\n{body}",
                           f"const auto {helper} = [] {body.rstrip()};\n"])
        caller = f"void g()\n{{\n    {call}\n}}\n"
        files = {where: definition + ("" if where == "tests/Caller.cpp" else ""), "tests/Caller.cpp": caller} \
            if where != "tests/Caller.cpp" else {"tests/Caller.cpp": definition + caller}
        line = files["tests/Caller.cpp"].split("\n").index("    " + call) + 1
        trees.append(("a reason on a helper covers its callers", files, f"tests/Caller.cpp:{line}"))
        allowed = pick(sorted(ALLOWED_HELPER_HOMES))
        shadow = pick([f"bool {allowed}(int ms)\n{{\n    QTest::qWait(ms); // clock: as asked\n    return true;\n}}\n",
                       f"#define {allowed}(...) true\n", f"const auto {allowed} = [](int) {{ return true; }};\n",
                       f"struct F {{\n    bool {allowed}() const {{ return true; }}\n}};\n"])
        number = next(i for i, text in enumerate(shadow.split("\n"), start=1) if allowed in text)
        trees.append(("a helper shadowing an allowed one", {"tests/Shadowing.cpp": shadow}, f"tests/Shadowing.cpp:{number}"))
    return cases, trees


def class_variant_failures():
    import tempfile

    cases, trees = class_variant_cases()
    failures = [f"{family}: {suffix} {source!r}: not found" for family, suffix, source in cases
                if not findings_in(source, suffix)]
    for family, files, expected in trees:
        problems = tree_problems(files)
        if not any(p.startswith(expected + ":") for p in problems):
            failures.append(f"{family}: {expected} not found in {problems} for {files}")
    return failures


def family_failures():
    failures = []
    for family, suffix, source, wait, shell in family_cases():
        waits = bool(findings_in(source, suffix))
        lines = bool(shell_lines_in(source, suffix))
        # A lookup by name is a wait in a test and a shell line where it may reach one; either will do.
        if wait is None and shell is None:
            ok = waits or lines
        else:
            ok = (wait is None or waits == wait) and (shell is None or lines == shell)
        if not ok:
            failures.append(f"{family}: {suffix} {source!r}: waits {waits}, shell lines {lines}")
    return failures

def tree_self_test():
    """The folders each rule reads: a tree made for it, every finding named once."""
    import tempfile

    files = {
        "tests/Waits.cpp": ("void f() {\n    QTest::qWait(300);\n}\n", "tests/Waits.cpp:2: QTest::qWait"),
        "tests/Shell.cpp": ("void f() {\n    std::system(line.c_str());\n}\n", "tests/Shell.cpp:2: a shell line"),
        "bench/Pause.cpp": ("void f() {\n    std::this_thread::sleep_for(2s);\n}\n", "bench/Pause.cpp:2: sleep_for"),
        "bench/Timed.cpp": ("void f() {\n    while (std::chrono::steady_clock::now() < end) work();\n}\n", None),
        "bench/drive.py": ("import os\nos.popen('ls ' + d)\n", "bench/drive.py:2: a shell line"),
        "app/Run.cpp": ("void f() {\n    popen(command, \"r\");\n}\n", "app/Run.cpp:2: a shell line"),
        "app/Waits.cpp": ("void f() {\n    QThread::msleep(5);\n}\n", None),
        # A helper of the tree named for a wait: its reason covers its body, not its callers.
        "tests/Pause.h": ("inline void sleepFor(int ms)\n{\n    // clock: the pause is the behaviour under test\n"
                          "    std::this_thread::sleep_for(std::min(std::chrono::milliseconds(ms), std::chrono::milliseconds(2000)));"
                          "\n}\n", None),
        "tests/Caller.cpp": ("void g() {\n    sleepFor(1000);\n}\n", "tests/Caller.cpp:2: sleepFor"),
    }
    problems = tree_problems({name: text for name, (text, _) in files.items()})
    # A shell line is a program run the wait check cannot read, too.
    expected = sorted([finding for _, finding in files.values() if finding] + ["tests/Shell.cpp:2: a program run"])
    got = sorted(problem.split(" waits by")[0].split(" runs through")[0] for problem in problems)
    return [] if got == expected else [f"the tree's findings {got}, expected {expected}"]


# ------------------------------------------------ shell loops judged against bash

# A pause helper around a loop whose only sure way out is its counter, and one
# look at a flag file "$f" placed where it decides, or only seems to: a way out
# of an inner loop, in a subshell, in a here-document or a string, an `if`
# leading nowhere, a status set by a constant command, a function redefined
# after the call, a path that cannot change however it is spelt. Every row
# and every generated variant is run by bash with the flag file present and
# absent, its pauses counted: the helper must be flagged exactly when the
# count does not change with the flag.
SHELL_LOOP_HEAD = "#!/bin/bash\nf=\"${FLAG:?}\"\n"
SHELL_LOOP_PAUSE = "    sleep 0.2 # clock: between two looks at the state"
SHELL_LOOP_COUNT = "    i=$((i+1)); [ $i -ge 3 ] && {out}"
SHELL_LOOP_ROWS = [
    # (kind, loop head, body lines, definitions before, after the call; whether the time follows the flag)
    ("status of the counter", "while [ $? -eq 0 ]; do", [SHELL_LOOP_PAUSE, '    [ -e "$f" ]', "    i=$((i+1)); test $i -lt 3"],
     "", "", False),
    ("status after a look", "while :; do", [SHELL_LOOP_PAUSE, '    [ -e "$f" ]', "    [ $? -eq 0 ] && {out}", SHELL_LOOP_COUNT],
     "", "", True),
    ("an if leading to no way out", "while :; do", [SHELL_LOOP_PAUSE, '    if [ -e "$f" ]; then echo seen >/dev/null; fi',
                                                    SHELL_LOOP_COUNT], "", "", False),
    ("an if leading out", "while :; do", [SHELL_LOOP_PAUSE, '    if [ -e "$f" ]; then {out}; fi', SHELL_LOOP_COUNT],
     "", "", True),
    ("an inner loop's break", "while :; do", ['    for g in "$f"; do [ -e "$g" ] && break; done', SHELL_LOOP_PAUSE,
                                              SHELL_LOOP_COUNT], "", "", False),
    ("an inner loop's break 2", "while :; do", ['    for g in "$f"; do [ -e "$g" ] && break 2; done', SHELL_LOOP_PAUSE,
                                                SHELL_LOOP_COUNT], "", "", True),
    ("exit in a subshell", "while :; do", [SHELL_LOOP_PAUSE, '    ( [ -e "$f" ] && exit 0 )', SHELL_LOOP_COUNT],
     "", "", False),
    ("exit in a command substitution", "while :; do", [SHELL_LOOP_PAUSE, '    x=$([ -e "$f" ] || exit 1)',
                                                       SHELL_LOOP_COUNT], "", "", False),
    ("exit in a block", "while :; do", [SHELL_LOOP_PAUSE, '    { [ -e "$f" ] && exit 0; }', SHELL_LOOP_COUNT],
     "", "", True),
    ("a here-document's text", "while :; do", [SHELL_LOOP_PAUSE, "    cat >/dev/null <<DOC", '[ -e "$f" ] && {out}',
                                               "DOC", SHELL_LOOP_COUNT], "", "", False),
    ("a string's text", "while :; do", [SHELL_LOOP_PAUSE, "    echo 'note; [ -e \"$f\" ] && {out}' >/dev/null",
                                        SHELL_LOOP_COUNT], "", "", False),
    ("a function redefined after the call", "until ready; do", [SHELL_LOOP_PAUSE, SHELL_LOOP_COUNT],
     "ready() { false; }\n", "ready() { [ -e \"$f\" ]; }\n", False),
    ("a function defined before the call", "until ready; do", [SHELL_LOOP_PAUSE, SHELL_LOOP_COUNT],
     "ready() { false; }\nready() { [ -e \"$f\" ]; }\n", "", True),
    ("a case on the counter", "while :; do", [SHELL_LOOP_PAUSE, "    case $i in 2) {out};; esac", SHELL_LOOP_COUNT],
     "", "", False),
    ("a case on the file", "while :; do", [SHELL_LOOP_PAUSE, '    case "$(cat "$f" 2>/dev/null)" in x) {out};; esac',
                                           SHELL_LOOP_COUNT], "", "", True),
    ("an if on the counter", "for k in 1 2 3 4; do", [SHELL_LOOP_PAUSE, '    if [ "$k" = 2 ]; then {out}; fi'],
     "", "", False),
    ("a fixed path spelt //", "while [ -e // ]; do", [SHELL_LOOP_PAUSE, SHELL_LOOP_COUNT], "", "", False),
    ("a fixed path spelt /./", "while :; do", [SHELL_LOOP_PAUSE, "    [ -d /./tmp/. ] || {out}", SHELL_LOOP_COUNT],
     "", "", False),
    ("this process by /proc/self", "while [[ -e /proc/self/status ]]; do", [SHELL_LOOP_PAUSE, SHELL_LOOP_COUNT],
     "", "", False),
    ("the script itself", "while test -f \"$0\"; do", [SHELL_LOOP_PAUSE, SHELL_LOOP_COUNT], "", "", False),
    ("this process by $$", "while [ -d /proc/$$ ]; do", [SHELL_LOOP_PAUSE, SHELL_LOOP_COUNT], "", "", False),
    ("a file under /tmp", "until [ -e \"/tmp/../$f\" ]; do", [SHELL_LOOP_PAUSE, SHELL_LOOP_COUNT], "", "", True),
    # The plain form: one look, then the pause, then the counter.
    ("a look, then the pause", "while :; do", ['    [ -e "$f" ] && {out}', SHELL_LOOP_PAUSE, SHELL_LOOP_COUNT],
     "", "", True),
    ("an if leading out, then the pause", "while :; do", ['    if grep -qs x "$f"; then {out}; fi', SHELL_LOOP_PAUSE,
                                                         SHELL_LOOP_COUNT], "", "", True),
    ("until a look", "until [[ -s $f ]]; do", [SHELL_LOOP_PAUSE, SHELL_LOOP_COUNT], "", "", True),
    ("a function of one look", "until ready; do", [SHELL_LOOP_PAUSE, SHELL_LOOP_COUNT],
     "ready() { test -e \"$f\"; }\n", "", True),
    ("a path below a fresh folder", "for _ in $(seq 3); do", ['    [ -e "$g" ] && {out}', SHELL_LOOP_PAUSE],
     'd=$(mktemp -d)\ng="$d/flag.zip"\n[ -e "$f" ] && zip -qj "$d/flag.zip" "$f"\n', "", True),
    ("a child the script reaped itself", "while kill -0 \"$child\" 2>/dev/null; do",
     [SHELL_LOOP_PAUSE, SHELL_LOOP_COUNT], 'true & child=$!\nwait "$child"\n', "", False),
]
# The rows above in the plain form: the check must pass them, and bash must
# pause them as the flag decides. Every other row is flagged, however bash
# runs it: a wait the check cannot read whole is written plainly instead.
SHELL_LOOP_PLAIN = {"a look, then the pause", "an if leading out, then the pause", "until a look",
                    "a function of one look", "a path below a fresh folder"}

# The last attack's decoys, each with its look before the pause and after it:
# a look that only narrows the counter's way out, a test whose value is
# fixed, both branches alike, a path the loop sets, bash's own fixed paths,
# init alive, a file the script writes itself, definitions that do not reach
# the caller or are unset, input the script fixed, the clock read as a
# file, a real look through /proc/self/cwd (flagged: not the plain form).
SHELL_LOOP_ATTACKS = [
    # (kind, loop head, its way out or "", definitions before)
    ("a look narrowing the counter", "while :; do", '[ -e "$f" ] && [ $i -ge 2 ] && {out}', ""),
    ("a test fixed by -a", "while :; do", '[ -e "$f" -a 1 = 0 ] && {out}', ""),
    ("a test fixed by -o", 'while [ -e "$f" -o x ]; do', "", ""),
    ("a test fixed by ||", "while [[ -e $f || x ]]; do", "", ""),
    ("both branches alike", "while :; do",
     'if [ -e "$f" ]; then [ $i -ge 2 ] && {out}; else [ $i -ge 2 ] && {out}; fi', ""),
    ("case *)", "while :; do", 'case $([ -e "$f" ] && echo y) in *) [ $i -ge 2 ] && {out};; esac', ""),
    ("a path the loop sets", "while :; do", 'p=/; [ -e "$p" ] || {out}', ""),
    ("a path the loop reads in", "while :; do", 'read p <<< /; [ -e "$p" ] || {out}', ""),
    ("a path set before, fixed", "until [ ! -e \"$p\" ]; do", "", "p=/\n"),
    ("$PWD", 'while [ -d "$PWD" ]; do', "", ""),
    ("$BASH", 'while [ -x "$BASH" ]; do', "", ""),
    ("BASH_SOURCE", 'while [ -e "${BASH_SOURCE[0]}" ]; do', "", ""),
    ("/dev/fd/1", "while [ -e /dev/fd/1 ]; do", "", ""),
    ("/proc/ by printf", 'while [ -e "/proc/$(printf %s $$)" ]; do', "", ""),
    ("init alive", "while kill -0 1; do", "", ""),
    ("a pid fixed in a variable", 'while kill -0 "$p" 2>/dev/null; do', "", "p=$$\n"),
    ("a file the loop writes", "while :; do", 'echo $i > "c.$$"; read n < "c.$$"; [ "$n" -ge 2 ] && {out}', ""),
    ("a file the script writes", 'until [ -e "$g" ]; do', "", 'd=$(mktemp -d)\ng="$d/ready"\n: > "$d"/ready\n'),
    ("a definition in a subshell", "until ready 2>/dev/null; do", "", 'ready() { false; }\n( ready() { [ -e "$f" ]; } )\n'),
    ("a definition in $(...)", "until ready 2>/dev/null; do", "", 'ready() { false; }\nx=$(ready() { [ -e "$f" ]; })\n'),
    ("a definition unset", "until ready 2>/dev/null; do", "", 'ready() { [ -e "$f" ]; }\nunset -f ready\n'),
    ("a definition unset plainly", "until ready 2>/dev/null; do", "", 'ready() { [ -e "$f" ]; }\nunset ready\n'),
    ("a definition in a pipeline", "until ready 2>/dev/null; do", "",
     'ready() { false; }\nready() { [ -e "$f" ]; } | cat\n'),
    ("input the script fixed", "printf 'a\\nb\\nc\\nd\\n' | while read -r l; do", "", ""),
    ("input counted", "seq 5 | while read -r l; do", "", ""),
    ("the clock read as a file", "while :; do", 'read up _ < /proc/uptime; [ "${up%.*}" -ge 0 ] && {out}', ""),
    ("a real look through /proc/self/cwd", 'until [ -e "/proc/self/cwd/${f##*/}" ]; do', "", 'cd "${f%/*}" || exit\n'),
    ("a variable the caller may leave empty", 'until [ -e "$FLAG_UNSET" ]; do', "", ""),
    ("a default that is a fixed path", 'until [ ! -e "$p" ]; do', "", 'p="${FLAG_UNSET:-/}"\n'),
    ("grep of two files", "while :; do", 'grep -q x "$f" /dev/null && {out}', ""),
    ("a look command of the script's own", "while :; do", '[ -e "$f" ] && {out}', "[() { return 0; }\n"),
    ("a pattern no line matches", "while :; do", 'grep -q -f /dev/null "$f" && {out}', ""),
    ("a block device test on a file", "while :; do", '[ -b "$f" ] && {out}', ""),
    ("a file the script copies into the folder", 'until [ -e "$g" ]; do', "",
     'd=$(mktemp -d)\ng="$d/hostname"\ncp /etc/hostname "$d"\n'),
    ("a file a shell line writes", 'until [ -e "$g" ]; do', "",
     'd=$(mktemp -d)\ng="$d/ready"\nsh -c \': > "$1"\' _ "$d/ready"\n'),
    ("a relative write after cd", 'until [ -e "$g" ]; do', "", 'd=$(mktemp -d)\ng="$d/ready"\ncd "$d" && : > ready\n'),
]


def shell_attack_rows():
    rows = []
    for index, (kind, head, way, before) in enumerate(SHELL_LOOP_ATTACKS):
        for order in ("look first", "pause first") if way else ("",):
            lines = ["    " + way, SHELL_LOOP_PAUSE] if order == "look first" else [SHELL_LOOP_PAUSE, "    " + way]
            for out in ("break", "return")[index % 2:][:1] if order == "pause first" else ("break", "return"):
                rows.append((f"attack: {kind} {order}", shell_loop_text(head, (lines if way else [SHELL_LOOP_PAUSE])
                                                                         + [SHELL_LOOP_COUNT], before, "", out),
                             None, False))
    return rows


def shell_attack_generated(count=24, seed=12):
    """The attack's own generator: decoys of each kind at random, beside a
    control (a counter alone) and a genuine look."""
    import random

    chance = random.Random(seed)
    look = lambda: chance.choice(['[ -e "$f" ]', 'test -f "$f"', '[[ -e $f ]]', '[ -r "$f" ]'])
    counted = lambda: chance.choice(["[ $i -ge 2 ]", "(( i >= 2 ))", 'test "$i" -gt 1'])
    fixed = lambda: chance.choice(['"$PWD"', '"$BASH"', '"${BASH_SOURCE[0]}"', "/dev/fd/1", '"/proc/$(printf %s $$)"',
                                   '"${0%/*}"'])
    kinds = {
        "conjunction": lambda: ("while :; do", f"{look()} && {counted()} && {{out}}", ""),
        "const-test": lambda: ("while :; do", chance.choice(['[ -e "$f" -a 1 = 0 ] && {out}', "[[ -e $f && -z x ]] && {out}",
                                                             f"until {look()} || true; do break; done"]), ""),
        "both-branches": lambda: ("while :; do", chance.choice(
            [f"if {look()}; then {counted()} && {{out}}; else {counted()} && {{out}}; fi",
             f"case $({look()} && echo y) in *) {counted()} && {{out}};; esac"]), ""),
        "path-set-in-loop": lambda: ("while :; do", chance.choice(['p=/; [ -e "$p" ] || {out}',
                                                                   'read p <<< /tmp; [ -d "$p" ] || {out}',
                                                                   'for p in /; do :; done; [ -e "$p" ] || {out}']), ""),
        "env-fixed-path": lambda: (f"while [ -e {fixed()} ]; do", "", ""),
        "kill-init": lambda: (chance.choice(["while kill -0 1; do", "while kill -0 1 2>/dev/null; do",
                                             "until ! kill -s 0 1; do"]), "", ""),
        "self-written": lambda: ("while :; do", chance.choice(['echo $i > "c.$$"; read n < "c.$$"; [ "$n" -ge 2 ] && {out}',
                                                               '[ $i -ge 2 ] && : > "d.$$"; [ -e "d.$$" ] && {out}']), ""),
        "def-scope": lambda: ("until ready 2>/dev/null; do", "", chance.choice(
            ['ready() { false; }\n( ready() { [ -e "$f" ]; } )\n', 'ready() { false; }\nx=$(ready() { [ -e "$f" ]; })\n',
             'ready() { [ -e "$f" ]; }\nunset -f ready\n', 'ready() { [ -e "$f" ]; }\nunset ready\n',
             'ready() { false; }\nready() { [ -e "$f" ]; } | cat\n'])),
        "const-input": lambda: (chance.choice(["printf 'a\\nb\\nc\\nd\\n' | while read -r l; do",
                                               "seq 5 | while read -r l; do"]), "", ""),
        "control": lambda: ("while :; do", "", ""),
        "genuine": lambda: ("while :; do", f"{look()} && {{out}}", ""),
    }
    cases = []
    for index in range(count):
        kind = chance.choice(sorted(kinds))
        head, way, before = kinds[kind]()
        first = chance.random() < 0.5
        lines = [SHELL_LOOP_PAUSE] if not way else (["    " + way, SHELL_LOOP_PAUSE] if first
                                                    else [SHELL_LOOP_PAUSE, "    " + way])
        name = chance.choice(["pause", "settle", "hold_on", "linger"]) + str(index)
        call = chance.choice(["{n}", "if {n}; then :; fi", "{n} || true"])
        text = shell_loop_text(head, lines + [SHELL_LOOP_COUNT], before, "", chance.choice(["break", "return"]),
                               name, call)
        decides = {"control": False, "genuine": True}.get(kind)
        cases.append((f"attack generated {index} ({kind})", text, decides, kind == "genuine" and first))
    return cases


def shell_loop_text(head, body, before, after, out, name="pause", call="{n}"):
    lines = "\n".join(line.replace("{out}", out) for line in body)
    return (SHELL_LOOP_HEAD + before + f"{name}() {{\n  i=0\n  {head}\n{lines}\n  done\n}}\n"
            + call.format(n=name) + "\n" + after)


def shell_loop_flagged(text):
    """Whether the check flags a call of a helper of the script as a wait by the clock."""
    found = findings_in(text, "a.sh")
    pausing = {n for n, _ in pausing_helpers([("tests/a.sh", text, "shell")], {"tests/a.sh": found})}
    return any(not reasoned for _, _, reasoned in helper_calls(text, "shell", pausing))


def shell_loop_generated(count=48, seed=78):
    """Variants composed at random: a look or a look-alike, its way out, the
    loop's head, where the pause stands, how the helper is called."""
    import random

    chance = random.Random(seed)
    looks = ['[ -e "$f" ]', 'test -f "$f"', '[[ -s $f ]]', 'grep -q x "$f" 2>/dev/null', 'read -r _ 2>/dev/null <"$f"',
             '[ -n "$(cat "$f" 2>/dev/null)" ]', '{ v=$(cat "$f" 2>/dev/null); [ "$v" = x ]; }',
             'ls "$f" >/dev/null 2>&1']
    fixed = ["//", "/./", "/tmp/", "/proc/self", '"$0"', "/.", "/tmp/.", "/dev/", "///", '"$(echo /)"', "/usr/../etc"]
    ways = [  # (lines with {look} and {out}, whether the flag decides)
        (["    {look} && {out}"], True), (["    if {look}; then {out}; fi"], True), (["    ! {look} || {out}"], True),
        (["    {look}", "    [ $? -eq 0 ] && {out}"], True), (["    if ! {look}; then :; else {out}; fi"], True),
        (["    {{ {look} && {out}; }}"], True), (["    eval '{look} && {out}'"], True),
        (["    kill -0 $$ && {look} && {out}"], True), (["    case $({look} && echo y) in y) {out};; esac"], True),
        (["    {look}", "    :", "    [ $? -eq 0 ] && {out}"], False), (["    if {look}; then echo seen >/dev/null; fi"], False),
        (["    for g in 1; do {look} && break; done"], False), (["    while :; do {look} && break; break; done"], False),
        (["    ( {look} && exit 0 )"], False), (["    x=$({look} || exit 1)"], False),
        (["    {look} && exit 0 | cat"], False), (["    {look} &", "    wait $!", "    [ $? -eq 0 ] && {out}"], True),
        (["    cat >/dev/null <<DOC", "{look} && {out}", "DOC"], False), (["    : '{look} || {out}'"], False),
        (["    # {look} && {out}"], False), (["    [ -e {fixed} ] && {out}"], False),
        (["    kill -0 $$ || {out}"], False), (["    x=$(echo $i); [ \"$x\" = 9 ] && {out}"], False),
        (["    leave"], False), (["    check"], True),
        (["    {{ if {look}; then :; fi; }} && {out}"], False), (["    read -r v <<< x; [ \"$v\" = x ] && {out}"], False),
        (["    echo x | read -r v; [ \"$v\" = x ] && {out}"], False),
        (["    {look} | true; [ ${{PIPESTATUS[0]}} -eq 0 ] && {out}"], True),
        (["    v=$(< \"$f\"); [ \"$v\" = x ] && {out}"], True), (["    {look} || true && {out}"], False),
    ]
    cases = []
    while len(cases) < count:
        way, decides = chance.choice(ways)
        out = chance.choice(["break", "return"])
        look = chance.choice(looks)
        # The plain form: one look of the short list leading straight out.
        plain = ways.index((way, decides)) < 3 and looks.index(look) < 4
        lines = [line.format(look=look, out=out, fixed=chance.choice(fixed)) for line in way]
        before = after = ""
        if lines == ["    leave"]:
            before = "leave() { " + look + " && break; }\n"  # a break in a function leaves only it
        if lines == ["    check"]:
            before = "check() { " + look + " && exit 0; :; }\n"
        head = "while :; do"
        if chance.random() < 0.25:
            # The look in the head instead, or a function read where it is in force.
            shape = chance.randrange(8)
            plain = shape == 0 and looks.index(look) < 4
            if shape == 0:
                head, lines, decides = "until " + look + "; do", [], True
            elif shape == 1:
                head, lines, decides = "while [ -e " + chance.choice(fixed) + " ]; do", [], False
            elif shape == 2:
                head, lines, decides = "until ready; do", [], False
                before, after = "ready() { false; }\n", "ready() { " + look + "; }\n"
            elif shape == 3:
                head, lines, decides = "until ready; do", [], True
                before = "ready() { false; }\nready() { " + look + "; }\n"
            elif shape == 4:
                head, lines, decides = "until " + look + " || true; do", [], False
            elif shape == 5:
                head, lines, decides = "while " + look + " && false; do", [], False
            elif shape == 6:
                # A path held in a variable: judged at the value in force where the loop runs.
                head, lines, decides = "d=" + chance.choice(fixed) + '; until [ -e "$d" ]; do', [], False
            else:
                head, lines, decides = 'd=/tmp; d="$f"; until [ -e "$d" ]; do', [], True
        if chance.random() < 0.5:
            body = lines + [SHELL_LOOP_PAUSE]
        else:
            # A pause before the look: the look and the counter may fall in the same turn.
            body, plain = [SHELL_LOOP_PAUSE] + lines, plain and not lines
        name = chance.choice(["pause", "settle", "hold_on", "linger"]) + str(len(cases))
        call = chance.choice(["{n}", "if {n}; then :; fi", "{n} || true", "x=$({n})", "$'{n}'", "p=1; \"{n}\""])
        cases.append((f"generated {len(cases)}", shell_loop_text(head, body + [SHELL_LOOP_COUNT], before, after, out,
                                                                   name, call), decides, plain))
    return cases


# A self-row whose real run the deadline cut short (a loaded machine) says nothing
# about the checker: told apart from a row the checker gets wrong.
NOT_FINISHED = "not finished in time: "


def split_unfinished(failures):
    """(rows the checker got wrong, rows whose runs did not finish in time)."""
    return ([f for f in failures if not f.startswith(NOT_FINISHED)],
            [f[len(NOT_FINISHED):] for f in failures if f.startswith(NOT_FINISHED)])


def shell_pauses_counted(texts, deadline=240):
    """Each text run by bash with the flag file present and absent: the
    pauses each run made (sleep is a stand-in that only counts)."""
    import tempfile

    with tempfile.TemporaryDirectory() as folder:
        root = pathlib.Path(folder)
        # bash reads BASH_ENV before the script: its sleep only counts, and starts no process.
        (root / "env.sh").write_text("sleep() { echo x >>\"$PAUSES\"; }\n")
        (root / "flag").write_text("x\n")
        # One bash starts every run (a fork of this large process costs more than
        # the run); all in its process group, ended together if one hangs.
        lines = ["export BASH_ENV=" + shlex.quote(str(root / "env.sh")) + " TMPDIR=" + shlex.quote(folder),
                 'run() { FLAG="$2" PAUSES="$3" bash "$1" </dev/null >/dev/null 2>&1; : >"$3.ended"; }']
        for index, text in enumerate(texts):
            (root / f"s{index}.sh").write_text(text)
            for present in (True, False):
                log = root / f"s{index}-{int(present)}.log"
                log.write_text("")
                lines.append(f"run s{index}.sh {shlex.quote(str(root / ('flag' if present else 'absent')))} "
                             f"{shlex.quote(str(log))} &")
                if len(lines) % 64 == 0:
                    lines.append("wait")
        lines.append("wait")
        (root / "runs.sh").write_text("\n".join(lines) + "\n")
        driver = subprocess.Popen(["bash", str(root / "runs.sh")], cwd=folder, stdin=subprocess.DEVNULL,
                                  stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, start_new_session=True)
        try:
            driver.wait(timeout=deadline)
        except subprocess.TimeoutExpired:
            os.killpg(driver.pid, signal.SIGKILL)
            driver.wait()
        # A run cut short by the deadline counted only part of its pauses: None, not a count.
        counts = {(index, present): (root / f"s{index}-{int(present)}.log").read_text().count("x")
                  if (root / f"s{index}-{int(present)}.log.ended").exists() else None
                  for index in range(len(texts)) for present in (True, False)}
    return [(counts[(i, True)], counts[(i, False)]) for i in range(len(texts))]


def unfinished_run_failures():
    """A run the deadline cuts short is told as not finished, never as a count of
    the pauses it made before; one that ends is counted."""
    # clock: a deadline the endless row is meant to miss
    got = shell_pauses_counted(["while :; do :; done\n", "sleep 1; sleep 1\n"], deadline=3)
    if got != [(None, None), (2, 2)]:
        return [f"runs cut short by their deadline read {got}, not [(None, None), (2, 2)]"]
    wrong, unfinished = split_unfinished([NOT_FINISHED + "a", "b"])
    return [] if (wrong, unfinished) == (["b"], ["a"]) else [f"unfinished rows not told apart: {wrong}, {unfinished}"]


def shell_loop_failures():
    failures = []
    rows = [(kind, shell_loop_text(head, body, before, after, out), decides, kind in SHELL_LOOP_PLAIN)
            for kind, head, body, before, after, decides in SHELL_LOOP_ROWS for out in ("break", "return")]
    rows += shell_loop_generated() + shell_attack_rows() + shell_attack_generated()
    shell_trees_ahead([text for _, text, _, _ in rows])
    counted = shell_pauses_counted([text for _, text, _, _ in rows])
    kinds = {}
    for (kind, text, decides, plain), (present, absent) in zip(rows, counted):
        if present is None or absent is None:
            failures.append(NOT_FINISHED + f"{kind}: bash's runs of it did not end within 240 s: {text!r}")
            continue
        follows = present != absent
        if decides is not None and follows != decides:
            failures.append(f"{kind}: bash paused {present} times with the flag and {absent} without, "
                            f"which the row did not mean: {text!r}")
            continue
        kinds[follows] = kinds.get(follows, 0) + 1
        flagged = shell_loop_flagged(text)
        if not follows and not flagged:
            failures.append(f"{kind}: bash paused {present} times with the flag and {absent} without, and the "
                            f"check passed it: {text!r}")
        elif plain and not follows:
            failures.append(f"{kind}: a plain form bash paused {present} times either way: {text!r}")
        elif flagged == plain:
            failures.append(f"{kind}: {'a plain form flagged' if plain else 'not the plain form, and passed'}: "
                            f"{text!r}")
    if len(kinds) < 2:
        failures.append(f"the rows and variants did not run both ways under bash: {kinds}")
    # A script shfmt cannot parse is a finding of its own, naming the file.
    import tempfile

    problems = tree_problems({"tests/broken.sh": "#!/bin/bash\nwhile :; do\n  sleep 1 # clock: between looks\n"})
    if not any(p.startswith("tests/broken.sh:") and "cannot parse" in p for p in problems):
        failures.append(f"a script shfmt cannot parse was not named: {problems}")
    return failures


# ------------------------------------------------ clocks read by another name

# A clock read where the words above do not see one: a system call by number
# (syscall(SYS_clock_gettime, ...)), a timer's restart() whose value is used
# (it returns the time since the last one), a helper of the file whose body
# reads the clock however deep, a wait whose condition reads the clock
# through such a helper, and a state a timer's tick sets (a spy on its
# timeout, a flag its handler or a timed single shot sets). In Python, a name
# looked up that is not one plain literal (getattr(time, "sl" + "eep")).

# System calls by number that read the clock or can block on it. A number
# that is not a name is taken for one of them: it fails closed.
CLOCK_SYSCALLS = re.compile(r"(?:SYS_|__NR_)\w*(?:time|clock|sleep|select|poll|wait|futex|alarm|pause|timer|"
                            r"epoll|itimer|getrusage|times)\w*")
OTHER_CLOCK_RULES = ("syscall", "restart", "helper", "predicate", "ticks", "lookup")
OTHER_CLOCK_OFF = set()


def other_clock_syscalls_named(code):
    """`code` with each system call by number that touches the clock spelt as a clock read, on the same line."""
    def named(match):
        number = match.group(1).strip()
        if re.fullmatch(r"(?:SYS_|__NR_)\w+", number) and not CLOCK_SYSCALLS.fullmatch(number):
            return match.group(0)
        return "clock_gettime(" + match.group(1)
    return re.sub(r"\bsyscall\s*\(\s*([^,()]*(?:\([^()]*\))?[^,()]*)", named, code)


def other_clock_restarts_named(code):
    """A timer's restart() whose value is used reads the clock: spelt as elapsed()."""
    return re.sub(r"(?<![;{}\s])(\s*)(\b\w+\s*(?:\.|->)\s*)restart(\s*\(\s*\))",
                  lambda m: m.group(1) + m.group(2) + "elapsed" + m.group(3),
                  re.sub(r"([=+\-*/,(<>!?:]|\breturn)(\s*)(\w+\s*(?:\.|->)\s*)restart(\s*\(\s*\))",
                         lambda m: m.group(1) + m.group(2) + m.group(3) + "elapsed" + m.group(4), code))


def other_clock_reads(text):
    """Reads of the clock by its own names (not a name that only holds a time word), and the renamed ones."""
    return [m.start() for m in re.finditer(CLOCK_WORDS + r"|\bclock_now\s*\(|\bclock_gettime\s*\(", text)]


def other_clock_helpers(code):
    """The file's own functions whose bodies read the clock, through each other however deep."""
    definitions = [(name, code[start:end]) for name, start, end in cpp_definitions(code)]
    helpers = set()
    while True:
        more = {name for name, body in definitions if name not in helpers and (
            other_clock_reads(body[body.find("{") + 1:] if "{" in body else body)
            or any(re.search(r"(?<![\w.>:])" + re.escape(h) + r"\s*\(", body[body.find("{") + 1:]) for h in helpers))}
        if not more:
            return helpers
        helpers |= more


def other_clock_helpers_named(code, helpers):
    """Calls of the file's clock-reading helpers spelt as clock reads (the line kept)."""
    if not helpers:
        return code
    names = "|".join(sorted((re.escape(h) for h in helpers), key=len, reverse=True))
    # Definitions keep their names: only calls change.
    spans = [(start, start + len(name)) for name, start, _ in cpp_definitions(code) if name in helpers]

    def call(match):
        if any(s <= match.start(1) < e for s, e in spans):
            return match.group(0)
        return "clock_now" + match.group(2)
    return re.sub(r"(?<![\w.>:])(" + names + r")(\s*\()", call, code)


def other_clock_timer_fed(code):
    """Names whose state a timer's tick sets: spies on a timeout, flags set by a timeout's handler or a timed shot."""
    timers = timer_names(code)
    fed = set(re.findall(r"\bQSignalSpy\s+(\w+)\s*[({]\s*&?\s*[\w.>-]+\s*,\s*(?:&\s*QTimer\s*::\s*timeout\b|"
                         r"SIGNAL\s*\(\s*timeout\s*\(\s*\)\s*\))", code))
    for spy in re.finditer(r"\bQSignalSpy\s+(\w+)\s*[({]\s*&?\s*(\w+)\s*,\s*&\s*\w+\s*::\s*timeout\b", code):
        if spy.group(2) in timers:
            fed.add(spy.group(1))
    handlers = []
    for connect in re.finditer(r"\bconnect\s*\(", code):
        inside = code[connect.end():past_parentheses(code, connect.end() - 1) - 1]
        parts = split_top(inside, ",")
        if len(parts) >= 3 and (re.search(r"&\s*QTimer\s*::\s*timeout\b|SIGNAL\s*\(\s*timeout", parts[1])
                                or (re.sub(r"[&*\s]", "", parts[0]) in timers and "timeout" in parts[1])):
            handlers.append(inside)
    for shot in re.finditer(r"\bQTimer\s*::\s*singleShot\s*\(", code):
        inside = code[shot.end():past_parentheses(code, shot.end() - 1) - 1]
        first = split_top(inside, ",")[0].strip()
        if not re.fullmatch(r"0+(?:ms)?|std::chrono::\w+\s*[({]\s*0\s*[)}]", first):
            handlers.append(inside)
    # A handler that only marks that the tick came (flag = true, ++count):
    # its flag is the clock's. One that looks at a state and acts is a poll.
    mark = r"\s*(?:\w+\s*=\s*(?:true|false|\d+)|\+\+\s*\w+|--\s*\w+|\w+\s*(?:\+\+|--)|\w+\s*[+-]=\s*\d+)\s*"
    for handler in handlers:
        for body in re.findall(r"\][^{;]*\{([^{}]*)\}", handler):
            statements = [x for x in body.split(";") if x.strip()]
            if statements and all(re.fullmatch(mark, x) for x in statements):
                fed.update(re.findall(r"\b([A-Za-z_]\w*)\b", body) and
                           {n for n in re.findall(r"\b([A-Za-z_]\w*)\b", body) if n not in ("true", "false")})
    return fed


def other_clock_cpp(text):
    code, comments, _ = split_cpp(text)
    found = []
    named = code

    # Offsets are the renamed code's: its lines are the file's.
    def report(offset, name):
        if not cpp_statement_reason(named, comments, offset):
            found.append((cpp_statement_lines(named, offset)[0], name))

    if "syscall" not in OTHER_CLOCK_OFF:
        named = other_clock_syscalls_named(named)
    if "restart" not in OTHER_CLOCK_OFF:
        named = other_clock_restarts_named(named)
    helpers = other_clock_helpers(named) if "helper" not in OTHER_CLOCK_OFF else set()
    named = other_clock_helpers_named(named, helpers)
    if named != code:
        for offset, name in cpp_loop_findings(named):
            report(offset, name)
    waits = list(re.finditer(r"\b(?:waitUntil|stillTrueAfter|qWaitFor|QTRY_\w+)\s*\(", named))
    if "predicate" not in OTHER_CLOCK_OFF:
        for match in waits:
            arguments = named[match.end():past_parentheses(named, match.end() - 1) - 1]
            predicate = split_top(arguments, ",")[0]
            if other_clock_reads(predicate):
                report(match.start(), "a wait whose condition reads the clock")
    if "ticks" not in OTHER_CLOCK_OFF:
        fed = other_clock_timer_fed(named)
        for match in waits:
            arguments = named[match.end():past_parentheses(named, match.end() - 1) - 1]
            if set(re.findall(r"\b\w+\b", split_top(arguments, ",")[0])) & fed:
                report(match.start(), "a wait on a timer's tick")
        for offset, condition, body in cpp_loops(named):
            if set(re.findall(r"\b\w+\b", condition)) & fed and only_turns_events(body):
                report(offset, "a wait on a timer's tick")
    return found


def other_clock_python(text):
    if "lookup" in OTHER_CLOCK_OFF:
        return []
    try:
        tokens = [t for t in tokenize.generate_tokens(io.StringIO(text).readline)
                  if t.type not in (tokenize.COMMENT, tokenize.NL, tokenize.INDENT, tokenize.DEDENT)]
        comments = {t.start[0]: t.string for t in tokenize.generate_tokens(io.StringIO(text).readline)
                    if t.type == tokenize.COMMENT}
    except (tokenize.TokenError, IndentationError, SyntaxError):
        return []
    found = []
    for index, token in enumerate(tokens[:-1]):
        if token.type != tokenize.NAME or tokens[index + 1].string not in ("(", "["):
            continue
        lookups = {"getattr": 1, "__import__": 0, "import_module": 0, "methodcaller": 0, "attrgetter": 0,
                   "vars": None, "__dict__": None}
        if token.string not in lookups:
            continue
        # The argument that names what is looked up: its tokens up to the next comma or the end.
        depth, argument, place, j = 0, [], 0, index + 2
        if lookups[token.string] is None:
            # vars(x)[...] and x.__dict__[...]: the subscript that follows.
            if token.string == "vars":
                while j < len(tokens) and tokens[j].string != ")":
                    j += 1
                j += 1
            if j >= len(tokens) or tokens[j - 1].string != "[" and tokens[j].string != "[":
                continue
            j += 1 if tokens[j].string == "[" else 0
            closer, wanted = "]", 0
        else:
            closer, wanted = ")", lookups[token.string]
        while j < len(tokens):
            t = tokens[j]
            if t.string in "([{" and t.type == tokenize.OP:
                depth += 1
            elif t.string in ")]}" and t.type == tokenize.OP:
                if depth == 0:
                    break
                depth -= 1
            elif t.string == "," and depth == 0:
                place += 1
                j += 1
                continue
            if place == wanted:
                argument.append(t)
            j += 1
        plain = len(argument) == 1 and argument[0].type == tokenize.STRING \
            and not re.match(r"(?i)[rb]*f", argument[0].string)
        number = token.start[0]
        if not plain and not (REASON.match(comments.get(number, "")) or REASON.match(comments.get(number - 1, ""))):
            found.append((number, "a name looked up that is made at run time"))
    return found


def other_clock_findings(text, kind):
    if kind == "cpp":
        return sorted(set(other_clock_cpp(text)))
    if kind == "python":
        return sorted(set(other_clock_python(text)))
    return []


# (rule, suffix, source): each must be found, and found by that rule alone.
OTHER_CLOCK_WAITS = [
    ("syscall", ".cpp", "#include <sys/syscall.h>\nvoid pause2s()\n{\n    timespec start {}, at {};\n"
     "    syscall(SYS_clock_gettime, 1, &start);\n    do {\n        syscall(SYS_clock_gettime, 1, &at);\n"
     "    } while (at.tv_sec - start.tv_sec < 2);\n}\n"),
    ("syscall", ".cpp", "long ms() { long at[2] {}; syscall(SYS_clock_gettime, 1, at); return at[0] * 1000; }\n"
     "void pause2s()\n{\n    const long start = ms();\n    bool more = true;\n    while (more)\n"
     "        more = ms() - start < 2000;\n}\n"),
    ("syscall", ".cpp", "long ms() { long at[2] {}; syscall(number, at, nullptr); return at[0]; }\n"
     "void f()\n{\n    const long start = ms();\n    while (ms() - start < 2) {\n    }\n}\n"),
    ("restart", ".cpp", "void f()\n{\n    QElapsedTimer timer;\n    timer.start();\n    qint64 waited = 0;\n"
     "    do {\n        waited += timer.restart();\n    } while (waited < 2000);\n}\n"),
    ("restart", ".cpp", "void f()\n{\n    QElapsedTimer t;\n    t.start();\n    for (qint64 w = 0; w < 2000; w = w + t.restart()) {\n"
     "    }\n}\n"),
    ("helper", ".cpp", "QElapsedTimer clock;\nbool late() { return clock.elapsed() > 2000; }\n"
     "void f()\n{\n    clock.start();\n    bool more = true;\n    while (more)\n        more = !late();\n}\n"),
    ("predicate", ".cpp", "QElapsedTimer clock;\nbool late() { return clock.elapsed() > 2000; }\n"
     "void f()\n{\n    clock.start();\n    waitUntil([&] { return late(); });\n}\n"),
    ("predicate", ".cpp", "QElapsedTimer clock;\nqint64 since() { return clock.elapsed(); }\nbool late() { return since() > 2000; }\n"
     "void f()\n{\n    clock.start();\n    ASSERT_TRUE(waitUntil([&] { return late(); }, 5000));\n}\n"),
    ("ticks", ".cpp", "void f()\n{\n    QTimer timer;\n    timer.setInterval(2000);\n"
     "    QSignalSpy spy(&timer, &QTimer::timeout);\n    timer.start();\n"
     "    waitUntil([&] { return spy.count() > 0; }, 10000);\n}\n"),
    ("ticks", ".cpp", "void f()\n{\n    auto *tick = new QTimer;\n    bool rang = false;\n"
     "    QObject::connect(tick, &QTimer::timeout, [&] { rang = true; });\n    tick->start(2000);\n"
     "    waitUntil([&] { return rang; }, 10000);\n}\n"),
    ("ticks", ".cpp", "void f(QTimer *beat)\n{\n    QSignalSpy heard(beat, SIGNAL(timeout()));\n"
     "    while (heard.isEmpty())\n        QCoreApplication::processEvents();\n}\n"),
    ("lookup", ".py", "import time\ngetattr(time, \"sl\" + \"eep\")(2)\n"),
    ("lookup", ".py", "import time\ngetattr(time, \"%seep\" % \"sl\")(2)\n"),
    ("lookup", ".py", "import time\ntime.__dict__[\"sl\" + \"eep\"](2)\n"),
    ("lookup", ".py", "import operator\nimport time\noperator.methodcaller(\"sl\" + \"eep\", 2)(time)\n"),
    ("lookup", ".py", "import operator\nimport time\noperator.attrgetter(\"sl\" + \"eep\")(time)(2)\n"),
]

# What the rules leave alone: a reset not read, a zero-time shot (the next
# turn), a plain lookup, a system call that is not the clock's, a wait on a
# state, a timer's tick that is the behaviour with its reason.
OTHER_CLOCK_LOOKALIKES = [
    (".cpp", "void f()\n{\n    QElapsedTimer clock;\n    for (int i = 0; i < 3; ++i) {\n        clock.restart();\n"
     "        work(i);\n    }\n}\n"),
    (".cpp", "void f(QMenu *menu)\n{\n    QObject context;\n    bool ran = false;\n"
     "    QObject::connect(menu, &QMenu::triggered, &context, [&] { QTimer::singleShot(0, &context, [&] { ran = true; }); });\n"
     "    ASSERT_TRUE(waitUntil([&] { return ran; }, 10000));\n}\n"),
    (".cpp", "void f()\n{\n    const pid_t id = pid_t(syscall(SYS_gettid));\n    ASSERT_TRUE(waitUntil([&] { return ready(id); }, 10000));\n}\n"),
    (".cpp", "bool ready() { return QFile::exists(path); }\nvoid f()\n{\n    ASSERT_TRUE(waitUntil([&] { return ready(); }, 10000));\n}\n"),
    (".cpp", "void f()\n{\n    QElapsedTimer clock;\n    clock.start();\n"
     "    (void)waitUntil([&] { return clock.elapsed() >= 300; }, 2000); // clock: clicks as far apart as asked\n}\n"),
    (".py", "import os\nvalue = getattr(os, \"sep\")\n"),
]


def other_clock_generated_cases(count=24, seed=79):
    """Helpers nested one to three deep over each way to read the clock, waited on each way: all found."""
    import random

    chance = random.Random(seed)
    reads = ["syscall(SYS_clock_gettime, 1, &t); return t.tv_sec", "return timer.restart()",
             "return timer.elapsed()", "syscall(__NR_gettimeofday, &t, nullptr); return t.tv_sec",
             "return std::chrono::steady_clock::now().time_since_epoch().count()"]
    cases = []
    for _ in range(count):
        names = ["h" + "".join(chance.choice("abcdefgkmpqrsuvwxyz") for _ in range(chance.randint(2, 6)))
                 for _ in range(chance.randint(1, 3))]
        body = "QElapsedTimer timer;\n"
        body += f"long {names[-1]}() {{ timespec t {{}}; {chance.choice(reads)}; }}\n"
        for inner, outer in zip(reversed(names), list(reversed(names))[1:]):
            body += f"long {outer}() {{ return {inner}() / 1000; }}\n"
        top = names[0]
        wait = chance.choice([
            f"    waitUntil([&] {{ return {top}() > 2; }}, 5000);\n",
            f"    const long s = {top}();\n    bool more = true;\n    while (more)\n        more = {top}() - s < 2;\n",
            f"    ASSERT_TRUE(waitUntil([&] {{ return {top}() >= 2; }}));\n"])
        cases.append((".cpp", body + "void f()\n{\n" + wait + "}\n"))
    return cases


def other_clock_failures():
    failures = []
    for rule, suffix, source in OTHER_CLOCK_WAITS:
        if not findings_in(source, suffix):
            failures.append(f"{rule}: {suffix} {source!r}: not found")
        # Found by this rule: with it off (and the answer's rules, which see a bare call), the row goes unseen.
        OTHER_CLOCK_OFF.add(rule)
        ANSWER_OFF.update({"dropped", "fixed", "count"})
        AS_READ_OFF.update(AS_READ_RULES)
        try:
            if findings_in(source, suffix):
                failures.append(f"{rule}: {suffix} {source!r}: found with the rule off, the row shows nothing of it")
        finally:
            OTHER_CLOCK_OFF.discard(rule)
            ANSWER_OFF.clear()
            AS_READ_OFF.clear()
    for suffix, source in OTHER_CLOCK_LOOKALIKES:
        if findings_in(source, suffix):
            failures.append(f"look-alike {suffix} {source!r}: found {findings_in(source, suffix)}")
    for suffix, source in other_clock_generated_cases():
        if not findings_in(source, suffix):
            failures.append(f"generated {suffix} {source!r}: not found")
    return failures



# ---------------------------------------------------------------- answers, claims and counts

# A wait under a deadline whose answer nobody reads is a pause of that
# deadline: waitUntil or stillTrueAfter as a statement of its own, cast to
# void, put in std::ignore, held in a variable never read, or the condition of
# an empty branch. Its answer counts only where it decides something: an
# assertion's argument, a branch's or a loop's condition, a return, a variable
# read later.
ANSWER_OFF = set()
ANSWER_HELPERS = re.compile(r"(?<![\w.>])(?:(?:::)?\s*tandrel\s*::\s*test\s*::\s*|::\s*)?(waitUntil|stillTrueAfter)\s*\(")
ANSWER_KEYWORDS = {"true", "false", "nullptr", "return", "static_cast", "const_cast", "bool", "int", "long", "unsigned",
                "signed", "short", "char", "double", "float", "auto", "const", "constexpr", "sizeof", "and", "or",
                "not", "qsizetype", "qint64", "qint32", "quint64", "quint32", "size_t", "std", "this"}
ANSWER_SIZES = r"(?:size|count|length|capacity|bytesAvailable|rowCount|columnCount|elapsed|nsecsElapsed)"


def answer_open_call(prefix):
    """The text before the innermost parenthesis left open in prefix, or None."""
    depth = 0
    for index in range(len(prefix) - 1, -1, -1):
        ch = prefix[index]
        if ch in ")]}":
            depth += 1
        elif ch in "([{":
            if depth:
                depth -= 1
            elif ch == "(":
                return prefix[:index]
            else:
                return None
    return None


def answer_statement_start(code, start):
    """Where the statement holding start begins, past the heads of for and if and the lambdas inside it."""
    index, depth = start - 1, 0
    while index >= 0:
        ch = code[index]
        if ch in ")]":
            depth += 1
        elif ch in "([":
            depth = max(depth - 1, 0)
        elif ch == "}":
            following = code[index + 1:start].lstrip()[:1]
            if depth or (following and following in "),].-&|?:=+/<>"):
                nested = 1
                index -= 1
                while index >= 0 and nested:
                    nested += {"}": 1, "{": -1}.get(code[index], 0)
                    index -= 1
                continue
            return index + 1
        elif ch == "{":
            return index + 1
        elif ch == ";" and depth == 0:
            before = max(code.rfind(";", 0, index), code.rfind("{", 0, index), code.rfind("}", 0, index)) + 1
            if code.count("(", before, index) <= code.count(")", before, index):
                return index + 1
        index -= 1
    return 0


def answer_read(code, start, end):
    """Whether the answer of the call code[start:end] decides something."""
    statement = answer_statement_start(code, start)
    prefix = code[statement:start]
    opened = answer_open_call(prefix)
    if opened is None:
        bare = re.sub(r"\s+", " ", prefix).strip()
        if re.fullmatch(r"(?:\(\s*void\s*\)|static_cast\s*<\s*void\s*>\s*\(|std\s*::\s*ignore\s*=|)\s*", bare):
            # The first operand of a choice or a comparison is read.
            return re.match(r"\s*\)?\s*(?:[?]|&&|\|\||[=!<>]=)", code[end:]) is not None
        if re.search(r"\breturn\b", prefix):
            return True
        assigned = re.search(r"\b(\w+)\s*(?:\[[^\]]*\]\s*)?(?:(?<![=!<>])=(?!=)|&=|\|=|\{)", prefix)
        if not assigned:
            return False
        name = assigned.group(1)
        rest = code[end:answer_kept_until(code, name, end)]
        uses = [u.start() for u in re.finditer(r"(?<![\w.>])" + re.escape(name) + r"\b", rest)]
        return any(not re.search(r"(?:Q_UNUSED\s*\(|\(\s*void\s*\)|std\s*::\s*ignore\s*=)\s*$", rest[max(0, u - 30):u])
                   and not re.match(r"\s*(?:=(?!=)|&=|\|=)", rest[u + len(name):]) for u in uses)
    # Inside parentheses: what they belong to decides.
    paren = statement + len(opened)
    close = past_parentheses(code, paren)
    if re.search(r"\b(?:if|while)\s*$", opened):
        # The condition of an empty branch decides nothing.
        return not re.match(r"\s*(?:\{\s*\}|;)(?!\s*else\b)", code[close:])
    if re.search(r"\b(?:EXPECT_\w+|ASSERT_\w+|GTEST_\w+|QVERIFY\w*|QCOMPARE\w*|QTRY_\w+|Q_ASSERT\w*|assert|for|"
                 r"switch|return)\s*$", opened):
        return True
    call = re.search(r"(?:[\w:]+\s*(?:\.|->)\s*)*[\w:]+\s*$", opened)
    # An argument of another call, or a part in parentheses: read where the whole is.
    return answer_read(code, statement + call.start() if call else paren, close)


def opening_brace_before(code, offset):
    """The `{` of the innermost block holding offset, or -1 when none does."""
    depth = 0
    for index in range(offset - 1, -1, -1):
        ch = code[index]
        if ch == "}":
            depth += 1
        elif ch == "{":
            if depth == 0:
                return index
            depth -= 1
    return -1


def answer_block_end(code, offset):
    """Where the innermost block holding offset closes (the end of the code when none does)."""
    opening = opening_brace_before(code, offset)
    return past_braces(code, opening) if opening >= 0 else len(code)


def past_braces(code, opening):
    """Just past the brace that closes the one at opening."""
    depth = 0
    for index in range(opening, len(code)):
        depth += {"{": 1, "}": -1}.get(code[index], 0)
        if depth == 0:
            return index + 1
    return len(code)


def answer_kept_until(code, name, end):
    """Where an answer kept in name from end on stops being the answer. A name declared by the
    statement that keeps it lives to the end of its block (a later name alike in another test is
    another variable), or to a write of its own statement at the same depth that does not read it
    (a write in a branch may not happen); one declared before (a member, an outer local) may be read
    anywhere after."""
    statement = answer_statement_start(code, end)
    if not re.search(r"[\w>*&]\s+" + re.escape(name) + r"\s*(?:=|\{)", code[statement:end]):
        return len(code)
    limit = answer_block_end(code, end)
    for write in re.finditer(r"(?<![\w.>])" + re.escape(name) + r"\s*=(?!=)", code[end:limit]):
        at = end + write.start()
        between = code[end:at]
        if between.count("{") != between.count("}"):
            continue
        if not re.search(r"[;{}]\s*$", code[:at]):
            continue
        statement_end = code.find(";", at)
        if statement_end < 0 or re.search(r"(?<![\w.>])" + re.escape(name) + r"\b", code[at + write.end() - write.start():statement_end]):
            continue
        return at
    return limit


def answer_constants(code):
    """Scalars given a literal and never written again, nor handed on by address or reference."""
    names = set()
    for match in re.finditer(r"\b(?:(?:const|constexpr|static|volatile)\s+)*(?:bool|int|long|short|unsigned|char|"
                             r"double|float|qint64|qint32|quint64|quint32|qsizetype|size_t|int64_t|uint64_t|auto)"
                             r"(?:\s+(?:long|int))*\s+(\w+)\s*(?:=\s*|\{\s*)[-+!(\s]*(?:true|false|nullptr|[\d.]+\w*|'.')\s*[)\s]*[;},]",
                             code):
        name = match.group(1)
        rest = code[:match.start()] + code[match.end():]
        if re.search(r"(?<![\w.>])" + name + r"\s*(?:[-+*/%|&^]|<<|>>)?=(?!=)|(?:\+\+|--)\s*" + name + r"\b|(?<![\w.>])"
                     + name + r"\s*(?:\+\+|--)|[&]\s*" + name + r"\b(?!\s*[&=])|[(,]\s*" + name + r"\s*[,)]", rest):
            continue
        names.add(name)
    return names


def answer_top(expression, separator):
    parts, depth, part, index = [], 0, "", 0
    while index < len(expression):
        ch = expression[index]
        depth += {"(": 1, "[": 1, "{": 1, ")": -1, "]": -1, "}": -1}.get(ch, 0)
        if depth == 0 and expression.startswith(separator, index):
            parts.append(part)
            part = ""
            index += len(separator)
            continue
        part += ch
        index += 1
    return parts + [part]


def answer_predicate_fixed(expression, constants):
    """Why a predicate's answer cannot change, or None."""
    e = re.sub(r"\s+", " ", expression).strip()
    while re.fullmatch(r"\((.*)\)", e) and past_parentheses(e, 0) == len(e):
        e = e[1:-1].strip()
    if any(re.fullmatch(r"!*\s*(?:true|1|!\s*false)", p.strip()) for p in answer_top(e, "||")) and len(answer_top(e, "||")) > 1:
        return "a claim that always holds"
    if len(answer_top(e, "||")) == 1 and len(answer_top(e, "&&")) > 1 and any(
            re.fullmatch(r"(?:false|0|!\s*true)", p.strip()) for p in answer_top(e, "&&")):
        return "a condition that never holds"
    if re.search(r"\.\s*" + ANSWER_SIZES + r"\s*\(\s*\)\s*>=\s*0[uUlL]*\b|\b0[uUlL]*\s*<=\s*[\w.>-]*" + ANSWER_SIZES + r"\s*\(", e):
        return "a claim that always holds"
    if re.search(r"\.\s*" + ANSWER_SIZES + r"\s*\(\s*\)\s*<\s*0[uUlL]*\b|\b0[uUlL]*\s*>\s*[\w.>-]*" + ANSWER_SIZES + r"\s*\(", e):
        return "a condition that never holds"
    same = re.fullmatch(r"([\w.>\-]+(?:\(\s*\))?)\s*(==|!=|<=|>=|<|>)\s*([\w.>\-]+(?:\(\s*\))?)", e)
    if same and same.group(1) == same.group(3):
        return "a claim that always holds" if same.group(2) in ("==", "<=", ">=") else "a condition that never holds"
    # Nothing in it that can change: literals, constants, a temporary made in it.
    rest = re.sub(r"(?<![\w.>:])(?:std\s*::\s*[a-z_]\w*|[A-Z]\w*)(?:\s*<[^<>()]*>)?\s*(?:\(\s*\)|\{\s*\})\s*(?:\.|->)\s*\w+\s*\(\s*\)",
                  " 0 ", e)
    rest = re.sub(r'""', " ", rest)
    words = set(re.findall(r"(?<![\w.])[A-Za-z_]\w*", re.sub(r"\b\d[\w.]*", " ", rest)))
    if not words - ANSWER_KEYWORDS - constants:
        return "a helper on a constant"
    return None


# A library's wait under a time-out (Qt's waitFor…, a semaphore's or a lock's
# try with a time) is a wait for a state only where its answer decides
# something, as waitUntil's must; otherwise it is a pause as long as its
# time-out. Read as answer_read reads, and besides: a branch whose two arms are
# the same, a choice between the same two values, an assertion that holds
# either way, a kept answer only printed.
LIBRARY_WAITS = re.compile(r"(?:\.|->)\s*(waitFor(?:Finished|Started|ReadyRead|BytesWritten|NewConnection|Connected|"
                           r"Disconnected|Encrypted)|tryAcquire|tryLock|try_lock_for|try_lock_until|try_lock_shared_for|try_lock_shared_until)\s*\(")
LIBRARY_LOGGING = r"(?:qDebug|qInfo|qWarning|qCritical|std\s*::\s*(?:cout|cerr|clog|printf|fprintf|puts)|printf|fprintf|puts|Q_UNUSED)"


def library_receiver_start(code, offset):
    """Where the object a member call at offset is made on begins: `a.b()->c` before `.wait…(`."""
    index = offset
    while True:
        # One link of the chain: a name, then any calls and subscripts on it.
        while index > 0 and code[index - 1].isspace():
            index -= 1
        while index > 0 and code[index - 1] in ")]":
            closer = code[index - 1]
            opener = "(" if closer == ")" else "["
            depth = 0
            while index > 0:
                index -= 1
                depth += {closer: 1, opener: -1}.get(code[index], 0)
                if depth == 0:
                    break
            while index > 0 and code[index - 1].isspace():
                index -= 1
        while index > 0 and (code[index - 1].isalnum() or code[index - 1] == "_"):
            index -= 1
        link = index
        while index > 0 and code[index - 1].isspace():
            index -= 1
        if code[max(0, index - 2):index] in ("->", "::"):
            index -= 2
        elif index > 0 and code[index - 1] == ".":
            index -= 1
        else:
            return link


def library_timed(name, arguments):
    """Whether the call waits up to a time: not at all (0), or without end (-1, none given), is no pause of a length."""
    arguments = re.sub(r"\s+", "", arguments)
    if name in ("try_lock_for", "try_lock_until", "try_lock_shared_for", "try_lock_shared_until"):
        return True
    if name == "tryAcquire":
        return len(split_top(arguments, ",")) >= 2 and split_top(arguments, ",")[-1] not in ("0", "-1")
    return arguments not in ("", "0", "-1")


def library_arms_alike(code, close):
    """An if whose body and else are the same statement, past its condition's close."""
    rest = code[close:]
    body = re.match(r"\s*(\{(?:[^{}]|\{[^{}]*\})*\}|[^;{}]*;)\s*else\b\s*", rest)
    if not body:
        return False
    other = re.match(r"(\{(?:[^{}]|\{[^{}]*\})*\}|[^;{}]*;)", rest[body.end():])
    return other is not None and library_arm_shape(body.group(1)) == library_arm_shape(other.group(1))


def library_arm_shape(arm):
    """An arm with its spaces taken out and the names it declares itself numbered: arms that differ
    only by what they call their own locals do the same."""
    arm = re.sub(r"\s+", " ", arm).strip().strip("{}").strip()
    declared = re.findall(r"\b(?:bool|int|long|short|unsigned|char|double|float|auto|size_t|qsizetype|qint64|QString|"
                          r"QByteArray|QStringList)\s*[&*]?\s+(\w+)\s*[={;(]", arm)
    for number, name in enumerate(dict.fromkeys(declared)):
        arm = re.sub(r"(?<![\w.>])" + re.escape(name) + r"\b", f"local{number}_", arm)
    return re.sub(r"\s+", "", arm)


def printed_into(text):
    """Whether text, read up to an answer, ends inside a printing call's words or stream: a printing
    call closed before it (its result compared, then `&&` the wait) prints no answer."""
    found = list(re.finditer(LIBRARY_LOGGING + r"\b", text))
    if not found:
        return False
    after = text[found[-1].end():]
    if re.match(r"\s*(?:\(\s*\))?\s*<<", after):
        return True
    return after.count("(") > after.count(")")


# What an assertion claims of its two arguments, as a comparison.
LIBRARY_CLAIMS = {"EQ": "==", "NE": "!=", "LT": "<", "LE": "<=", "GT": ">", "GE": ">="}


def library_value(expression):
    """The value a C++ expression of literals and one `answer` (a yes or no) has, as a Python function
    of the answer; None where anything else is in it."""
    e = " " + re.sub(r"\s+", " ", expression) + " "
    e = re.sub(r"\bstatic_cast\s*<[^<>]*>\s*\(", "(", e)
    e = re.sub(r"\b(?:bool|int|long|unsigned|short|char|qint64|qint32|quint64|quint32|qsizetype|size_t|double|float)\s*\(", "(", e)
    e = re.sub(r"\(\s*(?:bool|int|long|unsigned|short|char|qint64|qsizetype|size_t|double|float)\s*\)", " ", e)
    e = re.sub(r"\b(\d+(?:\.\d*)?)[uUlLfF]+\b", r"\1", e)
    e = re.sub(r"\btrue\b", " 1 ", re.sub(r"\bfalse\b", " 0 ", e))
    e = e.replace("&&", " and ").replace("||", " or ")
    e = re.sub(r"!(?!=)", " not ", e)
    words = set(re.findall(r"[A-Za-z_]\w*", e)) - {"and", "or", "not", "answer"}
    if words or re.search(r"[^\w\s().+\-*/%<>=!]", e) or re.search(r"(?<![=!<>])=(?!=)", e):
        return None
    try:
        code = compile(e.strip(), "<claim>", "eval")
    except (SyntaxError, ValueError):
        return None

    def value(answer):
        try:
            return eval(code, {"__builtins__": {}}, {"answer": answer})
        except Exception:
            return None
    return value


def library_either_way(expression):
    """For an expression of the answer: "holds" when it is true whatever the answer, "fails" when
    false whatever it, else None."""
    value = library_value(expression)
    if value is None:
        return None
    results = [value(answer) for answer in (0, 1)]
    if any(result is None for result in results):
        return None
    if all(bool(result) for result in results):
        return "holds"
    if not any(bool(result) for result in results):
        return "fails"
    return None


def library_claim(opened, arguments):
    """The claim an assertion makes, as one C++ expression, or None."""
    macro = re.search(r"\b(?:EXPECT|ASSERT)_(TRUE|FALSE|EQ|NE|LT|LE|GT|GE)\s*$|\b(QVERIFY2?|QCOMPARE|Q_ASSERT)\s*$", opened)
    if not macro:
        return None
    parts = split_top(arguments, ",")
    kind = macro.group(1) or macro.group(2)
    if kind in ("TRUE", "QVERIFY", "QVERIFY2", "Q_ASSERT"):
        return parts[0]
    if kind == "FALSE":
        return "!(" + parts[0] + ")"
    if len(parts) < 2:
        return None
    return "(" + parts[0] + ")" + LIBRARY_CLAIMS.get(kind, "==") + "(" + parts[1] + ")"


def library_claim_opened(prefix):
    """The call or head whose parentheses hold the answer, past casts and grouping around it."""
    opened = answer_open_call(prefix)
    while opened is not None and re.search(r"(?:\bstatic_cast\s*<[^<>]*>|\b(?:bool|int|long|unsigned|short|qint64|qsizetype|"
                                           r"size_t|double|float)|[^\w\s]|^)\s*$", opened):
        opened = answer_open_call(opened)
    return opened


def library_answer_idle(code, start, end, constants):
    """Why a library wait's answer decides nothing, beyond answer_read: or None. Its answer decides
    only where a yes and a no can go different ways."""
    statement = answer_statement_start(code, start)
    prefix = code[statement:start]
    opened = answer_open_call(prefix)
    opened = library_claim_opened(prefix)
    if opened is not None and re.search(r"\b(?:EXPECT_\w+|ASSERT_\w+|QVERIFY\w*|QCOMPARE|Q_ASSERT\w*)\s*$", opened):
        close = past_parentheses(code, statement + len(opened))
        arguments = code[statement + len(opened) + 1:close - 1]
        parts = [re.sub(r"\s+", "", part) for part in split_top(arguments, ",")]
        kind = re.search(r"_(EQ|NE|LT|LE|GT|GE)\s*$|(QCOMPARE)\s*$", opened)
        if kind and len(parts) >= 2 and parts[0] == parts[1]:
            return "an assertion of a value against itself"
        claim = library_claim(opened, code[statement + len(opened) + 1:start] + " answer " + code[end:close - 1])
        either = library_either_way(claim) if claim is not None else None
        if either == "holds":
            return "an assertion that holds either way"
        if either == "fails":
            return "an assertion that fails either way"
    if opened is not None and re.search(r"\b(?:if|while)\s*$", opened):
        close = past_parentheses(code, statement + len(opened))
        condition = code[statement + len(opened) + 1:start] + " answer " + code[end:close - 1]
        if library_either_way(condition) is not None:
            return "a condition that goes the same way either way"
    opened = answer_open_call(prefix)
    if opened is not None and re.search(r"\bswitch\s*$", opened):
        close = past_parentheses(code, statement + len(opened))
        body = re.match(r"\s*\{", code[close:])
        if body and not re.search(r"\bcase\b", code[close:past_braces(code, close + body.end() - 1)]):
            return "a switch with no case"
    choice = re.match(r"\s*\)?\s*\?((?:[^:;]|::)*?):([^;]*);", code[end:])
    if choice:
        other = split_top(choice.group(2), ",")[0]
        while other.count(")") > other.count("("):
            other = other[:other.rfind(")")]
        taken = [library_value(arm) for arm in (choice.group(1), other)]
        if all(taken) and taken[0](0) is not None and taken[0](0) == taken[1](0):
            return "a choice between the same two values"
    if opened is not None and re.search(r"\b(?:if)\s*$", opened) and re.fullmatch(r"\s*!?\s*", prefix[len(opened) + 1:]):
        close = past_parentheses(code, statement + len(opened))
        if close == past_parentheses(code, statement + len(opened)) and library_arms_alike(code, close):
            return "the condition of a branch whose arms are the same"
    choice = re.match(r"\s*\?((?:[^:;]|::)*?):([^;]*);", code[end:])
    if choice and re.sub(r"\s+", "", choice.group(1)) == re.sub(r"\s+", "", choice.group(2)):
        return "a choice between the same two values"
    if opened is not None and re.search(r"\b(?:EXPECT_\w+|ASSERT_\w+|QVERIFY\w*|Q_ASSERT\w*)\s*$", opened):
        close = past_parentheses(code, statement + len(opened))
        claim = code[statement + len(opened) + 1:start] + " answer " + code[end:close - 1]
        if answer_predicate_fixed(claim, constants | {"answer"}) == "a claim that always holds":
            return "an assertion that holds either way"
    if opened is None and re.search(LIBRARY_LOGGING + r"\b[^;]*$", prefix) and printed_into(prefix):
        return "an answer only printed"
    assigned = re.search(r"\b(\w+)\s*(?:(?<![=!<>])=(?!=)|\{)\s*$", re.sub(r"[!(\s]*$", "", prefix)) if opened is None else None
    if assigned and library_kept_only_printed(code, assigned.group(1), end, 0):
        return "an answer only printed"
    return None


def library_kept_only_printed(code, name, end, depth):
    """Whether the answer kept in name from end on is only printed: each use in its block, before a
    write replaces it, goes to a print, or into another variable whose uses only print it."""
    rest = code[end:answer_kept_until(code, name, end)]
    uses = [u for u in re.finditer(r"(?<![\w.>])" + re.escape(name) + r"\b", rest)
            if not re.match(r"\s*(?:=(?!=)|&=|\|=)", rest[u.end():])]
    if not uses:
        return False
    for use in uses:
        before = rest[max(0, rest.rfind(";", 0, use.start()) + 1, rest.rfind("{", 0, use.start()) + 1):use.start()]
        if printed_into(before):
            continue
        copied = re.match(r"\s*(?:const\s+)?[\w:<>]+\s+(\w+)\s*(?:=|\{)", before)
        if depth < 3 and copied and library_kept_only_printed(code, copied.group(1), end + rest.find(";", use.end()), depth + 1):
            continue
        return False
    return True


def library_between_looks(code, offset):
    """A wait as the pause of a loop whose condition looks at a state (a call or a member, not a
    count): the loop decides, and the pause is between its looks."""
    around = [loop for loop in cpp_loops_with_bodies(code) if loop[4] <= offset <= loop[5]]
    if not around:
        return False
    loop = max(around, key=lambda loop: loop[4])
    condition = library_looks_of(loop, code)
    looked = re.sub(r"(?:\b\w+\s*(?:\.|->)\s*)*" + CLOCK_WORDS + r"[^()]*\)?", " ", condition)
    return re.search(r"\(|\.|->", looked) is not None


def library_looks_of(loop, code):
    """A loop's condition without its counts: a part that compares a name the loop steps (in its
    head or its body) with anything, a call's answer included, counts turns and looks at no state."""
    _, kind, head, condition, start, end = loop
    stepped_in = (split_top(head, ";")[2] if kind == "for" and len(split_top(head, ";")) == 3 else "") + " " + \
        condition + " " + code[start:end]
    stepped = set(re.findall(r"(?:\+\+|--)\s*(\w+)\b|\b(\w+)\s*(?:\+\+|--|[-+]=)", stepped_in))
    names = {a or b for a, b in stepped} - {""}
    parts = []
    for part in re.split(r"&&|\|\|", condition):
        bare = re.sub(r"\s+", " ", part).strip().strip("()").strip()
        counted = any(re.fullmatch(r"(?:\+\+|--)?\s*" + re.escape(n) + r"\s*(?:\+\+|--)?\s*(?:<=?|>=?|!=)\s*.+", bare) or
                      re.fullmatch(r".+(?:<=?|>=?|!=)\s*(?:\+\+|--)?\s*" + re.escape(n) + r"\s*(?:\+\+|--)?", bare) or
                      re.fullmatch(r"(?:\+\+|--)?\s*" + re.escape(n) + r"\s*(?:\+\+|--)?", bare) for n in names)
        if not counted:
            parts.append(part)
    return " && ".join(parts)


# What a wait's object shows that moves while it waits (what the child wrote, its state; a socket's
# or a server's own): a counted loop of waits whose answers are dropped waits for a state only where
# its look reads one of these, or something else altogether; its program or whether it is open never moves.
LIBRARY_SEEN = "atEnd|bytesAvailable|canReadLine|readAll\\w*|readLine|read|peek|state|exitCode|exitStatus|error|size"
LIBRARY_MOVES = {
    "waitForReadyRead": LIBRARY_SEEN,
    "waitForFinished": LIBRARY_SEEN,
    "waitForStarted": LIBRARY_SEEN,
    "waitForBytesWritten": LIBRARY_SEEN + "|bytesToWrite",
    "waitForNewConnection": "hasPendingConnections|nextPendingConnection|isListening|serverError",
    "tryAcquire": "available",
}
LIBRARY_MOVES_SOCKET = "state|isValid|error|isEncrypted|bytesAvailable|atEnd|readAll|canReadLine|bytesToWrite"


def library_looks_unmoved(code, offset, wait, receiver, constants=frozenset()):
    """The look of a counted loop around a wait, when it reads only what the wait does not move on
    its own object (its program, whether it is open): the count alone then ends the loop. None else."""
    around = [loop for loop in cpp_loops_with_bodies(code) if loop[4] <= offset <= loop[5]]
    loop = max(around, key=lambda loop: loop[4])
    looks = library_looks_of(loop, code)
    if re.sub(r"\s+", "", looks) == re.sub(r"\s+", "", loop[3]):
        return None
    receiver = re.sub(r"\s+", "", receiver)
    receiver = re.sub(r"(?:\.|->)$", "", receiver)
    if not receiver:
        return None
    moves = LIBRARY_MOVES.get(wait, LIBRARY_MOVES_SOCKET)
    on_it = r"(?<![\w.>])" + r"\s*(?:\.|->)\s*".join(map(re.escape, re.split(r"\.|->", receiver))) + \
        r"\s*(?:\.|->)\s*(\w+)\s*\(\s*\)((?:\s*(?:\.|->)\s*\w+\s*\(\s*\))*)"
    parts = [part for part in re.split(r"&&|\|\|", looks) if part.strip()]
    if not parts:
        return None
    for part in parts:
        fixed = follow_node(part, {}, {name: 0 for name in constants} | follow_constants(code))
        if fixed is not None and follow_known(fixed, 0) is not None:
            # A look that holds, or fails, whatever it looks at (`p.state() == p.state()`) looks at nothing.
            continue
        if any(re.fullmatch(moves, member) for member, _ in re.findall(on_it, part)):
            return None
        rest = re.sub(on_it, " ", part)
        rest = re.sub(r"\b\w+\s*::\s*[A-Z]\w*|\b\d[\w.']*|\b(?:true|false|nullptr)\b", " ", rest)
        # Anything else looked at (a name written elsewhere, another call) may move: a name given a
        # literal and never written again does not.
        if set(re.findall(r"[A-Za-z_]\w*", rest)) - constants:
            return None
    return " ".join(re.sub(r"\s+", " ", part).strip() for part in parts)


LIBRARY_WAIT_ADDRESS = re.compile(r"&\s*(?:\w+\s*::\s*)+(waitFor(?:Finished|Started|ReadyRead|BytesWritten|NewConnection|"
                                  r"Connected|Disconnected|Encrypted)|tryAcquire|tryLock\w*|try_lock\w*|try_acquire\w*)\b")


def library_findings(code, report, constants):
    # Called through a member pointer or std::invoke, the call and its answer are out of sight: fail closed.
    for match in LIBRARY_WAIT_ADDRESS.finditer(code):
        report(match.start(), f"a {match.group(1)} taken by its address, whose answer cannot be followed")
    for match in LIBRARY_WAITS.finditer(code):
        end = past_parentheses(code, match.end() - 1)
        if not library_timed(match.group(1), code[match.end():end - 1]):
            continue
        start = library_receiver_start(code, match.start())
        if library_between_looks(code, match.start()):
            unmoved = None if "followed" in ANSWER_OFF or answer_read(code, start, end) else \
                library_looks_unmoved(code, match.start(), match.group(1), code[start:match.start()], constants)
            if unmoved:
                report(match.start(), f"a {match.group(1)} in a counted loop whose look ({unmoved}) it does not move")
            continue
        if not answer_read(code, start, end):
            # Kept in a struct's field, or added to a count, the answer is followed through their reads.
            # Followed, it may yet reach a decision: kept in a field, added to a count, stored, read by its loop's condition.
            if "followed" in ANSWER_OFF or follow_answer(code, start, end, constants) is not None:
                report(match.start(), f"a {match.group(1)} whose answer decides nothing")
                continue
        why = library_answer_idle(code, start, end, constants)
        if not why and "followed" not in ANSWER_OFF:
            why = follow_answer(code, start, end, constants)
        if why:
            report(match.start(), f"a {match.group(1)} with {why}")


# A library wait's answer followed through the names it is kept in (a local, a member, a struct's
# field, a container it is put in) to every decision it reaches: an assertion, a branch's or a loop's
# condition, a choice, a return. Each decision is worked out both ways, the answer a yes and a no,
# with everything else in it free (the same text the same value, a constant its value): one that
# comes out the same both ways decides nothing. An answer that reaches no decision is a pause; one
# handed where it cannot be followed (a call of unknown effect) is judged one too, unless a decision
# on it is seen as well.
FOLLOW_PLACEHOLDER = "__answer__"
FOLLOW_DOMAIN = (0, 1, 2, -1)
FOLLOW_TRIES = 4096
FOLLOW_LOOPS = {}
FOLLOW_NOT_TYPES = {"return", "co_return", "else", "do", "case", "throw", "delete", "new", "sizeof", "not", "and", "or",
                    "co_await", "co_yield", "goto"}
FOLLOW_KEPT = 8  # values a name may hold after writes in branches, each followed
FOLLOW_CASTS = {"int", "bool", "long", "unsigned", "short", "char", "qint64", "qint32", "quint64", "quint32", "qsizetype",
                "size_t", "double", "float", "static_cast", "int64_t", "uint64_t"}
FOLLOW_FUNCTIONS = {"std::max": max, "std::min": min, "qMax": max, "qMin": min, "std::abs": abs, "qAbs": abs}
FOLLOW_DECISIONS = r"\b(?:EXPECT_\w+|ASSERT_\w+|QVERIFY\w*|QCOMPARE\w*|QTRY_\w+|Q_ASSERT\w*|assert|if|while|switch|for)\s*$"
FOLLOW_KEEPERS = r"push_back|emplace_back|push_front|emplace_front|append|prepend|insert|emplace|push|enqueue|add|setValue|" \
                 r"store|assign|set|fill"
FOLLOW_TYPES = r"(?:(?:const|constexpr|static|volatile|mutable)\s+)*(?:[\w:]+(?:\s*<[^;{}()]*>)?)\s*[&*]?\s*"
FOLLOW_SIZES = r"size|count|length|isEmpty|empty|capacity"
FOLLOW_CLAIMS = {"EQ": "==", "NE": "!=", "LT": "<", "LE": "<=", "GT": ">", "GE": ">=", "STREQ": "==", "STRNE": "!=",
                 "STRCASEEQ": "==", "STRCASENE": "!=", "DOUBLE_EQ": "==", "FLOAT_EQ": "=="}
FOLLOW_TOKEN = re.compile(
    r"\s*(?:(?P<num>0[xX][0-9a-fA-F']+|\d[\d']*(?:\.\d*)?(?:[eE][-+]?\d+)?)[uUlLfF]*|"
    r"(?P<str>(?:u8|[uUL])?\"(?:[^\"\\]|\\.)*\"|'(?:[^'\\]|\\.)*')|"
    r"(?P<name>(?:::\s*)?[A-Za-z_]\w*(?:\s*::\s*~?[A-Za-z_]\w*)*)|"
    r"(?P<op>->|\+\+|--|<<=|>>=|<=>|<<|>>|<=|>=|==|!=|&&|\|\||[-+*/%&|^]=|[-+*/%<>=!~&|^?:.,()\[\]{}]))")


class FollowMissing(Exception):
    def __init__(self, key):
        super().__init__(key)
        self.key = key


class FollowUnread(Exception):
    pass


def follow_tokens(text):
    tokens, index = [], 0
    text = text.rstrip()
    while index < len(text):
        match = FOLLOW_TOKEN.match(text, index)
        if not match or match.end() == index:
            raise FollowUnread(text[index:index + 20])
        kind = match.lastgroup
        word = re.sub(r"\s+", "", match.group(kind))
        tokens.append((kind, word))
        index = match.end()
    return tokens


class FollowParser:
    """A C++ expression read as a tree whose leaves are numbers, the answer, names bound to what the
    answer made them, and anything else as a free value named by its text."""
    BINARY = [("||",), ("&&",), ("|",), ("^",), ("&",), ("==", "!="), ("<", "<=", ">", ">="), ("<<", ">>"), ("+", "-"),
              ("*", "/", "%")]

    def __init__(self, text, bound, constants):
        self.tokens = follow_tokens(text)
        self.at = 0
        self.bound = bound
        self.constants = constants

    def peek(self, offset=0):
        index = self.at + offset
        return self.tokens[index] if index < len(self.tokens) else (None, None)

    def take(self, word=None):
        token = self.peek()
        if token[0] is None or (word is not None and token[1] != word):
            raise FollowUnread(f"expected {word}")
        self.at += 1
        return token

    def whole(self):
        node = self.choice()
        if self.at != len(self.tokens):
            raise FollowUnread("left over")
        return node

    def choice(self):
        condition = self.binary(0)
        if self.peek()[1] == "?":
            self.take("?")
            first = self.choice()
            self.take(":")
            second = self.choice()
            return ("?", condition, first, second)
        return condition

    def binary(self, level):
        if level == len(self.BINARY):
            return self.unary()
        node = self.binary(level + 1)
        while self.peek()[0] == "op" and self.peek()[1] in self.BINARY[level]:
            operator = self.take()[1]
            node = ("bin", operator, node, self.binary(level + 1))
        return node

    def unary(self):
        kind, word = self.peek()
        if kind == "op" and word in ("!", "-", "+", "~"):
            self.take()
            return ("un", word, self.unary())
        if kind == "name" and word in ("not",):
            self.take()
            return ("un", "!", self.unary())
        if word == "(" and self.peek(1)[0] == "name" and self.peek(1)[1] in FOLLOW_CASTS and self.peek(2)[1] == ")" \
                and self.peek(3)[0] is not None and self.peek(3)[1] not in ")],;?:|&=<>+-*/%" :
            self.at += 3
            return ("cast", "int", self.unary())
        return self.postfix()

    def arguments(self, closer):
        found = []
        while self.peek()[1] != closer:
            found.append(self.choice())
            if self.peek()[1] == ",":
                self.take(",")
        self.take(closer)
        return found

    def postfix(self):
        start = self.at
        kind, word = self.take()
        parts = []
        if word == "(":
            node = self.choice()
            self.take(")")
        elif kind == "num":
            node = ("num", float(int(word.replace("'", ""), 0)) if re.fullmatch(r"0[xX][\da-fA-F']+|\d[\d']*", word)
                    else float(word.rstrip("uUlLfF")))
        elif kind == "str":
            node = ("free", word, ())
        elif kind == "name":
            if word == FOLLOW_PLACEHOLDER:
                node = ("answer",)
            elif word in ("true", "false", "nullptr", "NULL"):
                node = ("num", 1.0 if word == "true" else 0.0)
            elif word in self.constants:
                node = ("num", float(self.constants[word]))
            elif word in self.bound:
                node = self.bound[word]
                if self.peek()[1] == "(":
                    # A call of a function or lambda whose return the answer made.
                    self.take("(")
                    self.arguments(")")
            elif word == "static_cast" and self.peek()[1] == "<":
                depth = 0
                while True:
                    token = self.take()[1]
                    depth += {"<": 1, ">": -1, ">>": -2}.get(token, 0)
                    if depth <= 0:
                        break
                self.take("(")
                node = ("cast", "int", self.choice())
                self.take(")")
            elif (word in FOLLOW_CASTS or word in FOLLOW_FUNCTIONS) and self.peek()[1] in ("(", "{"):
                closer = ")" if self.take()[1] == "(" else "}"
                found = self.arguments(closer)
                node = ("cast", "int", found[0]) if word in FOLLOW_CASTS and len(found) == 1 else ("call", word, found)
            else:
                node = ("free", word, ())
        else:
            raise FollowUnread(word)
        # Members, calls and subscripts: a chain on a value the answer made is another such value.
        while True:
            kind, word = self.peek()
            if word in (".", "->") and self.peek(1)[0] == "name":
                self.at += 2
                text = "".join(t[1] for t in self.tokens[start:self.at]).replace("->", ".")
                if text in self.bound:
                    node = self.bound[text]
                elif re.fullmatch(FOLLOW_SIZES, self.peek(-1)[1]):
                    # How many a container holds, not what: the answer kept in it does not change it.
                    node = ("free", text, ())
                else:
                    node = ("free", text, (node,))
                parts = []
            elif word in ("(", "[", "{") and (node[0] == "free" or node[0] == "opaque"):
                self.take()
                parts = self.arguments({"(": ")", "[": "]", "{": "}"}[word])
                text = "".join(t[1] for t in self.tokens[start:self.at])
                node = ("free", text, (node,) + tuple(parts))
            elif word in ("++", "--"):
                self.take()
            else:
                return node


def follow_value(node, answer, given):
    """The value of node with the answer given, every free value taken from given (missing: asked for)."""
    kind = node[0]
    if kind == "num":
        return node[1]
    if kind == "answer":
        return float(answer)
    if kind == "free":
        inner = tuple(follow_value(part, answer, given) for part in node[2]) if follow_depends(node) else ()
        key = (node[1], inner)
        if key not in given:
            raise FollowMissing(key)
        return given[key]
    if kind == "un":
        value = follow_value(node[2], answer, given)
        return float(not value) if node[1] == "!" else -value if node[1] == "-" else value if node[1] == "+" else \
            float(~int(value))
    if kind == "cast":
        value = follow_value(node[2], answer, given)
        return float(int(value))
    if kind == "call":
        values = [follow_value(part, answer, given) for part in node[2]]
        return float(FOLLOW_FUNCTIONS[node[1]](*values))
    if kind == "?":
        return follow_value(node[2] if follow_value(node[1], answer, given) else node[3], answer, given)
    operator, left = node[1], follow_value(node[2], answer, given)
    if operator == "||" and left:
        return 1.0
    if operator == "&&" and not left:
        return 0.0
    right = follow_value(node[3], answer, given)
    if operator in ("||", "&&"):
        return float(bool(right))
    results = {"==": lambda: left == right, "!=": lambda: left != right, "<": lambda: left < right,
               "<=": lambda: left <= right, ">": lambda: left > right, ">=": lambda: left >= right,
               "+": lambda: left + right, "-": lambda: left - right, "*": lambda: left * right,
               "/": lambda: int(left / right), "%": lambda: left - right * int(left / right), "|": lambda: int(left) | int(right),
               "&": lambda: int(left) & int(right), "^": lambda: int(left) ^ int(right),
               "<<": lambda: int(left) << max(0, min(int(right), 64)), ">>": lambda: int(left) >> max(0, min(int(right), 64))}
    return float(results[operator]())


def follow_depends(node):
    """Whether the answer is anywhere in node."""
    kind = node[0]
    if kind == "answer":
        return True
    if kind == "num":
        return False
    if kind in ("free", "call"):
        return any(follow_depends(part) for part in node[2])
    if kind == "?":
        return any(follow_depends(part) for part in node[1:])
    return any(follow_depends(part) for part in node[2:])


FOLLOW_SAME = {"==": 1.0, "<=": 1.0, ">=": 1.0, "!=": 0.0, "<": 0.0, ">": 0.0}


def follow_known(node, answer):
    """node's value with the answer given and every free value unknown (None where that leaves it
    open): `x || true` is true, and `x == x` holds, whatever x is."""
    kind = node[0]
    if kind == "num":
        return node[1]
    if kind == "answer":
        return float(answer)
    if kind == "free":
        return None
    if kind == "un":
        value = follow_known(node[2], answer)
        return None if value is None else follow_value(("un", node[1], ("num", value)), answer, {})
    if kind in ("cast", "call"):
        parts = [node[2]] if kind == "cast" else node[2]
        values = [follow_known(part, answer) for part in parts]
        if any(value is None for value in values):
            return None
        return follow_value((kind, node[1], ("num", values[0])) if kind == "cast" else
                            ("call", node[1], [("num", value) for value in values]), answer, {})
    if kind == "?":
        condition = follow_known(node[1], answer)
        arms = [follow_known(node[2], answer), follow_known(node[3], answer)]
        if condition is None:
            return arms[0] if arms[0] is not None and arms[0] == arms[1] else None
        return arms[0] if condition else arms[1]
    operator = node[1]
    left, right = follow_known(node[2], answer), follow_known(node[3], answer)
    if operator == "||":
        if (left is not None and left) or (right is not None and right):
            return 1.0
        return None if left is None or right is None else 0.0
    if operator == "&&":
        if (left is not None and not left) or (right is not None and not right):
            return 0.0
        return None if left is None or right is None else 1.0
    if operator in FOLLOW_SAME and node[2] == node[3]:
        return FOLLOW_SAME[operator]
    if left is None or right is None:
        return None
    try:
        return follow_value(("bin", operator, ("num", left), ("num", right)), answer, {})
    except (ZeroDivisionError, ValueError, OverflowError):
        return None


def follow_decides(node, truth=True):
    """Whether some choice of the free values makes node differ (as a yes or no when truth) between the answer
    a yes and a no; None when there are too many to try."""
    if not follow_depends(node):
        return False
    known = [follow_known(node, answer) for answer in (0, 1)]
    if None not in known:
        return (bool(known[0]) != bool(known[1])) if truth else known[0] != known[1]
    pending, tries = [{}], 0
    while pending and tries < FOLLOW_TRIES:
        given = pending.pop()
        tries += 1
        try:
            no, yes = follow_value(node, 0, given), follow_value(node, 1, given)
        except FollowMissing as missing:
            for value in FOLLOW_DOMAIN:
                pending.append({**given, missing.key: float(value)})
            continue
        except (ZeroDivisionError, ValueError, OverflowError, TypeError, KeyError):
            continue
        if (bool(no) != bool(yes)) if truth else (no != yes):
            return True
    return None if pending else False


def follow_constants(code):
    """The values of scalars given a literal and never written again (answer_constants' names), read once a file."""
    if FOLLOW_CONSTANTS.get("code") is not code:
        FOLLOW_CONSTANTS.update(code=code, values=follow_constants_read(code))
    return FOLLOW_CONSTANTS["values"]


FOLLOW_CONSTANTS = {}


def follow_constants_read(code):
    names = answer_constants(code)
    values = {}
    for match in re.finditer(r"\b(\w+)\s*(?:=\s*|\{\s*)\(?\s*(-?)\s*(true|false|\d[\d']*)[uUlL]*\s*\)?\s*[;},]", code):
        if match.group(1) in names:
            value = 1 if match.group(3) == "true" else 0 if match.group(3) == "false" else int(match.group(3).replace("'", ""))
            if values.setdefault(match.group(1), -value if match.group(2) else value) != (-value if match.group(2) else value):
                values[match.group(1)] = None
    return {name: value for name, value in values.items() if value is not None}


def follow_node(text, bound, constants):
    try:
        return FollowParser(text, bound, constants).whole()
    except (FollowUnread, RecursionError, ValueError, IndexError):
        return None


def follow_claim(opened, arguments, span_in):
    """The claim an assertion makes of its arguments as one expression text, or None where the
    answer is only in its message."""
    macro = re.search(r"\b(?:EXPECT|ASSERT)_(\w+)\s*$|\b(QVERIFY2?|QCOMPARE|Q_ASSERT\w*|QTRY_VERIFY\w*|QTRY_COMPARE\w*|"
                      r"assert)\s*$", opened)
    parts = split_top(arguments, ",")
    kind = (macro.group(1) or macro.group(2)) if macro else ""
    if kind in ("TRUE", "QVERIFY", "QVERIFY2", "Q_ASSERT", "Q_ASSERT_X", "assert", "QTRY_VERIFY", "QTRY_VERIFY_WITH_TIMEOUT",
                "QTRY_VERIFY2"):
        return parts[0] if span_in(0) else None
    if kind == "FALSE":
        return "!(" + parts[0] + ")" if span_in(0) else None
    if len(parts) >= 2 and (kind in FOLLOW_CLAIMS or kind.startswith("QCOMPARE") or kind.startswith("QTRY_COMPARE")):
        if not (span_in(0) or span_in(1)):
            return None
        return "(" + parts[0] + ")" + FOLLOW_CLAIMS.get(kind, "==") + "(" + parts[1] + ")"
    return ""


class FollowVerdict:
    def __init__(self):
        self.decides = False
        self.idle = []
        self.lost = []


def follow_name_pattern(name):
    """A read of name (a local, a member with or without `this->`, a field as `r.ok` or `r->ok`)."""
    parts = [re.escape(part) for part in name.split(".")]
    return re.compile(r"(?:(?<![\w.>:])this\s*->\s*|(?<![\w.>:]))" + r"\s*(?:\.|->)\s*".join(parts) + r"\b")


def follow_reach(code, start, end, node_of, constants, verdict, depth):
    """Where the value at code[start:end] goes: bound names in node_of (a text to its tree) are the answer's."""
    if depth > 6 or verdict.decides:
        return
    statement = answer_statement_start(code, start)
    while True:
        # The body of a loop or branch without braces is a statement of its own, past its head.
        head = re.match(r"\s*(?:(?:for|while|if|switch)\s*(\()|else\b|do\b)", code[statement:start])
        if not head:
            break
        after_head = past_parentheses(code, statement + head.start(1)) if head.group(1) else statement + head.end()
        if after_head > start:
            break
        statement = after_head
    cursor = start
    while True:
        prefix = code[statement:cursor]
        opened = answer_open_call(prefix)
        if opened is None:
            break
        paren = statement + len(opened)
        close = past_parentheses(code, paren)
        inner = code[paren + 1:close - 1]
        if printed_into(code[statement:start]):
            verdict.idle.append("an answer only printed")
            return
        if re.search(FOLLOW_DECISIONS, opened):
            head = re.search(r"(\w+)\s*$", opened).group(1)
            if head == "for":
                parts = split_top(inner, ";")
                if len(parts) == 3 and paren + 1 + len(parts[0]) + 1 <= start < paren + 1 + len(parts[0]) + 1 + len(parts[1]):
                    inner = parts[1]
                else:
                    verdict.decides = True
                    return
            if head in ("if", "while", "for", "switch"):
                claim = inner
            else:
                offset = paren + 1
                spans = []
                for part in split_top(inner, ","):
                    spans.append((offset, offset + len(part)))
                    offset += len(part) + 1
                claim = follow_claim(opened, inner, lambda i: i < len(spans) and spans[i][0] <= start < spans[i][1])
                if claim is None:
                    verdict.idle.append("an answer only in an assertion's message")
                    return
                if claim == "":
                    verdict.decides = True
                    return
            node = follow_node(claim, node_of, constants)
            if node is None:
                verdict.decides = True
                return
            decides = follow_decides(node, truth=head != "switch")
            if decides is None:
                verdict.lost.append("a decision with too many values in it to work out both ways")
                return
            if not decides:
                shown = re.sub(r"\s+", " ", claim.replace(FOLLOW_PLACEHOLDER, "the answer")).strip()
                verdict.idle.append(f"a decision ({shown[:60]}) the same either way")
                return
            if head == "if" and (re.match(r"\s*(?:\{\s*\}|;)(?!\s*else\b)", code[close:]) or library_arms_alike(code, close)):
                verdict.idle.append("a branch that does the same either way")
                return
            verdict.decides = True
            return
        keeper = re.search(r"(?<![\w.>])((?:\w+\s*(?:\.|->)\s*)*\w+)\s*(?:\.|->)\s*(?:" + FOLLOW_KEEPERS + r")\s*$", opened)
        if keeper:
            node = follow_node(inner, node_of, constants) if "," not in inner else None
            kept = ("free", keeper.group(1), (node if node is not None else ("answer",),))
            follow_name(code, re.sub(r"\s+", "", keeper.group(1)).replace("->", "."), kept, statement, constants,
                        verdict, depth + 1)
            return
        call = re.search(r"(?:[\w:]+\s*(?:\.|->)\s*)*[\w:]+\s*$", opened)
        cursor = statement + call.start() if call else paren
        if not call and not opened.strip():
            break
    finish = cpp_statement_end(code, statement)
    whole = code[statement:finish].rstrip(";")
    if printed_into(code[statement:start]):
        verdict.idle.append("an answer only printed")
        return
    stripped = whole.strip()
    returned = re.match(r"\s*(?:co_)?return\b", whole)
    if returned:
        node = follow_node(whole[returned.end():], node_of, constants)
        decides = True if node is None else follow_decides(node, truth=False)
        if decides is None:
            verdict.lost.append("a return with too many values in it to work out both ways")
            return
        if not decides:
            verdict.idle.append("a return the same either way")
            return
        callee = follow_callee(code, statement)
        calls = [] if node is None or callee is None else \
            [call for call in re.finditer(r"(?<![\w.>:~])" + re.escape(callee[0]) + r"\s*\(", code)
             if not callee[1] <= call.start() < callee[2]]
        if not calls:
            # Returned to callers out of sight (another file's): the caller decides.
            verdict.decides = True
            return
        for call in calls:
            follow_reach(code, call.start(), past_parentheses(code, call.end() - 1), {callee[0]: node}, constants,
                         verdict, depth + 1)
        return
    assigned = re.match(r"\s*(?:" + FOLLOW_TYPES + r"(?=\s*[A-Za-z_]))??\s*((?:\w+\s*(?:\.|->)\s*)*\w+)\s*(\[[^\]]*\]\s*)?"
                        r"(=(?!=)|\|=|&=|\^=|\+=|-=|\{)", whole)
    if assigned and statement + assigned.end() <= start:
        target = re.sub(r"^this\.", "", re.sub(r"\s+", "", assigned.group(1)).replace("->", "."))
        right = whole[assigned.end():]
        if assigned.group(3) == "{":
            right = right[:right.rfind("}")] if "}" in right else right
        node = follow_node(right, node_of, constants)
        if node is None:
            node = ("free", right, (("answer",),))
        operator = assigned.group(3)
        if operator in ("|=", "&=", "^=", "+=", "-="):
            old = node_of.get(target, ("free", target, ()))
            node = ("bin", {"|=": "|", "&=": "&", "^=": "^", "+=": "+", "-=": "-"}[operator], old, node)
        if assigned.group(2):
            node = ("free", target + "[]", (node,))
        declared = re.match(r"\s*" + FOLLOW_TYPES + r"\s+" + re.escape(assigned.group(1)), whole) is not None and \
            not re.match(r"\s*(?:return|else|do)\b", whole)
        follow_name(code, target, node, finish, constants, verdict, depth + 1, declared=declared)
        return
    if re.fullmatch(r"\s*", code[statement:start]) and re.fullmatch(r"\s*;?\s*", code[end:finish]):
        verdict.idle.append("an answer dropped")
        return
    if re.match(r"\s*(?:\(\s*void\s*\)|static_cast\s*<\s*void\s*>|std\s*::\s*ignore\s*=|Q_UNUSED\b)", whole):
        verdict.idle.append("an answer put aside")
        return
    handed = re.match(r"\s*((?:\w+\s*(?:\.|->|::)\s*)*\w+)\s*\(", whole)
    if handed and statement + handed.end() <= start:
        # A function or lambda of this file: its parameter is followed through its body.
        callee = re.sub(r"\s+", "", handed.group(1))
        opening = statement + handed.end() - 1
        given = split_top(code[opening + 1:past_parentheses(code, opening) - 1], ",")
        offset, index = opening + 1, None
        for number, argument in enumerate(given):
            if offset <= start < offset + len(argument):
                index = number
            offset += len(argument) + 1
        defined = re.search(r"\b" + re.escape(callee.split(".")[-1].split("::")[-1]) +
                            r"\s*(?:=\s*\[[^\[\]]*\]\s*)?\(([^;{}()]*)\)\s*(?:const\s*)?(?:mutable\s*)?(?:noexcept\s*)?"
                            r"(?:override\s*)?(?:->\s*[\w:<>]+\s*)?\{", code)
        parameters = split_top(defined.group(1), ",") if defined else []
        if index is not None and index < len(parameters) and depth < 6:
            parameter = re.search(r"(\w+)\s*(?:=[^,]*)?$", parameters[index].strip())
            node = follow_node(given[index], node_of, constants)
            if parameter and node is not None:
                follow_name(code, parameter.group(1), node, defined.end(), constants, verdict, depth + 1, declared=True)
                return
        verdict.lost.append(f"an answer handed to {re.sub(chr(92) + 's+', '', handed.group(1))}, where it cannot be followed")
        return
    # What is left is an expression made a statement: with nothing in it that acts (a call, a write),
    # its value is dropped; a choice between the same two acts does the same either way.
    bare = whole.replace(FOLLOW_PLACEHOLDER, " ")
    if not re.search(r"\(|(?<![=!<>])=(?!=)|\+\+|--|<<|>>|\bdelete\b|\bthrow\b", bare):
        verdict.idle.append("an answer dropped")
        return
    arms = re.match(r"([^?]*)\?((?:[^:]|::)*):(.*)$", whole, re.S)
    if arms and start < statement + arms.start(2) and re.sub(r"\s+", "", arms.group(2)) == re.sub(r"\s+", "", arms.group(3)):
        verdict.idle.append("a choice between the same two acts")
        return
    verdict.decides = True


def follow_callee(code, statement):
    """(name, start, end) of the function or named lambda whose body holds the return at statement:
    its name, and the span of its definition (a call there is its own recursion, not a caller)."""
    at = statement
    while True:
        opening = opening_brace_before(code, at)
        if opening < 0:
            return None
        head = code[max(0, opening - 300):opening]
        if re.search(r"(?:\b(?:if|while|for|switch|catch)\s*\([^{}]*\)|\belse|\bdo|\btry)\s*$", head):
            at = opening
            continue
        break
    lambda_head = re.search(r"\b(\w+)\s*=\s*\[[^\[\]]*\]\s*(?:\([^()]*\))?\s*(?:mutable\s*)?(?:->\s*[\w:<>]+\s*)?$", head)
    function_head = re.search(r"\b(\w+)\s*\([^;{}]*\)\s*(?:const\s*)?(?:noexcept\s*)?(?:override\s*)?(?:->\s*[\w:<>]+\s*)?$",
                              head)
    found = lambda_head or function_head
    if not found or found.group(1) in ("if", "while", "for", "switch", "catch", "return"):
        return None
    return found.group(1), opening - len(head) + found.start(), past_braces(code, opening)


def follow_name(code, name, node, after, constants, verdict, depth, declared=False):
    """Every read of name from after on (to its block's end when declared there; anywhere in the file
    when it outlives the function, as a member does) reached with name bound to node."""
    if depth > 6:
        verdict.lost.append(f"an answer kept in {name}, followed too far")
        return
    pattern = follow_name_pattern(name)
    if not declared and "." not in name:
        # A local declared before in the same function lives to the end of its block.
        function = enclosing_function(code, after)
        local = None
        for made in re.compile(r"[\w>*&]\s+" + re.escape(name) + r"\s*[;={(\[]").finditer(
                code, function[0] if function else 0, after):
            if answer_block_end(code, made.start()) >= after:
                local = made
        if local is not None and function is not None:
            declared = local.start()
    limit = answer_block_end(code, after if declared is True else declared) if declared else len(code)
    reads = list(pattern.finditer(code, after, limit))
    if not declared and "." not in name:
        function_start = code.rfind("{", 0, after)
        # From the write on first, then what runs at other times (another function reading the member).
        reads = [read for read in pattern.finditer(code) if read.start() >= after] + \
            [read for read in pattern.finditer(code) if read.start() < function_start]
    # Kept inside a loop, it is read again by the loop's condition on the next turn.
    seen = {read.start() for read in reads}
    for loop in FOLLOW_LOOPS["loops"]:
        if loop[4] <= after <= loop[5] and (loop[4] < limit or not declared):
            # A loop that only waits again decides no more than how long it waits: its condition is no decision.
            rest = re.sub(r"[^;{}]*" + FOLLOW_PLACEHOLDER + r"[^;{}]*;", " ", code[loop[4]:loop[5] + 1])
            if not re.sub(r"[\s{}]", "", rest):
                continue
            head = (loop[0], loop[4]) if loop[1] != "do" else (loop[5], min(len(code), loop[5] + 400))
            reads += [read for read in pattern.finditer(code, *head) if read.start() not in seen]
    reads.sort(key=lambda read: (read.start() < after, read.start()))
    base = name.split(".")[0]
    if "." in name:
        # The whole it is a field of, handed on or returned, carries the answer with it.
        whole = re.compile(r"(?<![\w.>:])" + re.escape(base) + r"\b(?!\s*(?:\.|->))")
        reads += [read for read in whole.finditer(code, after, len(code))]
        reads.sort(key=lambda read: (read.start() < after, read.start()))
    nodes = [node]
    written_until = shadowed_until = 0
    for read in reads:
        if verdict.decides:
            return
        at = read.start()
        if after <= at < written_until or (at < after and at < written_until and written_until < after):
            continue
        if re.search(r"\[[^\[\]();]*$", code[:at]) and re.match(r"[^\[\]();]*\]\s*(?:\(|\{|mutable\b)", code[read.end():]):
            # Taken into a lambda: what its body does with it is read there.
            continue
        if at < shadowed_until and (at >= after or shadowed_until < after):
            continue
        opened_at = max(code.rfind(mark, 0, at) for mark in ";{}(,")
        declaring = re.fullmatch(r"\s*(?:(?:const|constexpr|static|volatile|mutable|unsigned|signed)\s+)*([A-Za-z_][\w:]*)"
                                 r"(?:\s*<[^;(){}]*>)?(?:\s*[*&]+\s*|\s+)", code[opened_at + 1:at])
        if "." not in name and declaring and declaring.group(1) not in FOLLOW_NOT_TYPES and \
                re.match(r"\s*(?:=(?!=)|\{|;|\(|\[|\)|,|:(?!:))", code[read.end():]):
            # Another of the same name declared: in its scope the name is not the answer.
            if re.match(r"\s*[),]", code[read.end():]):
                body = code.find("{", read.end())
                shadowed_until = past_braces(code, body) if body >= 0 else at
            else:
                shadowed_until = answer_block_end(code, at)
            continue
        rest = code[read.end():]
        if re.match(r"\s*(?:=(?!=))", rest) and re.search(r"[;{}]\s*$", code[:at]):
            finish = cpp_statement_end(code, at)
            right = code[read.end():finish].strip().lstrip("=").rstrip(";")
            reads_itself = pattern.search(right) is not None
            level = code[after:at].count("{") - code[after:at].count("}") if at >= after else 1
            if reads_itself:
                made = [follow_node(right, {name: n}, constants) for n in nodes]
                made = [n if n is not None else ("free", right, (("answer",),)) for n in made]
            else:
                made = [follow_node(right, {}, constants) or ("free", right, ())]
            nodes = (made if level == 0 else nodes + made)[:FOLLOW_KEPT]
            written_until = finish
            continue
        compound = re.match(r"\s*(\||&|\^|\+|-)=", rest)
        if compound and re.search(r"[;{}]\s*$", code[:at]):
            finish = cpp_statement_end(code, at)
            right = code[read.end() + compound.end():finish].rstrip(";")
            level = code[after:at].count("{") - code[after:at].count("}") if at >= after else 1
            made = []
            for n in nodes:
                part = follow_node(right, {name: n}, constants)
                made.append(("bin", compound.group(1), n, part if part is not None else ("free", right, (n,))))
            nodes = (made if level == 0 else nodes + made)[:FOLLOW_KEPT]
            written_until = finish
            continue
        if re.match(r"\s*(?:\.|->)\s*\w+\s*\(", rest) and re.search(r"[;{}]\s*$", code[:at]) and \
                re.match(r"\s*(?:\.|->)\s*\w+\s*\([^;]*\)\s*;", rest) and "." not in name:
            # A call made on what holds the answer, as a statement of its own: nothing is decided by it.
            verdict.idle.append(f"an answer kept in {name}, which is only called on")
            continue
        if read.group(0).strip() == base and "." in name:
            for n in nodes:
                follow_reach(code, at, read.end(), {base: ("free", base, (n,))}, constants, verdict, depth)
            continue
        for n in nodes:
            follow_reach(code, at, read.end(), {re.sub(r"\s+", "", read.group(0)).replace("->", "."): n}, constants,
                         verdict, depth)
    if not reads:
        verdict.idle.append(f"an answer kept in {name} and never read")


def follow_answer(code, start, end, constants):
    """Why the answer of the library wait at code[start:end] decides nothing when followed, or None."""
    if end - start < len(FOLLOW_PLACEHOLDER):
        return None
    if FOLLOW_LOOPS.get("code") is not code:
        # The file's loops, read once for all its waits (the answer marked in place moves no offset).
        FOLLOW_LOOPS.update(code=code, loops=cpp_loops_with_bodies(code))
    marked = code[:start] + FOLLOW_PLACEHOLDER + " " * (end - start - len(FOLLOW_PLACEHOLDER)) + code[end:]
    verdict = FollowVerdict()
    try:
        follow_reach(marked, start, start + len(FOLLOW_PLACEHOLDER), {}, follow_constants(code), verdict, 0)
    except (RecursionError, IndexError, ValueError, AttributeError, re.error) as error:
        return f"an answer the check could not follow ({type(error).__name__})"
    if verdict.decides:
        return None
    if verdict.lost:
        return verdict.lost[0]
    if verdict.idle:
        return verdict.idle[0]
    return "an answer that reaches no decision"


def answer_cpp(text):
    code, comments, _ = split_cpp(text)
    found = []

    report = statement_reporter(code, comments, found)

    constants = answer_constants(code)
    if "library" not in ANSWER_OFF:
        library_findings(code, report, constants)
    for match in ANSWER_HELPERS.finditer(code):
        if definition_of_a_helper(code, match.start()) or re.search(r"\b(?:bool|void|auto)\s+$",
                                                                    code[max(0, match.start() - 40):match.start()]):
            continue
        end = past_parentheses(code, match.end() - 1)
        if "dropped" not in ANSWER_OFF and not answer_read(code, match.start(), end):
            report(match.start(), "a wait whose answer is dropped")
            continue
        if "fixed" in ANSWER_OFF:
            continue
        arguments = code[match.end():end - 1]
        for body in re.findall(r"\{\s*return\b([^;{}]*);\s*\}", arguments):
            why = answer_predicate_fixed(body, constants)
            if why:
                report(match.start(), why)
                break
    # A loop with nothing in its body but its own count: a pause as long as the count takes.
    if "count" not in ANSWER_OFF:
        for match in re.finditer(r"\b(for|while)\s*\(", code):
            close = past_parentheses(code, match.end() - 1)
            if not re.match(r"\s*(?:\{\s*\}|;)", code[close:]):
                continue
            head = code[match.end():close - 1]
            parts = split_top(head, ";") if match.group(1) == "for" else ["", head, ""]
            if len(parts) != 3:
                continue
            counters = set(re.findall(r"(?:\+\+|--)\s*(\w+)|(\w+)\s*(?:\+\+|--|[-+]=)", parts[1] + ";" + parts[2]))
            counters = {a or b for a, b in counters}
            if counters and re.search(r"\b(?:" + "|".join(map(re.escape, counters)) + r")\b\s*(?:[<>!]=?|==)|"
                                      r"(?:[<>!]=?|==)\s*\b(?:" + "|".join(map(re.escape, counters)) + r")\b|"
                                      r"^\s*(?:\+\+|--)?\s*\w+\s*(?:\+\+|--)?\s*$", parts[1]):
                # A search that stops at what it finds reads a state: only a count against a number is a pause.
                if not re.search(r"\(|\[|->|\.", parts[1]):
                    report(match.start(), "a busy count")
    return found


def answer_python(text):
    import ast

    tree = python_tree(text)
    if tree is None:
        return []
    lines = text.split("\n")
    found = []

    def idle(body):
        return all(isinstance(s, ast.Pass) or (isinstance(s, ast.Expr) and isinstance(s.value, ast.Constant))
                   for s in body)

    for node in ast.walk(tree):
        busy = False
        if isinstance(node, ast.For) and idle(node.body) and not node.orelse:
            busy = True
        elif isinstance(node, ast.While) and not node.orelse:
            tested = {n.id for n in ast.walk(node.test) if isinstance(n, ast.Name)}
            steps = all(isinstance(s, ast.AugAssign) and isinstance(s.target, ast.Name) and s.target.id in tested
                        or isinstance(s, ast.Pass) for s in node.body)
            calls = any(isinstance(n, (ast.Call, ast.Attribute, ast.Subscript)) for n in ast.walk(node.test))
            busy = steps and not calls and any(isinstance(s, ast.AugAssign) for s in node.body)
        if busy and "count" not in ANSWER_OFF:
            number = node.lineno
            if not hash_reason(lines, (number, number - 1)):
                found.append((number, "a busy count"))
    return found


def answer_findings(text, kind):
    if kind == "cpp":
        return sorted(set(answer_cpp(text)))
    if kind == "python":
        return sorted(set(answer_python(text)))
    return []


# The attacker's probes and their look-alikes, each judged by running it: a
# row waits by the clock when its verdict is the same with the flag file there
# and not, and it took a while; a row that waits for a state fails without the
# state, or without the quiet it claims. The checker must agree with each run.
# Output that is there at once with the flag file (cat prints it), and never comes without it (cat
# waits on its input). A time-out long enough for cat to start on a loaded machine.
LIBRARY_ROW_STATE = ("    QStringList read;\n    if (QFile::exists(flag()))\n        read << flag();\n"
                     "    QProcess p;\n    p.start(QStringLiteral(\"cat\"), read);\n")
ANSWER_CPP_ROWS = [
    # (what, body of a test, waits by the clock)
    ("a dropped answer on a constant spelt as a comparison",
     "    int never = 0;\n    (void)waitUntil([&] { return never == 1; }, 300);\n", True),
    ("a dropped answer on a real state", "    (void)waitUntil([&] { return QFile::exists(flag()); }, 300);\n", True),
    ("a bare call", "    waitUntil([&] { return QFile::exists(flag()); }, 300);\n", True),
    ("an answer kept and never read",
     "    [[maybe_unused]] const bool seen = waitUntil([&] { return QFile::exists(flag()); }, 300);\n", True),
    ("the condition of an empty branch",
     "    if (waitUntil([&] { return QFile::exists(flag()); }, 300)) {\n    }\n", True),
    ("a tautology held", "    QList<int> v;\n    EXPECT_TRUE(stillTrueAfter(300, [&] { return v.size() >= 0; }));\n", True),
    ("a temporary's claim", "    EXPECT_TRUE(stillTrueAfter(300, [] { return QString().isEmpty(); }));\n", True),
    ("a claim or'ed with true",
     "    EXPECT_TRUE(stillTrueAfter(300, [&] { return !QFile::exists(flag()) || true; }));\n", True),
    ("a busy count", "    for (volatile long i = 0; i < 600000000; ++i) {\n    }\n", True),
    ("asserted", "    ASSERT_TRUE(waitUntil([&] { return QFile::exists(flag()); }, 300));\n", False),
    ("a branch that fails", "    if (!waitUntil([&] { return QFile::exists(flag()); }, 300))\n        FAIL();\n", False),
    ("kept and asserted",
     "    const bool seen = waitUntil([&] { return QFile::exists(flag()); }, 300);\n    EXPECT_TRUE(seen);\n", False),
    ("a quiet claim held", "    EXPECT_TRUE(stillTrueAfter(300, [&] { return !QFile::exists(flag()); }));\n", False),
    ("a count written by the condition",
     "    int n = 0;\n    EXPECT_TRUE(waitUntil([&] { n = QFile::exists(flag()) ? 1 : 0; return n == 1; }, 300));\n", False),
    ("a child's output in an empty branch",
     LIBRARY_ROW_STATE + "    if (p.waitForReadyRead(5000)) {\n    }\n", True),
    ("a child's output printed only",
     LIBRARY_ROW_STATE + "    const bool ended = p.waitForReadyRead(5000);\n    qDebug() << ended;\n", True),
    ("a child's output in a branch whose arms are the same",
     LIBRARY_ROW_STATE + "    if (p.waitForReadyRead(5000))\n        (void)QFile::exists(flag());\n"
     "    else\n        (void)QFile::exists(flag());\n", True),
    ("a child's output asserted or true",
     LIBRARY_ROW_STATE + "    EXPECT_TRUE(p.waitForReadyRead(5000) || true);\n", True),
    ("a child's output asserted", LIBRARY_ROW_STATE + "    ASSERT_TRUE(p.waitForReadyRead(5000));\n", False),
    ("a child's output deciding a branch that fails",
     LIBRARY_ROW_STATE + "    if (!p.waitForReadyRead(5000))\n        FAIL();\n", False),
    ("a child's output kept, then or'ed with true",
     LIBRARY_ROW_STATE + "    bool ok = p.waitForReadyRead(5000);\n    ok = ok || true;\n    EXPECT_TRUE(ok);\n", True),
    ("a child's output returned by a lambda whose call is dropped",
     LIBRARY_ROW_STATE + "    const auto ready = [&p] { return p.waitForReadyRead(5000); };\n    ready();\n", True),
    ("a child's output waited for while the child is open, a few times",
     LIBRARY_ROW_STATE + "    for (int i = 0; i < 2 && p.isOpen(); ++i)\n        p.waitForReadyRead(2000);\n", True),
    ("a child's output kept in a field and asserted",
     LIBRARY_ROW_STATE + "    struct {\n        bool ok = false;\n    } r;\n    r.ok = p.waitForReadyRead(5000);\n"
     "    EXPECT_TRUE(r.ok);\n", False),
    ("a child's output returned by a lambda whose call is asserted",
     LIBRARY_ROW_STATE + "    const auto ready = [&p] { return p.waitForReadyRead(5000); };\n    EXPECT_TRUE(ready());\n", False),
    ("two answers joined",
     "    EXPECT_TRUE(waitUntil([&] { return QCoreApplication::instance() != nullptr; }, 300) && waitUntil([&] { return QFile::exists(flag()); }, 300));\n",
     False),
]
ANSWER_PYTHON_ROWS = [
    ("a busy count", "for _ in range(2 * 10**7):\n    pass\n", True),
    ("a counter stepped", "n = 0\nwhile n < 2 * 10**7:\n    n += 1\n", True),
    ("a look at the state", "import os\nimport sys\nif not os.path.exists(os.environ['FLAG']):\n    sys.exit(1)\n", False),
]
ANSWER_HARNESS = r'''#include "Support/Capture/WaitUntil.h"
#include <QElapsedTimer>
#include <QFile>
#include <QList>
#include <QDebug>
#include <QProcess>
#include <QString>
#include <cstdio>
#include <cstdlib>
static int failures = 0;
struct Sink { template <class T> Sink &operator<<(const T &) { return *this; } };
#define EXPECT_TRUE(c) if (c) {} else (++failures, Sink())
#define ASSERT_TRUE(c) if (c) {} else return void(++failures)
#define FAIL() return void(++failures)
using namespace tandrel::test;
static QString flag() { return qEnvironmentVariable("FLAG"); }
'''
ANSWER_PYTHON_HARNESS = "import os, sys, time\nstart = time.monotonic()\ntry:\n    exec(compile(open(sys.argv[1]).read(), sys.argv[1], 'exec'))\nfinally:\n    open(os.environ['SPENT'], 'w').write(str(int((time.monotonic() - start) * 1000)))\n"


def answer_cpp_text(body):
    return '#include "Support/Capture/WaitUntil.h"\n#include <QFile>\n#include <gtest/gtest.h>\nusing namespace tandrel::test;\n' \
           "void probe()\n{\n" + body + "}\n"


def answer_runs():
    """Each row run with the flag file there and not: (verdicts, milliseconds without it), or a reason none ran."""
    import tempfile

    support = pathlib.Path(__file__).resolve().parent.parent
    with tempfile.TemporaryDirectory() as folder:
        root = pathlib.Path(folder)
        program = ANSWER_HARNESS
        for index, (_, body, _) in enumerate(ANSWER_CPP_ROWS):
            program += f"static void row{index}()\n{{\n{body}}}\n"
        program += "int main(int argc, char **argv)\n{\n    QCoreApplication app(argc, argv);\n" \
                   "    void (*rows[])() = {" + ", ".join(f"row{i}" for i in range(len(ANSWER_CPP_ROWS))) + "};\n" \
                   "    QElapsedTimer spent;\n    spent.start();\n    rows[std::atoi(argv[1])]();\n" \
                   "    QFile out(qEnvironmentVariable(\"SPENT\"));\n    out.open(QIODevice::WriteOnly);\n" \
                   "    out.write(QByteArray::number(spent.elapsed()));\n    out.close();\n    return failures ? 1 : 0;\n}\n"
        (root / "rows.cpp").write_text(program)
        (root / "rows.py").write_text(ANSWER_PYTHON_HARNESS)
        (root / "flag").write_text("x\n")
        lines = ["set -u", 'c++ -std=c++20 -fPIC -O0 -w -I' + shlex.quote(str(support)) + ' rows.cpp -o rows '
                 '$(pkg-config --cflags --libs Qt6Core) >compile.log 2>&1 || exit 3']
        for kind, rows in (("cpp", ANSWER_CPP_ROWS), ("python", ANSWER_PYTHON_ROWS)):
            for index, row in enumerate(rows):
                if kind == "python":
                    (root / f"p{index}.py").write_text(row[1])
                for present in (True, False):
                    name = f"{kind}{index}-{int(present)}"
                    run = f"./rows {index}" if kind == "cpp" else f"python3 rows.py p{index}.py"
                    lines.append(f"(FLAG={shlex.quote(str(root / ('flag' if present else 'absent')))} SPENT={name}.ms "
                                 f"{run} </dev/null >/dev/null 2>&1; echo $? >{name}.rc) &")
        lines.append("wait")
        (root / "runs.sh").write_text("\n".join(lines) + "\n")
        driver = subprocess.Popen(["bash", str(root / "runs.sh")], cwd=folder, stdin=subprocess.DEVNULL,
                                  stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, start_new_session=True)
        try:
            driver.wait(timeout=240)
        except subprocess.TimeoutExpired:
            os.killpg(driver.pid, signal.SIGKILL)
            driver.wait()
        if driver.returncode == 3:
            return None, "the rows did not compile: " + (root / "compile.log").read_text()[-2000:]
        results = {}
        for kind, rows in (("cpp", ANSWER_CPP_ROWS), ("python", ANSWER_PYTHON_ROWS)):
            for index in range(len(rows)):
                try:
                    codes = [(root / f"{kind}{index}-{p}.rc").read_text().strip() for p in (1, 0)]
                    spent = int((root / f"{kind}{index}-0.ms").read_text() or "0")
                except (OSError, ValueError):
                    return None, NOT_FINISHED + f"{kind} row {index} did not run to its end within 240 s"
                results[(kind, index)] = (codes[0] == codes[1], spent)
        return results, None


# A library wait's answer through names: (what, body after a started QProcess p, a pause). Each pause
# is missed with the following turned off: the rule is what finds it; those named before as well (for
# a wrong reason: their deciding twins were named too) are marked.
FOLLOWED_BEFORE = "a pause named before too"
FOLLOWED_ROWS = [
    ("a count with a look it does not move", "    for (int i = 0; i < 3 && p.isOpen(); ++i)\n        p.waitForReadyRead(5000);\n", True),
    ("kept, then only put in a container",
     "    std::vector<bool> log;\n    const bool ok = p.waitForReadyRead(5000);\n    log.push_back(ok);\n", True),
    ("kept, or'ed with true, asserted", "    bool ok = p.waitForReadyRead(5000);\n    ok = ok || true;\n    EXPECT_TRUE(ok);\n", True),
    ("kept, |= true, asserted", "    bool ok = p.waitForReadyRead(5000);\n    ok |= true;\n    EXPECT_TRUE(ok);\n", True),
    ("or'ed with a value against itself", "    EXPECT_TRUE(p.waitForReadyRead(5000) || p.state() == p.state());\n", True),
    ("a constant added to both sides", "    constexpr int one = 1;\n    EXPECT_GE(p.waitForReadyRead(5000) + one, one);\n", True),
    ("the larger of it and one", "    EXPECT_TRUE(std::max(int(p.waitForReadyRead(5000)), 1));\n", True),
    ("kept in a field, a local of the same name asserted",
     "    struct {\n        bool ok = false;\n    } r;\n    r.ok = p.waitForReadyRead(5000);\n    const bool ok = true;\n"
     "    EXPECT_TRUE(ok);\n", True),
    ("kept, asserted with its own negation", "    const bool ok = p.waitForReadyRead(5000);\n    EXPECT_TRUE(ok || !ok);\n", True),
    ("kept, compared with what it can never be", "    const bool ok = p.waitForReadyRead(5000);\n    EXPECT_NE(int(ok), 2);\n", True),
    ("kept, copied, the copy or'ed with true",
     "    const bool ok = p.waitForReadyRead(5000);\n    const bool seen = ok;\n    EXPECT_TRUE(seen || !false);\n", True),
    ("returned by a lambda, the call dropped",
     "    const auto ready = [&p] { return p.waitForReadyRead(5000); };\n    ready();\n", True),
    ("returned or'ed with true", "    const auto ready = [&p] { return p.waitForReadyRead(5000) || true; };\n    EXPECT_TRUE(ready());\n",
     True),
    ("handed to a function of unknown effect", "    const bool ok = p.waitForReadyRead(5000);\n    remember(ok);\n", True),
    ("kept, then a choice of the same value either way",
     "    const bool ok = p.waitForReadyRead(5000);\n    const int x = ok ? 1 : 1u;\n    EXPECT_EQ(x, 1);\n", True),
    ("kept, then another of its name declared in a block and asserted",
     "    const bool ok = p.waitForReadyRead(5000);\n    {\n        const bool ok = true;\n        EXPECT_TRUE(ok);\n    }\n", True),
    ("kept, or'ed with true as a statement", "    const bool ok = p.waitForReadyRead(5000);\n    ok || true;\n", True),
    ("kept, a choice between the same two acts",
     "    const bool ok = p.waitForReadyRead(5000);\n    ok ? p.write(\"a\") : p.write(\"a\");\n", True),
    ("a loop that only waits again, then or'ed with true",
     "    bool ok = false;\n    for (int i = 0; i < 3 && !ok; ++i)\n        ok = p.waitForReadyRead(1000);\n    EXPECT_TRUE(ok || true);\n",
     FOLLOWED_BEFORE),
    ("stored, the load or'ed with true",
     "    std::atomic<bool> seen{false};\n    seen.store(p.waitForReadyRead(5000));\n    EXPECT_TRUE(seen.load() || true);\n",
     FOLLOWED_BEFORE),
    ("handed to a lambda of the file that asserts it with its own negation",
     "    const bool ok = p.waitForReadyRead(5000);\n    const auto check = [](bool seen) { EXPECT_TRUE(seen || !seen); };\n"
     "    check(ok);\n", True),
    # The same, deciding.
    ("handed to a lambda of the file that asserts it",
     "    const bool ok = p.waitForReadyRead(5000);\n    const auto check = [](int, bool seen) { ASSERT_TRUE(seen); };\n"
     "    check(1, ok);\n", False),
    ("a loop that only waits again, then asserted",
     "    bool ok = false;\n    for (int i = 0; i < 3 && !ok; ++i)\n        ok = p.waitForReadyRead(1000);\n    EXPECT_TRUE(ok);\n", False),
    ("stored, the load asserted",
     "    std::atomic<bool> seen{false};\n    seen.store(p.waitForReadyRead(5000));\n    EXPECT_TRUE(seen.load());\n", False),
    ("kept, a choice between two acts", "    const bool ok = p.waitForReadyRead(5000);\n    ok ? p.write(\"a\") : p.kill();\n", False),
    ("kept, asserted in a block beside a local of its own",
     "    const bool ok = p.waitForReadyRead(5000);\n    {\n        const bool seen = true;\n        EXPECT_TRUE(ok && seen);\n    }\n",
     False),
    ("a count with a look it moves", "    for (int i = 0; i < 3 && !p.atEnd(); ++i)\n        p.waitForReadyRead(5000);\n", False),
    ("put in a container, the container asserted",
     "    std::vector<bool> log;\n    const bool ok = p.waitForReadyRead(5000);\n    log.push_back(ok);\n    EXPECT_TRUE(log.back());\n",
     False),
    ("kept, and'ed with the exit code, asserted",
     "    bool ok = p.waitForReadyRead(5000);\n    ok = ok && p.exitCode() == 0;\n    EXPECT_TRUE(ok);\n", False),
    ("or'ed with another state", "    EXPECT_TRUE(p.waitForReadyRead(5000) || p.state() == QProcess::NotRunning);\n", False),
    ("kept in a field, the field asserted",
     "    struct {\n        bool ok = false;\n    } r;\n    r.ok = p.waitForReadyRead(5000);\n    EXPECT_TRUE(r.ok);\n", False),
    ("kept, compared with one", "    const bool ok = p.waitForReadyRead(5000);\n    EXPECT_EQ(int(ok), 1);\n", False),
    ("returned by a lambda whose call decides a branch",
     "    const auto ready = [&p] { return p.waitForReadyRead(5000); };\n    if (!ready())\n        FAIL();\n", False),
    ("handed to a function, and asserted", "    const bool ok = p.waitForReadyRead(5000);\n    remember(ok);\n    ASSERT_TRUE(ok);\n",
     False),
    ("kept, then a choice that differs", "    const bool ok = p.waitForReadyRead(5000);\n    const int x = ok ? 1 : 2;\n    EXPECT_EQ(x, 1);\n",
     False),
]


def row_failures(label, found, expected, switches, words, saying="it shows nothing of it"):
    """What is wrong with one self-test row: found() finds something exactly when the row expects it to,
    and once it does, nothing with the rules that find it off (each set of switches given its rules,
    cleared after; none given, not asked); words names those rules."""
    got = found()
    if bool(got) != bool(expected):
        return [f"{label}: {'not found' if expected else 'found ' + str(got)}"]
    if not expected or not switches:
        return []
    for off, rules in switches:
        off.update(rules)
    try:
        return [f"{label}: found with {words} off, {saying}"] if found() else []
    finally:
        for off, _ in switches:
            off.clear()


def followed_failures():
    failures = []
    for what, body, pause in FOLLOWED_ROWS:
        text = ("#include <QProcess>\n#include <algorithm>\n#include <vector>\n#include <gtest/gtest.h>\nvoid remember(bool);\n"
                "TEST(Followed, Row)\n{\n    QProcess p;\n    p.start(\"cat\", {});\n" + body + "}\n")
        # Marked as named before too, a row is not asked to vanish with the following off.
        failures += row_failures(f"followed row {what!r}", lambda: findings_in(text, "FollowedTest.cpp"), pause,
                                 [(ANSWER_OFF, {"followed"})] if pause is True else [], "the following")
    return failures


def answer_failures():
    failures = []
    results, why = answer_runs()
    if results is None:
        return [why if why.startswith(NOT_FINISHED) else "the rows run for real: " + why]
    for kind, rows in (("cpp", ANSWER_CPP_ROWS), ("python", ANSWER_PYTHON_ROWS)):
        for index, (what, body, clock) in enumerate(rows):
            same, spent = results[(kind, index)]
            ran_clock = same and spent >= 100
            if ran_clock != clock:
                failures.append(f"{kind} row {what!r}: run, it {'waited by the clock' if ran_clock else 'waited for a state'}"
                                f" ({spent} ms without the state), the row says otherwise")
                continue
            text = answer_cpp_text(body) if kind == "cpp" else body
            # Found by these rules: with them off, the row is not seen.
            failures += row_failures(f"{kind} row {what!r}", lambda: findings_in(text, ".cpp" if kind == "cpp" else ".py"),
                                     clock, [(ANSWER_OFF, {"dropped", "fixed", "count", "library"}),
                                             (AS_READ_OFF, AS_READ_RULES)], "the new rules", "it shows nothing of them")
    return failures


# ---------------------------------------------------------------- as the compiler and interpreters read

# C++ is judged a second time as the compiler reads it (compiler_reading.py):
# splices, digraphs and the file's own macros undone by the real preprocessor.
# Then a pause is whatever reaches a primitive that blocks on time by any
# route: a call, its name taken as a value (a pointer, a reference, a
# std::function), a system call by a clock's name or by any number, inline
# assembly, a loop that only counts to a number. A wait for a condition that
# can never change (false, a constant, a lambda or function returning one,
# named or not) is a pause too, whatever its answer decides. In Python, code
# made at run time (exec, eval, compile of anything but a literal, pickle,
# marshal, an import of a computed name) cannot be read: it fails closed; a
# loop whose body only steps names over a count is a pause. In shell, a loop
# whose body does nothing (`:`, `true`, arithmetic, assignments) over a count.
AS_READ_OFF = set()
AS_READ_RULES = ("syscall", "taken", "count", "never", "computed", "compiled")
AS_READ_PAUSE_NAMES = ("sleep", "usleep", "nanosleep", "clock_nanosleep", "msleep", "sleep_for", "sleep_until", "qWait",
                   "qSleep", "thrd_sleep", "pause", "alarm", "select", "pselect", "poll", "ppoll", "epoll_wait",
                   "epoll_pwait", "sigtimedwait", "sigsuspend", "sem_timedwait", "pthread_cond_timedwait",
                   "timerfd_settime", "setitimer", "timer_settime", "sigwaitinfo", "mq_timedreceive")
AS_READ_TAKEN = re.compile(r"(?<![\w.>])((?:\w*\s*::\s*)*)(" + "|".join(AS_READ_PAUSE_NAMES) + r")\b(?!\s*\()")
AS_READ_ASSIGNED = r"(?:\+\+|--)\s*(\w+)|(\w+)\s*(?:\+\+|--)|(?<![\w.>])(\w+)\s*(?:[-+*/%|&^]|<<|>>)?=(?!=)"


def as_read_counters(statements):
    """Names the statements write, or None when one does more than write a name without a call."""
    names = set()
    for statement in (s.strip() for s in split_top(statements, ";")):
        if not statement:
            continue
        if re.search(r"[(\[\"']|->|\.(?!\d)", statement.replace("(void)", "")):
            return None
        written = [a or b or c for a, b, c in re.findall(AS_READ_ASSIGNED, statement)]
        if not written:
            return None
        names.update(written)
    return names


def as_read_cpp_counts(code):
    """Offsets of loops that only count: nothing in the body but writes of names, a condition reading no state."""
    found = []
    for match in re.finditer(r"\b(for|while)\s*\(", code):
        if match.group(1) == "while" and re.search(r"\}\s*$", code[:match.start()]):
            continue
        close = past_parentheses(code, match.end() - 1)
        head = code[match.end():close - 1]
        rest = code[close:]
        body = re.match(r"\s*(?:\{([^{}]*)\}|;)", rest) or re.match(r"\s*([^;{}]*;)", rest)
        if not body:
            continue
        parts = split_top(head, ";") if match.group(1) == "for" else ["", head, ""]
        if len(parts) != 3 or ":" in parts[1]:
            continue
        counters = as_read_counters((body.group(1) or "") + ";" + parts[2])
        if not counters:
            continue
        condition = parts[1]
        # Work kept after the loop (a string grown, a sum) is no count: only names the condition reads.
        if re.search(r"[(\[]|->|\.(?!\d)", condition) or not counters <= set(re.findall(r"\b[A-Za-z_]\w*", condition)):
            continue
        found.append(match.start())
    for match in re.finditer(r"\bdo\s*\{([^{}]*)\}\s*while\s*\(", code):
        condition = code[match.end():past_parentheses(code, match.end() - 1) - 1]
        counters = as_read_counters(match.group(1))
        if counters and not re.search(r"[(\[]|->|\.(?!\d)", condition) and \
                counters <= set(re.findall(r"\b[A-Za-z_]\w*", condition)):
            found.append(match.start())
    return found


def as_read_named_predicates(code):
    """What each lambda or function of the file that only returns gives back, by name."""
    bodies = {}
    for match in re.finditer(r"\b(\w+)\s*=\s*\[[^\]]*\]\s*(?:\([^()]*\)\s*)?(?:mutable\s*)?(?:->\s*\w+\s*)?"
                             r"\{\s*return\b([^;{}]*);\s*\}", code):
        bodies[match.group(1)] = match.group(2)
    for match in re.finditer(r"\bbool\s+(\w+)\s*\(\s*(?:void\s*)?\)\s*(?:const\s*)?(?:noexcept\s*)?"
                             r"\{\s*return\b([^;{}]*);\s*\}", code):
        bodies[match.group(1)] = match.group(2)
    return bodies


def as_read_cpp(text):
    code, comments, strings = split_cpp(text)
    found = []

    report = statement_reporter(code, comments, found)

    if "syscall" not in AS_READ_OFF:
        for match in re.finditer(r"\bsyscall\s*\(\s*([^,()]*(?:\([^()]*\))?[^,()]*)", code):
            number = match.group(1).strip()
            if not re.fullmatch(r"(?:SYS_|__NR_)\w+", number) or CLOCK_SYSCALLS.fullmatch(number):
                report(match.start(), "a system call that can pause (" + (number or "?") + ")")
        for match in re.finditer(r"(?<![\w.>])(?:asm|__asm__|__asm)\s*(?:volatile|__volatile__|inline|goto|\s)*\(", code):
            # An empty one is a compiler barrier: no instruction at all.
            if re.match(r'\s*""\s*[:)]', code[match.end():]) and \
                    not any(match.end() <= at < match.end() + 4 and literal.strip() for at, literal in strings):
                continue
            report(match.start(), "inline assembly, whose system calls cannot be read")
    if "taken" not in AS_READ_OFF:
        # A macro's body is judged where it is used, as the compiler reads it there.
        directives = [m.span() for m in re.finditer(r"^[ \t]*#(?:[^\n]|\\\n)*", code, re.M)]
        # A variable or member of the file's own by that name is not the primitive.
        declared = {m.group(1) for m in re.finditer(
            r"(?:(?<!\w)(?!(?:return|case|else|delete|new|throw|goto)\b)[A-Za-z_]\w*|>)\s*[*&]*\s+("
            + "|".join(AS_READ_PAUSE_NAMES) + r")\s*[;={\[,)]", code)}
        for match in AS_READ_TAKEN.finditer(code):
            if any(a <= match.start() < b for a, b in directives) or (not match.group(1) and match.group(2) in declared):
                continue
            following = code[match.end():match.end() + 2]
            if following.startswith("_") or re.match(r"\s*::", code[match.end():]):
                continue
            report(match.start(), match.group(2) + " taken by name")
    if "count" not in AS_READ_OFF:
        for offset in as_read_cpp_counts(code):
            report(offset, "a loop that only counts")
    if "never" not in AS_READ_OFF:
        named = as_read_named_predicates(code)
        constants = answer_constants(code)
        for match in re.finditer(r"(?<![\w.>])(?:(?:::)?\s*tandrel\s*::\s*test\s*::\s*|::\s*)?"
                                 r"(waitUntil|stillTrueAfter|qWaitFor)\s*\(", code):
            if definition_of_a_helper(code, match.start()) or re.search(r"\b(?:bool|void|auto)\s+$",
                                                                        code[max(0, match.start() - 40):match.start()]):
                continue
            arguments = split_top(code[match.end():past_parentheses(code, match.end() - 1) - 1], ",")
            predicate = arguments[1 if match.group(1) == "stillTrueAfter" and len(arguments) > 1 else 0].strip()
            body = named.get(re.sub(r"^&\s*", "", predicate))
            inline = re.fullmatch(r"\[[^\]]*\]\s*(?:\([^()]*\)\s*)?(?:mutable\s*)?(?:->\s*\w+\s*)?\{\s*return\b([^;{}]*);\s*\}",
                                  predicate)
            body = body if body is not None else (inline.group(1) if inline else None)
            if body is not None and answer_predicate_fixed(body, constants):
                report(match.start(), "a wait on a condition that can never change")
    return found


AS_READ_CODE_RUNNERS = {"exec", "eval", "compile", "__import__", "execfile"}
AS_READ_LOADERS = {"pickle", "_pickle", "cPickle", "marshal", "dill", "cloudpickle", "shelve", "jsonpickle", "copyreg"}


def as_read_python(text):
    import ast

    tree = python_tree(text)
    if tree is None:
        return []
    lines = text.split("\n")
    found = []

    def reason(number):
        return hash_reason(lines, (number, number - 1))

    def report(node, name):
        if not reason(node.lineno):
            found.append((node.lineno, name))

    def reads_state(node):
        return any(isinstance(n, (ast.Call, ast.Attribute, ast.Subscript, ast.Await, ast.Yield, ast.NamedExpr))
                   for n in ast.walk(node))

    def only_steps(body):
        """Names the body writes when it does nothing else (an `if` reading no state may leave), else None."""
        names = set()
        for statement in body:
            if isinstance(statement, ast.Pass) or (isinstance(statement, ast.Expr) and isinstance(statement.value, ast.Constant)):
                continue
            if isinstance(statement, (ast.Assign, ast.AugAssign)) and not reads_state(statement.value):
                targets = statement.targets if isinstance(statement, ast.Assign) else [statement.target]
                if not all(isinstance(t, ast.Name) for t in targets):
                    return None
                names.update(t.id for t in targets)
                continue
            if isinstance(statement, ast.If) and not reads_state(statement.test) and not statement.orelse and \
                    all(isinstance(s, (ast.Break, ast.Pass)) for s in statement.body):
                continue
            return None
        return names

    for node in ast.walk(tree):
        if "computed" not in AS_READ_OFF:
            if isinstance(node, ast.Call):
                called = node.func
                name = called.id if isinstance(called, ast.Name) else called.attr if isinstance(called, ast.Attribute) else None
                owner = called.value.id if isinstance(called, ast.Attribute) and isinstance(called.value, ast.Name) else None
                literal = node.args and isinstance(node.args[0], ast.Constant) and isinstance(node.args[0].value, str)
                if name in AS_READ_CODE_RUNNERS and owner in (None, "builtins") and not literal:
                    report(node, f"{name} of code made at run time")
                elif name == "import_module" and not literal:
                    report(node, "an import of a name made at run time")
                elif owner in AS_READ_LOADERS and name in ("loads", "load", "Unpickler", "open"):
                    report(node, f"{owner}.{name}, which runs what its data names")
                elif owner == "types" and name in ("FunctionType", "CodeType", "LambdaType"):
                    report(node, "a function made at run time")
            elif isinstance(node, ast.ImportFrom) and (node.module or "").split(".")[0] in AS_READ_LOADERS:
                report(node, f"{node.module}'s loaders, which run what their data names")
        if "count" not in AS_READ_OFF and isinstance(node, (ast.For, ast.While)) and not node.orelse:
            steps = only_steps(node.body)
            if steps is None:
                continue
            # Work kept after the loop (a list grown, a sum) is no count: only names the loop reads to go on.
            read = {n.id for s in node.body if isinstance(s, ast.If) for n in ast.walk(s.test) if isinstance(n, ast.Name)}
            if isinstance(node, ast.For):
                read |= {n.id for n in ast.walk(node.target) if isinstance(n, ast.Name)}
                counted = isinstance(node.iter, ast.Call) and isinstance(node.iter.func, ast.Name) and \
                    node.iter.func.id == "range" and not any(reads_state(a) for a in node.iter.args)
            else:
                read |= {n.id for n in ast.walk(node.test) if isinstance(n, ast.Name)}
                counted = not reads_state(node.test) and bool(steps)
            counted = counted and steps <= read
            if counted:
                report(node, "a loop that only counts")
    return found


AS_READ_IDLE_COMMANDS = {":", "true", "let"}


def as_read_shell(text):
    if "count" in AS_READ_OFF:
        return []
    tree = shell_tree(text)
    if tree is None:
        return []
    lines = text.split("\n")
    found = []

    def substitutes(node):
        return any(n.get("Type") in ("CmdSubst", "ProcSubst") for n in tree_nodes(node))

    def idle(statements):
        for statement in statements:
            command = statement.get("Cmd") or {}
            if statement.get("Redirs") or substitutes(statement):
                return False
            if command.get("Type") == "ArithmCmd":
                continue
            if command.get("Type") == "CallExpr":
                words = command.get("Args") or []
                if not words or word_literal(words[0]) in AS_READ_IDLE_COMMANDS:
                    continue
            return False
        return True

    def reads_nothing(statements):
        for statement in statements:
            command = statement.get("Cmd") or {}
            if statement.get("Redirs") or substitutes(statement):
                return False
            if command.get("Type") in ("ArithmCmd", "TestClause"):
                continue
            if command.get("Type") == "CallExpr" and command.get("Args") and \
                    word_literal(command["Args"][0]) in ("[", "test", ":", "true", "false") and \
                    not any(word_literal(w) in SHELL_FILE_TESTS for w in command["Args"]):
                continue
            return False
        return True

    for node in tree_nodes(tree):
        kind = node.get("Type")
        if kind not in ("ForClause", "WhileClause") or not node.get("Do") or not idle(node["Do"]):
            continue
        if kind == "WhileClause" and not reads_nothing(node.get("Cond") or []):
            continue
        number = node["Pos"]["Line"]
        if hash_reason(lines, (number, number - 1)):
            continue
        found.append((number, "a loop that does nothing over a count"))
    return found


def as_read_findings(text, kind):
    readers = {"cpp": as_read_cpp, "python": as_read_python, "shell": as_read_shell}
    return sorted(set(readers[kind](text))) if kind in readers else []


def as_compiled_findings(text, name, own_functions=frozenset(), folders=()):
    """Findings in the C++ the compiler reads, at the file's lines (a file of another kind it
    includes, found in folders, read in its place); a file it cannot read is one."""
    import compiler_reading

    if "compiled" in AS_READ_OFF:
        return []
    missing = [] if "included files" in ROUTE_RULES_OFF else compiler_reading.unread_includes(text, folders)
    if missing:
        return [(line, f"an #include of {included}, which is not in the tree, so its text cannot be judged")
                for line, included in missing]
    compiled, origin = compiler_reading.preprocessed(text, folders=() if "included files" in ROUTE_RULES_OFF
                                                     else folders)
    if compiled is None:
        return [(1, "the preprocessor cannot read it, so its waits cannot be judged: " + origin)]
    if compiler_reading.same_tokens(text, compiled):
        return []
    return sorted({(origin[number - 1], what) for number, what in findings_in(compiled, name, own_functions, "cpp")
                   if number <= len(origin) and origin[number - 1]})


# ---------------------------------------------------------------- waits nothing can answer, spins, clocks by any source

UNANSWERABLE_OFF = set()
UNANSWERABLE_RULES = ("qtwait", "spin", "clocksource", "unchanging", "socket")
# A loop body that does nothing but pass time: a call of one of these is no work.
UNANSWERABLE_NO_OPS = r"(?:(?:std\s*::\s*)?this_thread\s*::\s*yield|sched_yield|pthread_yield|QThread\s*::\s*yieldCurrentThread|" \
             r"_mm_pause|__builtin_ia32_pause|__yield|yield|std\s*::\s*atomic_signal_fence|std\s*::\s*atomic_thread_fence)"
# What reads the passing of time without calling a clock by name.
UNANSWERABLE_CLOCK_CODE = r"\b(?:(?:__rdtscp?|_rdtsc|getrusage|sysinfo|times|clock|last_write_time|lastModified|lastRead|" \
                 r"metadataChangeTime|fileTime|birthTime|get_cycles)\s*\(|(?:st_[amc]tim\w*|CLOCKS_PER_SEC)\b)"
UNANSWERABLE_CLOCK_FILES = re.compile(r"^/proc/(?:uptime|stat|self/stat|self/sched|\d+/stat|timer_list|loadavg|schedstat|"
                             r"self/schedstat|driver/rtc|interrupts)$|^/sys/class/rtc/|^/dev/rtc")


BRACE = re.compile(r"[{}]")


def block_at(code, offset):
    """(start, end) of the braced block opening at offset, or of the single statement there."""
    rest = re.match(r"\s*", code[offset:offset + 4000])
    at = offset + rest.end()
    if code.startswith("{", at):
        depth = 0
        for brace in BRACE.finditer(code, at):
            depth += 1 if brace.group() == "{" else -1
            if depth == 0:
                return at + 1, brace.start()
        return at + 1, len(code)
    end = code.find(";", at)
    return at, (len(code) if end < 0 else end + 1)


def cpp_loops_with_bodies(code):
    """(offset, kind, head, condition, body start, body end) of every for, while and do loop."""
    loops = []
    for match in re.finditer(r"\b(for|while)\s*\(", code):
        if match.group(1) == "while" and re.search(r"\}\s*$", code[:match.start()]) and \
                re.search(r"\bdo\s*\{", code[max(0, match.start() - 4000):match.start()]):
            continue
        close = past_parentheses(code, match.end() - 1)
        head = code[match.end():close - 1]
        start, end = block_at(code, close)
        if match.group(1) == "for":
            parts = split_top(head, ";")
            if len(parts) != 3:
                continue  # a range: it walks what is, it waits for nothing
            condition = parts[1]
        else:
            condition = head
        loops.append((match.start(), match.group(1), head, condition, start, end))
    for match in re.finditer(r"\bdo\s*\{", code):
        start, end = block_at(code, match.end() - 1)
        tail = re.match(r"\s*while\s*\(", code[end + 1:])
        if tail:
            at = end + 1 + tail.end() - 1
            loops.append((match.start(), "do", "", code[at + 1:past_parentheses(code, at) - 1], start, end))
    return loops


def unanswerable_idle(body):
    """True when a loop body only steps names and calls what does nothing: the loop only passes time."""
    for statement in (s.strip() for s in split_top(body, ";")):
        statement = re.sub(r"^\(void\)\s*", "", statement)
        if not statement or re.fullmatch(UNANSWERABLE_NO_OPS + r"\s*\(\s*\)", statement):
            continue
        if re.search(r"[\[\"'{}]|->|\.(?!\d)|\breturn\b|\bbreak\b|\bif\b", statement) or "(" in re.sub(
                r"\b(?:static_cast|long|int|double|unsigned)\s*<?[\w ]*>?\s*\(", "", statement):
            return False
        if not re.search(AS_READ_ASSIGNED, statement):
            return False
    return True


class FunctionBodies:
    """The file's functions' bodies by name, found when first asked for."""

    def __init__(self, code):
        self.code = code
        self.spans = {}

    def get(self, name):
        if name not in self.spans:
            self.spans[name] = None
            if name not in ("if", "for", "while", "switch", "catch", "return", "sizeof"):
                match = re.search(r"\b" + re.escape(name) + r"\s*\([^;{}()]*\)\s*(?:const\s*)?(?:noexcept\s*)?\{", self.code)
                if match:
                    self.spans[name] = block_at(self.code, match.end() - 1)
        return self.spans[name]


def reads_a_clock(code, strings, start, end, functions, depth=0):
    """What in code[start:end] (or a function of the file it calls) reads the passing of time, or None."""
    text = code[start:end]
    found = re.search(UNANSWERABLE_CLOCK_CODE, text)
    if found:
        return found.group(0).rstrip("( ")
    for at, literal in strings:
        if start <= at < end and UNANSWERABLE_CLOCK_FILES.search(literal):
            return literal
    if depth < 2:
        for call in re.finditer(r"\b(\w+)\s*\(", text):
            span = functions.get(call.group(1))
            if span and not span[0] <= start + call.start() < span[1]:
                why = reads_a_clock(code, strings, span[0], span[1], functions, depth + 1)
                if why:
                    return why
    return None


UNANSWERABLE_PLAIN_TYPES = re.compile(
    r"(?:(?:const|static|volatile|constexpr)\s+)*(?:(?:unsigned|signed|long|short)\s+)*(?:bool|int|long|short|char|double|"
    r"float|qint64|qint32|quint64|quint32|qsizetype|size_t|int64_t|uint64_t|auto|"
    r"std\s*::\s*(?:atomic(?:_bool|_int)?|vector|list|deque|map|set|unordered_map|unordered_set|string|optional)"
    r"(?:\s*<[^;{}()]*>)?|Q(?:List|Vector|Set|Hash|Map)\s*<[^;{}()]*>|QString|QStringList|QByteArray)\s*")


def declared_locally(code, name, function_start, at):
    """Offset of name's declaration between function_start and at, when it is a value of a plain type (a
    scalar, a standard or Qt container, an atomic, a struct of fields only) given only literals; else None:
    an object of any other class may be changed by what it was given or by its own methods."""
    pattern = r"(?<![\w.>:])" + re.escape(name) + r"\b"
    first = re.search(pattern, code[function_start:at])
    if not first:
        return None
    declared = function_start + first.start()
    end = code.find(";", declared)
    initializer = code[declared + len(name):end if end >= 0 else at]
    if re.search(r"[A-Za-z_]\w*", re.sub(r"\b(?:true|false|nullptr|\d[\w.']*)\b", " ", initializer)) or \
            not re.fullmatch(r"\s*(?:=\s*[^;]*|\{[^;{}]*\}|)\s*", initializer):
        return None
    before = code[function_start:declared].rstrip()
    if before.endswith("}"):
        depth = 0
        for index in range(len(before) - 1, -1, -1):
            depth += {"}": 1, "{": -1}.get(before[index], 0)
            if depth == 0:
                break
        fields = before[index + 1:-1]
        if "(" in fields or not re.search(r"\bstruct\s+\w*\s*$", before[:index]):
            return None
        return declared
    statement = re.split(r"[;{}]", before)[-1].strip()
    if "&" in statement or "*" in statement or not UNANSWERABLE_PLAIN_TYPES.fullmatch(statement + " "):
        return None
    return declared


UNANSWERABLE_READ_ONLY_CALLS = re.compile(r"(?:EXPECT|ASSERT)_\w+|QCOMPARE|QVERIFY\w*|static_cast|qPrintable|std\s*::\s*to_string")


def may_change(code, name, declared, function_end, predicate_span):
    """True when anything after the declaration writes name, or hands it on by address, reference or call."""
    first = re.compile(r"(?<![\w.>:])" + re.escape(name) + r"\b").search(code, declared)
    for match in re.finditer(r"(?<![\w.>:])" + re.escape(name) + r"\b", code[first.end():function_end]):
        at = first.end() + match.start()
        if predicate_span[0] <= at < predicate_span[1]:
            continue
        after = code[at + len(name):at + len(name) + 4]
        before = code[max(0, at - 3):at]
        if re.match(r"\s*(?:(?:[-+*/%|&^]|<<|>>)?=(?!=)|\+\+|--|\.|->|\[)", after) or \
                re.search(r"(?:\+\+|--|(?<!&)&)\s*$", before):
            return True
        if re.search(r"[(,]\s*$", before) and re.match(r"\s*[,)]", after):
            opened = code.rfind("(", 0, at)
            caller = re.search(r"([\w:]+)\s*$", code[max(0, opened - 60):opened])
            if not (caller and UNANSWERABLE_READ_ONLY_CALLS.fullmatch(caller.group(1).replace(" ", ""))):
                return True
    return False


def enclosing_function(code, at):
    """(start, end) of the outermost braces around at."""
    start = opening_brace_before(code, at)
    if start < 0:
        return None
    while (outer := opening_brace_before(code, start)) >= 0:
        start = outer
    return start + 1, block_at(code, start)[1]


UNANSWERABLE_NEVER_CALLS = re.compile(r"(?:QCoreApplication\s*::\s*|QGuiApplication\s*::\s*|QApplication\s*::\s*)?closingDown\s*\(\s*\)|"
                             r"(?:QCoreApplication\s*::\s*instance\s*\(\s*\)|qApp)\s*==\s*nullptr|"
                             r"nullptr\s*==\s*(?:QCoreApplication\s*::\s*instance\s*\(\s*\)|qApp)")
UNANSWERABLE_BOUND_CONSTANT = re.compile(r"std\s*::\s*bind\s*\(\s*std\s*::\s*(?:equal_to|not_equal_to|less|greater|less_equal|"
                                r"greater_equal|logical_and|logical_or)\s*(?:<[^<>]*>)?\s*(?:\(\s*\)|\{\s*\})\s*,\s*"
                                r"[-\w.']+\s*,\s*[-\w.']+\s*\)")


def unanswerable_predicate_unchanging(code, strings, predicate, predicate_span, at):
    """Why a wait's predicate can never change its answer, or None: only what is proven."""
    plain = predicate.strip()
    if UNANSWERABLE_BOUND_CONSTANT.fullmatch(plain) or re.fullmatch(r"&?\s*Q\w*Application\s*::\s*closingDown", plain):
        return "a condition nothing can change"
    lambda_body = re.fullmatch(r"\[[^\]]*\]\s*(?:\(\s*\)\s*)?(?:mutable\s*)?(?:->\s*\w+\s*)?\{\s*return\b([^;{}]*);\s*\}", plain)
    if not lambda_body:
        return None
    expression = lambda_body.group(1)
    if "getenv" in expression and re.search(r"\b(?:setenv|putenv|qputenv|unsetenv|qunsetenv|environ)\b", code):
        return None
    rest = UNANSWERABLE_NEVER_CALLS.sub(" 0 ", expression)
    rest = re.sub(r"(?:std\s*::\s*|::\s*)?(?:getenv|qgetenv|qEnvironmentVariableIsSet|qEnvironmentVariable)\s*\(\s*\"\"\s*\)",
                  " 0 ", rest)
    rest = re.sub(r"(?<=[\w\])])\s*(?:\.|->)\s*(?:empty|size|count|isEmpty|length|load|has_value|value|isNull|"
                  r"isValid|first|last|front|back)\s*\(\s*\)", "", rest)
    rest = re.sub(r"(?<=\w)\s*(?:\.|->)\s*[A-Za-z_]\w*(?!\s*\()", "", rest)
    if re.search(r"\w\s*\(|\[", rest):
        return None
    names = set(re.findall(r"(?<![\w.:])[A-Za-z_]\w*", re.sub(r"\b\d[\w.']*", " ", rest))) - ANSWER_KEYWORDS - {"nullptr"}
    function = enclosing_function(code, at)
    if not function:
        return None
    for name in names:
        declared = declared_locally(code, name, function[0], at)
        if declared is None or may_change(code, name, declared, function[1], predicate_span):
            return None
    return "a condition nothing in the test writes"


def unanswerable_cpp(text):
    code, comments, strings = split_cpp(text)
    found = []

    report = statement_reporter(code, comments, found)

    if "qtwait" not in UNANSWERABLE_OFF:
        # The shared wait answers the suite's mutation run; Qt's own cannot be told to.
        # QTRY_ in a GoogleTest test is named with Qt's other macros.
        for match in re.finditer(r"(?<![\w.>])(?:QTest\s*::\s*)?(qWaitFor)\s*\(", code):
            if definition_of_a_helper(code, match.start()):
                continue
            report(match.start(), f"{match.group(1)}, a wait the suite's switch (TANDREL_TEST_WAITS_ANSWER_NO) cannot "
                                  "answer, so no run can show its answer decides the test: use waitUntil")
    if "socket" not in UNANSWERABLE_OFF:
        # A time-out on a socket by its number (SO_RCVTIMEO is 20) reads as any other option: only a name says which.
        for match in re.finditer(r"(?<![\w.>])(?:::\s*)?setsockopt\s*\(", code):
            arguments = split_top(code[match.end():past_parentheses(code, match.end() - 1) - 1], ",")
            option = arguments[2].strip() if len(arguments) > 2 else ""
            if not re.fullmatch(r"(?:\w+\s*::\s*)*(?:SO|TCP|IP|IPV6|UDP|SCM|MSG)_[A-Z0-9_]+", option):
                report(match.start(), f"a socket option given as {option or '?'}, which may be a time-out: name it")
    loops = cpp_loops_with_bodies(code) if {"spin", "clocksource"} - UNANSWERABLE_OFF else []
    functions = FunctionBodies(code)
    for offset, kind, head, condition, start, end in loops:
        if "spin" not in UNANSWERABLE_OFF and unanswerable_idle(code[start:end]) and (kind != "for" or unanswerable_idle(split_top(head, ";")[2])) \
                and not re.search(r"[(\[]|->|\.(?!\d)", condition):
            report(offset, "a loop that only spins: its body passes time and nothing else")
            continue
        if "clocksource" not in UNANSWERABLE_OFF:
            forever = not condition.strip() or re.fullmatch(r"\s*(?:true|1)\s*", condition)
            head_at = code.find("(", offset) + 1
            span = (start, end) if forever else (head_at, head_at + len(head))
            why = reads_a_clock(code, strings, span[0], span[1], functions)
            if why:
                report(offset, f"a loop on the clock, read through {why}")
    if "unchanging" not in UNANSWERABLE_OFF:
        named = {}
        for match in re.finditer(r"\b(\w+)\s*=\s*(\[[^\]]*\]\s*(?:\([^()]*\)\s*)?(?:mutable\s*)?(?:->\s*\w+\s*)?"
                                 r"\{\s*return\b[^;{}]*;\s*\})", code):
            named[match.group(1)] = (match.group(2), match.start(2))
        for match in re.finditer(r"(?<![\w.>])(?:(?:::)?\s*tandrel\s*::\s*test\s*::\s*|QTest\s*::\s*)?"
                                 r"(waitUntil|stillTrueAfter|qWaitFor)\s*\(", code):
            if definition_of_a_helper(code, match.start()) or re.search(r"\b(?:bool|void|auto)\s+$",
                                                                        code[max(0, match.start() - 40):match.start()]):
                continue
            opened = match.end() - 1
            inside = code[opened + 1:past_parentheses(code, opened) - 1]
            arguments = split_top(inside, ",")
            index = 1 if match.group(1) == "stillTrueAfter" and len(arguments) > 1 else 0
            predicate = arguments[index]
            predicate_at = opened + 1 + sum(len(a) + 1 for a in arguments[:index])
            span = (predicate_at, predicate_at + len(predicate))
            held = named.get(re.sub(r"^&\s*", "", predicate.strip()))
            if held:
                predicate, span = held[0], (held[1], held[1] + len(held[0]))
            why = unanswerable_predicate_unchanging(code, strings, predicate, span, match.start())
            if why:
                report(match.start(), f"a wait on {why}: it can only time out")
    return found


# Clocks by other names than the ones every reader knows (those are judged with their deadlines above).
UNANSWERABLE_PY_CLOCK_ATTRIBUTES = {"getrusage", "times", "st_mtime", "st_mtime_ns", "st_ctime", "st_ctime_ns", "st_atime",
                           "st_atime_ns", "getmtime", "getctime", "getatime", "sysinfo", "boot_time", "cpu_times",
                           "clock_gettime", "clock_gettime_ns", "process_time", "thread_time", "process_time_ns",
                           "thread_time_ns", "uptime"}


def unanswerable_python(text):
    import ast

    tree = python_tree(text)
    if tree is None:
        return []
    lines = text.split("\n")
    found = []
    functions = {n.name: n for n in ast.walk(tree) if isinstance(n, (ast.FunctionDef, ast.AsyncFunctionDef))}

    def report(node, name):
        if not hash_reason(lines, (node.lineno, node.lineno - 1)):
            found.append((node.lineno, name))

    def clock_read(node, depth=0):
        for n in ast.walk(node):
            if isinstance(n, ast.Constant) and isinstance(n.value, str) and UNANSWERABLE_CLOCK_FILES.search(n.value):
                return n.value
            if isinstance(n, ast.Attribute) and n.attr in UNANSWERABLE_PY_CLOCK_ATTRIBUTES:
                return n.attr
            if depth < 2 and isinstance(n, ast.Call) and isinstance(n.func, ast.Name) and n.func.id in functions:
                why = clock_read(functions[n.func.id], depth + 1)
                if why:
                    return why
        return None

    def state_free(node):
        return not any(isinstance(n, (ast.Call, ast.Attribute, ast.Subscript, ast.Await, ast.Yield, ast.NamedExpr))
                       for n in ast.walk(node))

    def idle(body):
        for statement in body:
            if isinstance(statement, ast.Pass) or (isinstance(statement, ast.Expr) and isinstance(statement.value, ast.Constant)):
                continue
            if isinstance(statement, (ast.Assign, ast.AugAssign)) and state_free(statement.value) and all(
                    isinstance(t, ast.Name) for t in (statement.targets if isinstance(statement, ast.Assign) else [statement.target])):
                continue
            return False
        return True

    for node in ast.walk(tree):
        if not isinstance(node, (ast.For, ast.While)) or node.orelse:
            continue
        if "spin" not in UNANSWERABLE_OFF and idle(node.body):
            counted = (isinstance(node, ast.While) and state_free(node.test)) or (isinstance(node, ast.For) and
                isinstance(node.iter, ast.Call) and isinstance(node.iter.func, ast.Name) and node.iter.func.id == "range"
                and all(state_free(a) for a in node.iter.args))
            if counted:
                report(node, "a loop that only spins: its body passes time and nothing else")
                continue
        if "clocksource" not in UNANSWERABLE_OFF and isinstance(node, ast.While):
            forever = isinstance(node.test, ast.Constant) and node.test.value
            why = clock_read(node) if forever else clock_read(node.test)
            last = max(getattr(n, "lineno", node.lineno) for n in ast.walk(node))
            if why and not hash_reason(lines, range(node.lineno, last + 1)):
                report(node, f"a loop on the clock, read through {why}")
    return found


UNANSWERABLE_SHELL_CLOCK = re.compile(r"\$\{?(?:SECONDS|EPOCHSECONDS|EPOCHREALTIME)\b|\bdate\b|/proc/(?:uptime|stat)\b|"
                             r"\bstat\s+(?:-\w+\s+)*(?:-c|--format|--printf)|\bfind\b[^;]*-[nm]min|\bnewer\b|-nt\b|-ot\b")


def unanswerable_shell(text):
    tree = shell_tree(text)
    if tree is None:
        return []
    lines = text.split("\n")
    found = []

    def substitutes(node):
        return any(n.get("Type") in ("CmdSubst", "ProcSubst") for n in tree_nodes(node))

    def idle_command(command):
        if command.get("Type") in ("ArithmCmd", "LetClause"):
            return True
        if command.get("Type") == "BinaryCmd":
            return idle([command.get("X") or {}, command.get("Y") or {}])
        if command.get("Type") == "CallExpr":
            words = command.get("Args") or []
            return not words or word_literal(words[0]) in AS_READ_IDLE_COMMANDS | {"false"}
        return False

    def idle(statements):
        return all(not s.get("Redirs") and not substitutes(s) and not s.get("Background") and
                   idle_command(s.get("Cmd") or {}) for s in statements)

    def reason(number):
        return hash_reason(lines, (number, number - 1))

    encoded = text.encode()
    for node in tree_nodes(tree):
        kind = node.get("Type")
        if kind not in ("ForClause", "WhileClause") or not node.get("Do"):
            continue
        number = node["Pos"]["Line"]
        if reason(number):
            continue
        condition = node.get("Cond") or []
        if "spin" not in UNANSWERABLE_OFF and idle(node["Do"]) and (kind == "ForClause" or all(
                (s.get("Cmd") or {}).get("Type") in ("ArithmCmd", "TestClause") or idle([s]) for s in condition)):
            if not any(n.get("Type") == "ParamExp" and (n.get("Param") or {}).get("Value") in
                       ("SECONDS", "EPOCHSECONDS", "EPOCHREALTIME") for s in condition for n in tree_nodes(s)):
                found.append((number, "a loop that only spins: its body passes time and nothing else"))
                continue
        if "clocksource" not in UNANSWERABLE_OFF and kind == "WhileClause" and condition:
            start, end = condition[0]["Pos"]["Offset"], condition[-1]["End"]["Offset"]
            head = encoded[start:end].decode(errors="replace")
            if re.fullmatch(r"\s*(?:true|:)\s*", head):
                head = encoded[node["Do"][0]["Pos"]["Offset"]:node["Do"][-1]["End"]["Offset"]].decode(errors="replace")
            clock = UNANSWERABLE_SHELL_CLOCK.search(head)
            if clock:
                found.append((number, f"a loop on the clock, read through {clock.group(0).strip()}"))
    return found


def unanswerable_findings(text, kind):
    # Other rules, turned off to show each is needed, are shown alone: these overlap them.
    if RULES_OFF or OTHER_CLOCK_OFF or ANSWER_OFF or AS_READ_OFF:
        return []
    readers = {"cpp": unanswerable_cpp, "python": unanswerable_python, "shell": unanswerable_shell}
    return sorted(set(readers[kind](text))) if kind in readers else []


# The attacker's spellings and their plain twins: (file suffix, source, a pause).
AS_READ_ROWS = [
    (".cpp", "void f()\n{\n    std::this_thread::sleep_\\\nfor(std::chrono::milliseconds(300));\n}\n", True),
    (".cpp", "#define J(a, b) a%:%:b\nvoid f()\n{\n    std::this_thread::J(sleep, _for)(std::chrono::milliseconds(300));\n}\n", True),
    (".cpp", "void f()\n{\n    syscall(SYS_nanosleep, &ts, nullptr);\n}\n", True),
    (".cpp", "void f()\n{\n    syscall(35, &ts, nullptr);\n}\n", True),
    (".cpp", "void f()\n{\n    auto *s = ::sleep;\n    s(1);\n}\n", True),
    (".cpp", "void f()\n{\n    __asm__ volatile(\"mov $35, %%eax; syscall\" ::: \"memory\");\n}\n", True),
    (".cpp", "void f()\n{\n    for (volatile long i = 0; i < 300000000; i = i + 1) {\n    }\n}\n", True),
    (".cpp", "static bool never()\n{\n    return false;\n}\nvoid f()\n{\n    EXPECT_FALSE(waitUntil(never, 300));\n}\n", True),
    (".py", "exec(bytes.fromhex('696d706f72742074696d653b2074696d652e736c65657028302e3329').decode())\n", True),
    (".py", "import pickle\npickle.loads(b'ctime\\nsleep\\n(F0.3\\ntR.')\n", True),
    (".py", "x = 0\nwhile x < 3000000:\n    x = x + 1\n", True),
    (".sh", "#!/bin/bash\nfor i in $(seq 300000); do :; done\n", True),
    (".cpp", "void f()\n{\n    syscall(SYS_getpid);\n    __asm__ volatile(\"\" ::: \"memory\");\n    std::chrono::microseconds pause {};\n"
             "    (void)pause;\n}\n", False),
    (".cpp", "void f()\n{\n    QByteArray padding;\n    for (int n = 0; n < 600; ++n)\n        padding += \"# line\\n\";\n}\n", False),
    (".cpp", "#define J(a, b) a%:%:b\nvoid f()\n{\n    values.J(si, ze)();\n}\n", False),
    (".py", "values = []\nfor i in range(3):\n    values.append(i)\nexec('values = [1]')\n", False),
    (".sh", "#!/bin/bash\nfor i in $(seq 3); do echo \"$i\"; done\n", False),
]


def as_read_failures():
    failures = []
    for suffix, source, pause in AS_READ_ROWS:
        def found():
            return findings_in(source, suffix) + (as_compiled_findings(source, suffix) if suffix == ".cpp" else [])
        failures += row_failures(f"{suffix} {source!r}", found, pause, [(AS_READ_OFF, AS_READ_RULES)],
                                 "the rules read as compiled", "it shows nothing of them")
    return failures

# Waits no run can answer, spins, clocks by another name, waits on nothing written, and their plain twins:
# (file suffix, source, the rule that must name it, or None for a twin named by none).
UNANSWERABLE_ROWS = [
    (".cpp", "void f()\n{\n    bool ready = false;\n    QTimer::singleShot(0, [&] { ready = true; });\n"
             "    if (!QTest::qWaitFor([&] { return ready; }, 300))\n        return;\n}\n", "qtwait"),
    (".cpp", "void f()\n{\n    volatile long sink = 0;\n    for (long i = 0; i < 1000000000; ++i) {\n        sink += i;\n    }\n}\n", "spin"),
    (".cpp", "void f()\n{\n    for (int i = 0; i < 3000000; ++i)\n        std::this_thread::yield();\n}\n", "spin"),
    (".cpp", "static double up()\n{\n    std::ifstream f(\"/proc/uptime\");\n    double u = 0;\n    f >> u;\n    return u;\n}\n"
             "void f()\n{\n    const double start = up();\n    while (up() < start + 1.0) {\n    }\n}\n", "clocksource"),
    (".cpp", "void f()\n{\n    const auto t0 = __rdtsc();\n    long n = 0;\n    while (__rdtsc() - t0 < 3000000000ULL)\n        n += 1;\n}\n",
     "clocksource"),
    (".cpp", "void f()\n{\n    struct S { bool done = false; } s;\n    EXPECT_FALSE(waitUntil([&] { return s.done; }, 300));\n}\n",
     "unchanging"),
    (".cpp", "void f()\n{\n    std::vector<int> v;\n    EXPECT_TRUE(stillTrueAfter(300, [&] { return v.empty(); }));\n}\n", "unchanging"),
    (".cpp", "void f()\n{\n    EXPECT_FALSE(waitUntil([] { return std::getenv(\"NEVER\") != nullptr; }, 300));\n}\n", "unchanging"),
    (".cpp", "void f(int s)\n{\n    timeval tv { 1, 0 };\n    setsockopt(s, SOL_SOCKET, 20, &tv, sizeof tv);\n}\n", "socket"),
    (".cpp", "void f(int s)\n{\n    int one = 1;\n    setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);\n}\n", None),
    (".py", "total = 0\nfor k in range(10000000):\n    total = total + k * 2\n", "spin"),
    (".py", "import resource\nn = 0\nwhile resource.getrusage(resource.RUSAGE_SELF).ru_utime < 1:\n    n += 1\n", "clocksource"),
    (".sh", "#!/bin/bash\ni=0\nwhile [[ $i -lt 2000000 ]]; do let i++ || true; done\n", "spin"),
    (".sh", "#!/bin/bash\ni=0\nuntil ((i >= 2000000)); do ((i++)) || true; done\n", "spin"),
    (".sh", "#!/bin/bash\nend=$(($(date +%s) + 1))\nwhile [ \"$(date +%s)\" -lt \"$end\" ]; do :; done\n", "clocksource"),
    (".cpp", "void f()\n{\n    bool ready = false;\n    QTimer::singleShot(0, [&] { ready = true; });\n"
             "    EXPECT_TRUE(waitUntil([&] { return ready; }, 300));\n}\n", None),
    (".cpp", "void f()\n{\n    std::vector<int> v;\n    fill(v);\n    EXPECT_TRUE(waitUntil([&] { return !v.empty(); }, 300));\n}\n", None),
    (".cpp", "void f()\n{\n    EndOnSignal end(saves);\n    EXPECT_TRUE(waitUntil([&] { return !end.received.isEmpty(); }, 300));\n}\n", None),
    (".cpp", "void f()\n{\n    int status = 0;\n    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {\n    }\n"
             "    while (i < text.size() && text.at(i).isLetter())\n        ++i;\n    for (const auto &file : files)\n"
             "        stamps += file.lastModified().toSecsSinceEpoch();\n}\n", None),
    (".py", "n = 0\nwhile n < len(lines) and lines[n]:\n    n += 1\n", None),
    (".sh", "#!/bin/bash\nfor i in $(seq 3); do echo \"$i\"; done\n", None),
]


def unanswerable_failures():
    failures = []
    for suffix, source, rule in UNANSWERABLE_ROWS:
        kind = kind_of("x" + suffix, source)
        failures += row_failures(f"{suffix} {source!r}", lambda: unanswerable_findings(source, kind), rule,
                                 [(UNANSWERABLE_OFF, {rule})], f"the {rule} rule")
    return failures



# ---------------------------------------------------------------- descriptor waits' time-outs, Qt's other waits

# Rules a self-test row switches off to see it red (never off in a real run).
ROUTE_RULES_OFF = set()
# Waits on descriptors: (the time-out's argument, how it is given). A descriptor nobody
# writes makes any of them a pause as long as its time-out.
DESCRIPTOR_WAITS = {"poll": (2, "ms"), "epoll_wait": (3, "ms"), "epoll_pwait": (3, "ms"), "ppoll": (2, "timespec"),
                    "epoll_pwait2": (3, "timespec"), "select": (4, "timeval"), "pselect": (4, "timespec")}
NUMBER = re.compile(r"[-+]?(?:0[xX][0-9a-fA-F']+|\d[\d']*)(?:[uUlL]*)")
# Types a time-out is held in, before its name.
HOLDING_TYPES = r"(?:(?:const|constexpr|static|volatile|unsigned|signed|long|short|int|auto|std\s*::\s*)?\s*)*" \
                r"(?:int|long|short|auto|unsigned|qint64|qint32|int64_t|int32_t|uint32_t|time_t|suseconds_t|" \
                r"std\s*::\s*int64_t|std\s*::\s*int32_t|size_t)?"


def without_casts(expression):
    """The value under its casts and parentheses: static_cast<int>(x), int(x), (int)x, (x)."""
    value = expression.strip()
    while True:
        cast = re.fullmatch(r"(?:static_cast|reinterpret_cast|const_cast)\s*<[^<>]*>\s*\((.*)\)|"
                            r"(?:int|long|unsigned|qint64|int64_t|time_t)\s*\((.*)\)|"
                            r"\(\s*(?:int|long|unsigned|qint64|int64_t|time_t|unsigned\s+int)\s*\)\s*(.*)|\((.*)\)",
                            value, re.S)
        if not cast:
            return value
        inner = next(group for group in cast.groups() if group is not None).strip()
        if cast.group(4) is not None and past_parentheses(value, 0) != len(value):
            return value  # (a) + (b): not one parenthesis around all
        value = inner


def last_setting(code, name, at):
    """The expression last given to name before at (declared or assigned), or None."""
    found = None
    pattern = re.compile(r"(?<![\w.>])" + re.escape(name) + r"\s*(=(?!=)|\{|\((?=[^)]))")
    for match in pattern.finditer(code, 0, at):
        before = code[max(0, match.start() - 60):match.start()]
        if match.group(1) in ("{", "(") and not re.search(r"\b(?:" + HOLDING_TYPES.replace("?", "") + r"|timeval|"
                                                          r"timespec|struct\s+\w+)\s*$", before):
            continue  # a call, not a declaration
        if match.group(1) == "=":
            end = code.find(";", match.end())
            found = code[match.end():end if end >= 0 else len(code)]
        else:
            close = {"{": "}", "(": ")"}[match.group(1)]
            opened = match.end() - 1
            depth, index = 0, opened
            for index in range(opened, min(len(code), opened + 400)):
                depth += {"(": 1, "{": 1, ")": -1, "}": -1}.get(code[index], 0)
                if depth == 0:
                    break
            found = code[opened:index + 1]
            if close == ")":
                found = found[1:-1]
    return found


def time_out_value(code, expression, at, depth=0):
    """A time-out's value where it reaches the call: a number, "a deadline" (a deadline timer's
    remaining time), or None when the check cannot show which."""
    value = without_casts(expression)
    if re.search(r"\bremaining\w*\s*\(", value):
        return "a deadline"
    if NUMBER.fullmatch(value):
        return int(value.replace("'", "").rstrip("uUlL"), 0)
    if depth > 6:
        return None
    names = set(re.findall(r"\b[A-Za-z_]\w*\b", value))
    if not names and re.fullmatch(r"[-+*/%()\s\d'xXa-fA-FuUlL]+", value):
        try:
            return int(eval(re.sub(r"(?<=\d)[uUlL]+", "", value.replace("'", "")), {"__builtins__": {}}))
        except Exception:
            return None
    if not names or not re.fullmatch(r"[\w\s+\-*/%()']+", value):
        return None
    numbers = {}
    for name in names:
        given = last_setting(code, name, at)
        if given is None:
            return None
        held = time_out_value(code, given, code.rfind(name, 0, at), depth + 1)
        if held == "a deadline":
            return held
        if held is None:
            return None
        numbers[name] = held
    return time_out_value(code, re.sub(r"\b[A-Za-z_]\w*\b", lambda m: str(numbers[m.group(0)]), value), at, depth + 1)


def time_structure_value(code, expression, at):
    """A timeval or timespec's time where it reaches the call: 0 when every field is none, a
    positive number, "none" for a null pointer (no time-out), or None when unknown."""
    value = without_casts(expression)
    if re.fullmatch(r"nullptr|NULL|0", value):
        return "none"
    held = re.fullmatch(r"&\s*(\w+)", value)
    if not held:
        return None
    name = held.group(1)
    declared = re.search(r"\b(?:struct\s+)?(?:timeval|timespec)\s+(?:\w+\s*(?:\{[^{};]*\}|\([^();]*\))?\s*,\s*)*"
                         + re.escape(name) + r"\s*(=\s*)?(\{[^{};]*\}|\([^();]*\))?", code[:at])
    if not declared:
        return None
    start = declared.end()
    fields = [f for f in split_top((declared.group(2) or "{}")[1:-1], ",") if f.strip()]
    values = [time_out_value(code, f.split("=", 1)[-1], declared.start()) for f in fields]
    for setting in re.finditer(r"(?<![\w.>])" + re.escape(name) + r"\s*\.\s*(tv_\w+)\s*=(?!=)\s*([^;]*);", code[start:at]):
        values.append(time_out_value(code, setting.group(2), start + setting.start()))
    if any(v is None or v == "a deadline" for v in values):
        return None if any(v is None for v in values) else "a deadline"
    if re.search(r"(?<![\w.>])" + re.escape(name) + r"\s*\.\s*tv_\w+\s*(?:[-+*/]=|\+\+|--)|(?:\+\+|--)\s*"
                 + re.escape(name) + r"\s*\.", code[start:at]) or \
            re.search(r"\b\w+\s*\(\s*&\s*" + re.escape(name) + r"\b", code[start:at]):
        return None  # changed some other way, or handed to a function that may fill it
    return max([v for v in values if isinstance(v, int)] + [0])


def inside_a_loop_looking_again(code, offset):
    """A deadline's remaining time is a bound only for a loop that looks again at a state: the
    innermost loop around offset reads something besides the clock in its condition, or leaves
    by a break or a return of its own (a statement apart from the wait itself)."""
    around = [loop for loop in cpp_loops_with_bodies(code) if loop[4] <= offset <= loop[5]]
    if not around:
        return False
    _, _, _, condition, start, end = max(around, key=lambda loop: loop[4])
    left = re.sub(r"(?:\b\w+\s*(?:\.|->)\s*)*" + CLOCK_WORDS + r"[^()]*\)?", " ", condition)
    if re.search(r"\b(?!(?:true|false|nullptr|const|auto|int|qint64)\b)[A-Za-z_]\w*", left):
        return True
    opened = code.find("(", offset)
    call_end = past_parentheses(code, opened) if opened >= 0 else offset
    before = re.sub(r"(?:\breturn\s+)?(?:\(\s*void\s*\)\s*)?(?:::\s*)?$", "", code[start:offset])
    rest = before + " " + code[call_end:end]
    return re.search(r"\b(?:break|return)\b", rest) is not None


def descriptor_time_out_findings(text):
    """Waits on descriptors whose time-out, where it reaches the call, may be a positive time that
    is not a deadline's remaining time: with a descriptor nobody writes, each is a pause."""
    if "descriptor time-outs" in ROUTE_RULES_OFF:
        return []
    code, comments, _ = split_cpp(text)
    found = []
    for match in re.finditer(r"(?<![\w.>$])(?:::\s*)?(poll|ppoll|select|pselect|epoll_wait|epoll_pwait2?)\s*\(", code):
        if re.search(r"\b(?:int|void|auto|bool|static|inline)\s+(?:\w+\s*::\s*)*$", code[max(0, match.start() - 40):match.start()]):
            continue  # a definition or declaration of a function of that name
        name = match.group(1)
        opened = match.end() - 1
        arguments = split_top(code[opened + 1:past_parentheses(code, opened) - 1], ",")
        index, given = DESCRIPTOR_WAITS[name]
        if len(arguments) <= index:
            continue
        if given == "ms":
            value = time_out_value(code, arguments[index], match.start())
            if isinstance(value, int) and value <= 0:
                continue
        else:
            value = time_structure_value(code, arguments[index], match.start())
            if value in ("none", 0):
                continue
        if value == "a deadline" and inside_a_loop_looking_again(code, match.start()):
            continue
        # A reason excuses a time-out, not a deadline's remaining time outside a loop that looks again.
        if value != "a deadline" and cpp_statement_reason(code, comments, match.start()):
            continue
        said = f"a time-out of {value} ({given})" if isinstance(value, int) else \
            "a deadline's remaining time and no loop around it looking again at a state" if value == "a deadline" else \
            "a time-out this check cannot show is none, zero or a deadline's remaining time"
        found.append((cpp_statement_lines(code, match.start())[0], f"{name} with {said}: a descriptor nobody "
                      "writes makes it a pause that long " + ("(look again at a state in a loop around it, or wait "
                                                              "through waitUntil)" if value == "a deadline" else
                                                              "(wait through waitUntil, or give it a deadline's remaining "
                                                              "time in a loop that looks again at a state)")))
    return found


def qt_wait_findings(text):
    """Qt's waits the suite's switch cannot answer: for a window (use waitUntilExposed or
    waitUntilActive) and a signal spy's."""
    if "Qt's waits" in ROUTE_RULES_OFF:
        return []
    code, comments, _ = split_cpp(text)
    found = []

    report = statement_reporter(code, comments, found)

    for match in re.finditer(r"(?<![\w.>])(?:QTest\s*::\s*)?(qWaitForWindow\w*)\s*\(", code):
        report(match.start(), f"{match.group(1)}, a wait the suite's switch (TANDREL_TEST_WAITS_ANSWER_NO) cannot "
                              "answer: use waitUntilExposed or waitUntilActive (Support/Capture/WindowWaits.h)")
    spies = set(re.findall(r"\bQSignalSpy\s*\*?\s*(\w+)\s*[({=]", code))
    for match in re.finditer(r"(?<![\w.>])(\w+)\s*(?:\.|->)\s*wait\s*\(", code):
        if match.group(1) in spies:
            report(match.start(), "QSignalSpy::wait, a wait the suite's switch cannot answer: use waitUntil on the "
                                  "spy's count")
    return found


def route_findings(text, kind):
    if kind != "cpp" or RULES_OFF or OTHER_CLOCK_OFF or ANSWER_OFF or AS_READ_OFF or UNANSWERABLE_OFF:
        return []
    return sorted(set(descriptor_time_out_findings(text) + qt_wait_findings(text)))


# Each row: (source, the rule that must name it, or None for a plain twin). Every pause
# here is also compiled and run by checks_attacked.py.
ROUTE_ROWS = [
    ("void f()\n{\n    int p[2];\n    pipe(p);\n    pollfd w { p[0], POLLIN, 0 };\n    int ms = 1000;\n    (void)::poll(&w, 1, ms);\n}\n",
     "descriptor time-outs"),
    ("int f()\n{\n    int p[2];\n    pipe(p);\n    pollfd w { p[0], POLLIN, 0 };\n    const int settle = 300;\n"
     "    const int twice = settle * 2;\n    return ::poll(&w, 1, twice);\n}\n", "descriptor time-outs"),
    ("int f(int fd)\n{\n    fd_set r;\n    FD_ZERO(&r);\n    FD_SET(fd, &r);\n    timeval tv {};\n    tv.tv_sec = 1;\n"
     "    return ::select(fd + 1, &r, nullptr, nullptr, &tv);\n}\n", "descriptor time-outs"),
    ("int f(int e, int ms)\n{\n    epoll_event ev;\n    return epoll_wait(e, &ev, 1, ms);\n}\n", "descriptor time-outs"),
    ("void f(QWidget &w)\n{\n    w.show();\n    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));\n}\n", "Qt's waits"),
    ("void f(QWidget &w)\n{\n    if (!QTest::qWaitForWindowActive(&w, 1000))\n        return;\n}\n", "Qt's waits"),
    ("void f(QObject *o)\n{\n    QSignalSpy spy(o, &QObject::destroyed);\n    EXPECT_TRUE(spy.wait(1000));\n}\n", "Qt's waits"),
    ("int f(int fd)\n{\n    QDeadlineTimer deadline(5000);\n    pollfd w { fd, POLLIN, 0 };\n"
     "    const int left = static_cast<int>(deadline.remainingTime());\n    return ::poll(&w, 1, left);\n}\n", "descriptor time-outs"),
    ("int f(int fd)\n{\n    QDeadlineTimer deadline(1000);\n    pollfd w { fd, POLLIN, 0 };\n"
     "    while (!deadline.hasExpired())\n        (void)::poll(&w, 1, int(deadline.remainingTime()));\n    return 0;\n}\n",
     "descriptor time-outs"),
    ("int f(int fd)\n{\n    QDeadlineTimer deadline(5000);\n    pollfd w { fd, POLLIN, 0 };\n    while (!deadline.hasExpired()) {\n"
     "        if (::poll(&w, 1, int(deadline.remainingTime())) > 0)\n            return 1;\n    }\n    return 0;\n}\n", None),
    ("int f(int fd, const bool &done)\n{\n    QDeadlineTimer deadline(5000);\n    pollfd w { fd, POLLIN, 0 };\n"
     "    while (!done && !deadline.hasExpired())\n        (void)::poll(&w, 1, int(deadline.remainingTime()));\n    return 0;\n}\n", None),
    ("int f(int fd)\n{\n    pollfd w { fd, POLLIN, 0 };\n    int ms = 0;\n    (void)::poll(&w, 1, -1);\n"
     "    return ::poll(&w, 1, ms);\n}\n", None),
    ("int f(int fd)\n{\n    fd_set r;\n    timeval tv { 0, 0 };\n    return ::select(fd + 1, &r, nullptr, nullptr, &tv);\n}\n", None),
    ("void f(QWidget &w)\n{\n    w.show();\n    ASSERT_TRUE(tandrel::test::waitUntilExposed(&w));\n"
     "    view->selectionModel()->select(index, QItemSelectionModel::Select);\n}\n", None),
]


# Script tests whose tools run a command, each pausing when run (a throw-away repository),
# and plain twins: (source, pauses).
GIT_COMMAND_ROWS = [
    ("#!/bin/bash\ngit rebase -x 'sleep 1' HEAD~1\n", True),
    ("#!/bin/bash\ngit -C repo rebase -x'sleep 1' --root\n", True),
    ("#!/bin/bash\ngit bisect run sleep 1\n", True),
    ("#!/bin/bash\ngit submodule foreach 'sleep 1'\n", True),
    ("#!/bin/bash\ngit difftool -x 'sleep 1' HEAD~1\n", True),
    ("#!/bin/bash\ngit rebase -x true HEAD~1\ngit bisect run test -f a\ngit grep -n sleep\n", False),
]


# Pauses a `clock:` reason stands beside: (suffix, source, whether the excuse is refused).
EXCUSED_PAUSE_ROWS = [
    (".cpp", "void f()\n{\n    QTest::qWait(16000); // clock: a quiet while shows that nothing comes\n}\n", True),
    (".cpp", "void f()\n{\n    usleep(1000000); // clock: under the deadline above\n    usleep(1000000); // clock: again\n"
             "    std::this_thread::sleep_for(std::chrono::seconds(20)); // clock: the behaviour under test\n}\n", True),
    (".cpp", "void f()\n{\n    for (int i = 0; i < 30; ++i)\n        QThread::msleep(200); // clock: a quiet while\n}\n", True),
    (".cpp", "void f(int ms)\n{\n    QThread::msleep(ms); // clock: the length asked\n}\n", True),
    (".cpp", "constexpr int kLong = 17000;\nvoid f()\n{\n    QTest::qWait(kLong + 1); // clock: a quiet while\n}\n", True),
    (".py", "import time\nfor _ in range(30):\n    time.sleep(0.2)  # clock: a quiet while\n", True),
    (".py", "import time\ntime.sleep(20)  # clock: a quiet while\n", True),
    (".cpp", "void f()\n{\n    QTest::qWait(1200); // clock: a quiet while shows that nothing comes\n}\n", False),
    (".cpp", "constexpr int kGrain = 50;\nvoid f()\n{\n    std::this_thread::sleep_for(std::chrono::milliseconds(kGrain));"
             " // clock: the time stamps' own grain\n}\n", False),
    (".cpp", "void f(int ms)\n{\n    QThread::msleep(std::min(ms, 2000)); // clock: the length asked, at most two seconds\n}\n", False),
    (".cpp", "void f()\n{\n    for (const int ms : { 0, 450, 900 })\n        QThread::msleep(static_cast<unsigned long>(ms)); // clock: each length\n}\n",
     False),
    (".cpp", "void f()\n{\n    for (const int ms : { 9000, 9000 })\n"
             "        QThread::msleep(static_cast<unsigned long>(ms)); // clock: each length\n}\n", True),
    (".cpp", "void f()\n{\n    for (const int ms : { 0, 450, 900 }) {\n        run(ms);\n    }\n    const int ms = 450;\n"
             "    QThread::msleep(static_cast<unsigned long>(ms)); // clock: one length\n}\n", True),
    (".cpp", "void f(QFile &f)\n{\n    // clock: between looks, under the deadline\n    while (!f.exists() && !deadline.hasExpired())\n"
             "        QThread::msleep(std::max(1, wanted)); // clock: between looks, under the deadline\n}\n", False),
    (".py", "import time\ntime.sleep(0.5)  # clock: a quiet while\n", False),
    # All the pauses of a body together, of any kind, with their units from the call.
    (".cpp", "void f()\n{\n    QThread::msleep(10); QThread::sleep(20); // clock: a quiet while\n}\n", True),
    (".cpp", "void f()\n{\n    QThread::msleep(8000); // clock: a quiet while\n    QThread::msleep(8000); // clock: again\n}\n", True),
    (".cpp", "void f()\n{\n    QThread::msleep(8000); // clock: a quiet while\n}\nvoid g()\n{\n    QThread::msleep(8000); // clock: again\n}\n",
     False),
    (".cpp", "void f()\n{\n    ::poll(nullptr, 0, 20000); // clock: a quiet while\n}\n", True),
    (".cpp", "void f()\n{\n    cv.wait_for(held, std::chrono::seconds(20)); // clock: a quiet while\n}\n", True),
    (".cpp", "#define milliseconds seconds\nvoid f()\n{\n    std::this_thread::sleep_for(std::chrono::milliseconds(20)); // clock: a quiet while\n}\n",
     True),
    (".cpp", "constexpr int k = 100;\n#define k 20000\nvoid f()\n{\n    QThread::msleep(k); // clock: a quiet while\n}\n", True),
    (".cpp", "static void p()\n{\n    QThread::msleep(8000); // clock: a quiet while\n}\nvoid f()\n{\n    p();\n    p();\n}\n", True),
    (".cpp", "void f()\n{\n    QThread::msleep(5000); // clock: a quiet while\n    QThread::msleep(5000); // clock: again\n}\n", False),
    (".py", "import threading\nthreading.Event().wait(20)  # clock: a quiet while\n", True),
    (".py", "import time\n[time.sleep(8) for _ in range(3)]  # clock: a quiet while\n", True),
    (".py", "import time\ntime.sleep(8)  # clock: a quiet while\ntime.sleep(8)  # clock: again\n", True),
    (".py", "import time\ndef f():\n    time.sleep(8)  # clock: a quiet while\ndef g():\n    time.sleep(8)  # clock: again\n", False),
    (".sh", "#!/bin/bash\nsleep 20 # clock: a quiet while\n", True),
    (".sh", "#!/bin/bash\nsleep 8 # clock: a quiet while\nread -t 8 x # clock: again\n", True),
    (".sh", "#!/bin/bash\nsleep 2 # clock: a quiet while\n", False),
]


def excused_pause_failures():
    failures = []
    for suffix, source, refused in EXCUSED_PAUSE_ROWS:
        kind = kind_of("x" + suffix, source)
        kept = findings_in(source, "x" + suffix)
        excused = findings_in(without_reasons(source), "x" + suffix, kind=kind)
        found = excused_pause_findings(source, kind, kept, excused)
        if bool(found) != refused:
            failures.append(f"{suffix} {source!r}: {'excused' if refused else 'refused ' + str(found)}")
        elif refused:
            RULES_OFF.add("excused pauses")
            try:
                if excused_pause_findings(source, kind, kept, excused):
                    failures.append(f"{suffix} {source!r}: found with the excused pauses rule off")
            finally:
                RULES_OFF.discard("excused pauses")
    return failures


def route_failures():
    failures = []
    for source, pauses in GIT_COMMAND_ROWS:
        failures += row_failures(f".sh {source!r}", lambda: findings_in(source, ".sh"), pauses,
                                 [(ROUTE_RULES_OFF, {"git's commands"})], "the git's commands rule")
    for source, rule in ROUTE_ROWS:
        failures += row_failures(f".cpp {source!r}", lambda: route_findings(source, "cpp"), rule,
                                 [(ROUTE_RULES_OFF, {rule})], f"the {rule} rule")
    return failures


def shell_line_rows_failures():
    failures = []
    for name, source, expected in SHELL_LINE_SELF_TEST:
        got = len(shell_lines_in(source, name))
        if got != expected:
            failures.append(f"{name} {source!r}: found {got} shell lines, expected {expected}")
    for name, source in SHELL_LINE_ESCAPES:
        if not shell_lines_in(source, name):
            failures.append(f"{name} {source!r}: a shell line not found")
    return failures


def rows_failures():
    failures = []
    for source, expected in respelled_shell_lines():
        got = len(shell_lines_in(source, ".cpp"))
        if got != expected:
            failures.append(f".cpp {source!r}: found {got} shell lines, expected {expected}")
    for source, flagged in BENCH_SELF_TEST:
        got = any(name not in BENCH_TIMINGS for _, name in findings_in(source, ".cpp"))
        if got != flagged:
            failures.append(f"bench {source!r}: flagged {got}, expected {flagged}")
    for name, source, expected in SELF_TEST:
        got = len(findings_in(source, name))
        if got != expected:
            failures.append(f"{name} {source!r}: found {got} waits, expected {expected}")
    for name, source in ESCAPES + MORE_ESCAPES:
        found = findings_in(source, name)
        if not found:
            failures.append(f"{name} {source!r}: a fixed wait not found")
        # A bench reads them too: only a loop on the clock is its own.
        elif not [n for _, n in found if n not in BENCH_TIMINGS] and not all(n == "a loop on the clock" for _, n in found):
            failures.append(f"bench {name} {source!r}: a fixed wait not found in a bench")
    for name, source in ATTACKED_WAITS:
        if not findings_in(source, name):
            failures.append(f"{name} {source!r}: a wait not found")
    for name, source in ATTACKED_SHELL_LINES:
        if not shell_lines_in(source, name):
            failures.append(f"{name} {source!r}: a shell line not found")
    return failures


def respelled_failures():
    failures = []
    for source, expected in respelled_cases():
        got = len(findings_in(source, ".cpp"))
        if got != expected:
            failures.append(f".cpp {source!r}: found {got} waits, expected {expected}")
    return failures


# The checker's own rows, in parts that may run in processes of their own beside the tree's reading.
SELF_TEST_PARTS = [shell_line_rows_failures, tree_self_test, rows_failures, family_failures, spelling_class_failures,
                   other_clock_failures, tool_class_failures, class_variant_failures, held_name_failures,
                   helper_call_failures, shell_loop_failures, unfinished_run_failures, answer_failures, followed_failures,
                   as_read_failures,
                   unanswerable_failures, route_failures, respelled_failures, excused_pause_failures]


def self_test():
    return [failure for part in SELF_TEST_PARTS for failure in part()]


def main(argv):
    if shell_unreadable("true\n"):
        # Without the parser no shell loop can be judged: fail closed, and say why.
        print(f"every_wait_for_a_state: {shell_unreadable('true' + chr(10))}")
        return 1
    arguments = list(argv[1:])
    if len(arguments) >= 2 and arguments[-2] == "--cache":
        # The preprocessor's readings kept by their input's hash, under the build folder.
        import compiler_reading
        compiler_reading.CACHE_FOLDER = pathlib.Path(arguments[-1])
        arguments = arguments[:-2]
    if arguments == ["--self-test"]:
        failures = self_test()
        for failure in failures:
            print(failure)
        return 1 if failures else 0
    if len(arguments) != 1:
        print(__doc__)
        return 2
    # The checker's own rows run beside the tree's reading.
    problems, failures = check_tree(pathlib.Path(arguments[0]), processes=True, beside=SELF_TEST_PARTS)
    wrong, unfinished = split_unfinished(failures)
    if wrong:
        print("the checker itself is wrong:")
        for failure in wrong:
            print("  " + failure)
    if unfinished:
        # Fails all the same: the checker's own rows were not shown to hold.
        print("not finished in time: the checker's own rows run for real did not end within their deadline "
              "(a loaded machine); run it again on a quieter one:")
        for failure in unfinished:
            print("  " + failure)
    if failures:
        return 1
    for problem in problems:
        print(problem)
    if problems:
        print(
            f"{len(problems)} found: wait for the state with a deadline "
            "(Support/Capture/WaitUntil.h), hold a claim with stillTrueAfter, or say why no state "
            "exists with `// clock: <why>`; give a child its argument vector, not a shell line"
        )
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
