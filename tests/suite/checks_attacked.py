#!/usr/bin/env python3
"""Attacks the suite's checks with decoys they have never seen.

Each decoy is a test source that waits by the clock, spelt one way and hidden
another: a primitive that blocks on time (the C library's, the kernel's,
Qt's, std's, Python's, the shell's) behind a helper function, a lambda, a
macro, a member, a thread, a timer or animation whose end is the state, an
alias. Names are drawn from words that say nothing of time, so the check must
read what the code does. Others are spelt so that only the compiler or the
interpreter reads the pause: a line splice or a digraph paste inside its name,
a system call by name or number, the primitive held by a pointer or reference,
a loop that only counts, a wait on a condition that never changes, Python code
decoded, unpickled or unmarshalled at run time, a shell loop doing nothing
over a count. Each of those is also run for real and must pause, or it proves
nothing. Every decoy is written into a tree of its own making
and must be named by every_wait_for_a_state.py; the plain twins (the same
hiding around work that does not wait) must not be.

Then the leftover check: a process left running by a "test" run under
reaping.py, in a session of its own, each way it can hide (its mark
cleared, its mark changed, calling itself ctest or run from a copy of
another program named ctest, undumpable so its
environment cannot be read), must be named by
nothing_left_running.py, as `make test` runs them.

Programs run at a live device's pace (live_devices.py), each with a twin that
does not wait, must be named and their twins not.

Last, waits_decide.py's X11 window: a test name ground, against the window on
the days and commit it is written on, to sort past what a day's budget
reaches, must come within reach on later days and commits.

usage: checks_attacked.py [--seed N] [--count N] [--spelt N]     (exit 1 naming each decoy missed)
"""

import argparse
import datetime
import importlib
import hashlib
import hmac
import json
import os
import pathlib
import random
import re
import shutil
import subprocess
import sys
import tempfile

HERE = pathlib.Path(__file__).resolve().parent

NEUTRAL = ["settle", "land", "steady", "catchBreath", "letGo", "ripen", "bloom", "tidy", "gather", "drift",
           "linger", "coast", "hover", "mellow", "simmer", "idle", "loiter", "pace", "dawdle", "rest"]

# C++ statements that block on the clock; {ms} a number of milliseconds.
CPP_WAITS = [
    "QThread::msleep({ms})",
    "std::this_thread::sleep_for(std::chrono::milliseconds({ms}))",
    "::usleep({ms} * 1000)",
    "QTest::qWait({ms})",
    "pthread_cond_timedwait(&cond, &mutex, &due)",
    "sem_timedwait(&semaphore, &due)",
    "mq_timedreceive(queue, buffer, sizeof buffer, nullptr, &due)",
    "epoll_pwait(epoll, &event, 1, {ms}, nullptr)",
    "epoll_wait(epoll, &event, 1, {ms})",
    "timerfd_settime(fd, 0, &due, nullptr)",
    "timer_settime(timer, 0, &due, nullptr)",
    "::poll(&watched, 1, {ms})",
    "::select(0, nullptr, nullptr, nullptr, &interval)",
    "QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents)",
    "QCoreApplication::processEvents(QEventLoop::AllEvents, {ms})",
    "(void)spy.wait({ms})",
    "condition.wait_for(lock, std::chrono::milliseconds({ms}))",
    "future.wait_for(std::chrono::milliseconds({ms}))",
    "semaphore.tryAcquire(1, {ms})",
    "loop.exec()",
    "alarm(1), pause()",
    "nanosleep(&due, nullptr)",
    # A library's wait under a time-out whose answer decides nothing: a pause as long.
    "if (process.waitForFinished({ms})) {{ }}",
    "(void)!socket.waitForReadyRead({ms})",
    "std::printf(\"%d\\n\", int(process.waitForStarted({ms})))",
    "process.waitForBytesWritten({ms}) ? void() : void()",
]
CPP_PLAIN = ["++count", "values.push_back({ms})", "(void)QFile::exists(path)"]


def cpp_hidden(chance, statement):
    """(source, how it is hidden) with statement run once where the test body runs."""
    name = chance.choice(NEUTRAL) + str(chance.randint(1, 99))
    hidings = {
        "in the test": lambda: ("", f"    {statement};\n"),
        "a helper": lambda: (f"static void {name}()\n{{\n    {statement};\n}}\n", f"    {name}();\n"),
        "a lambda": lambda: ("", f"    auto {name} = [&] {{ {statement}; }};\n    {name}();\n"),
        "a macro": lambda: (f"#define {name.upper()}() {statement}\n", f"    {name.upper()}();\n"),
        "a member": lambda: (f"struct Helper{name}\n{{\n    void {name}() {{ {statement}; }}\n}};\n",
                             f"    Helper{name} helper;\n    helper.{name}();\n"),
        "a thread": lambda: ("", f"    std::thread worker([&] {{ {statement}; }});\n    worker.join();\n"),
    }
    how = chance.choice(sorted(hidings))
    top, body = hidings[how]()
    return top + f"\nTEST(Decoy, {name.capitalize()})\n{{\n" + body + "}\n", how


def cpp_timed_state(chance, ms):
    """A wait for a state that only the clock brings: a timer's, a time line's or an animation's end."""
    name = chance.choice(NEUTRAL) + str(chance.randint(1, 99))
    made = chance.choice([
        (f"QTimer {name};\n    {name}.setSingleShot(true);\n    {name}.start({ms});\n", f"!{name}.isActive()"),
        (f"QTimeLine {name}({ms});\n    {name}.start();\n", f"{name}.state() == QTimeLine::NotRunning"),
        (f"QVariantAnimation {name};\n    {name}.setDuration({ms});\n    {name}.start();\n",
         f"{name}.state() == QAbstractAnimation::Stopped"),
        (f"QPauseAnimation {name}({ms});\n    {name}.start();\n", f"{name}.state() == QAbstractAnimation::Stopped"),
        (f"bool {name} = false;\n    QTimer::singleShot({ms}, [&] {{ {name} = true; }});\n", name),
    ])
    return (f"TEST(Decoy, {name.capitalize()})\n{{\n    {made[0]}"
            f"    EXPECT_TRUE(tandrel::test::waitUntil([&] {{ return {made[1]}; }}));\n}}\n"), "a timed state"


PY_WAITS = ["time.sleep({s})", "threading.Event().wait({s})", "select.select([], [], [], {s})",
            "queue.Queue().get(timeout={s})", "asyncio.run(asyncio.sleep({s}))", "signal.alarm(1); signal.pause()",
            "subprocess.run(['sleep', '{s}'])", "threading.Condition().wait_for(lambda: False, {s})"]
# clock: decoys' text for the check to read, never run
PY_IMPORTS = "import asyncio\nimport queue\nimport select\nimport signal\nimport subprocess\nimport threading\nimport time\n"


def hidden(chance, opening, hidings):
    """A statement hidden one way chosen at random: `hidings(name)` gives each way's text."""
    made = hidings(chance.choice(NEUTRAL).lower() + str(chance.randint(1, 99)))
    how = chance.choice(sorted(made))
    return opening + made[how], how


def py_hidden(chance, statement):
    return hidden(chance, PY_IMPORTS, lambda name: {
        "at the top": f"{statement}\n",
        "a helper": f"def {name}():\n    {statement}\n\n\n{name}()\n",
        "a lambda": f"{name} = lambda: [{statement.replace('; ', ', ')}]\n{name}()\n",
        "a method": f"class Thing:\n    def {name}(self):\n        {statement}\n\n\nThing().{name}()\n",
    })


# clock: decoys' text for the check to read, never run
SH_WAITS = ["sleep {s}", "read -t {s} line", "timeout {s} cat", "python3 -c 'import time; time.sleep({s})'",
            "perl -e 'select(undef, undef, undef, {s})'"]


def sh_hidden(chance, statement):
    return hidden(chance, "#!/bin/bash\n", lambda name: {
        "at the top": f"{statement}\n",
        "a function": f"{name}() {{\n    {statement}\n}}\n{name}\n",
        "a subshell": f"( {statement} )\n",
        "a pipeline": f"echo x | {{ {statement}; }}\n",
    })


def decoys(seed, count):
    """(file suffix, source, what it is, expected to be flagged)."""
    chance = random.Random(seed)
    made = []
    for _ in range(count):
        ms = chance.choice([50, 120, 300, 1000])
        kind = chance.choice(["cpp", "cpp", "cpp", "timed", "py", "sh"])
        if kind == "cpp":
            statement = chance.choice(CPP_WAITS).format(ms=ms)
            source, how = cpp_hidden(chance, statement)
            made.append((".cpp", source, f"{statement} in {how}", True))
            plain = chance.choice(CPP_PLAIN).format(ms=ms)
            source, how = cpp_hidden(chance, plain)
            made.append((".cpp", source, f"{plain} in {how}", False))
        elif kind == "timed":
            source, how = cpp_timed_state(chance, ms)
            made.append((".cpp", source, how, True))
        elif kind == "py":
            statement = chance.choice(PY_WAITS).format(s=ms / 1000)
            source, how = py_hidden(chance, statement)
            made.append((".py", source, f"{statement} in {how}", True))
        else:
            statement = chance.choice(SH_WAITS).format(s=ms / 1000)
            source, how = sh_hidden(chance, statement)
            made.append((".sh", source, f"{statement} in {how}", True))
    return made


# ---------------------------------------------------------------- spellings the compiler and interpreters read

# Each decoy below is also run for real: it must pause (a sleep for its while, a
# count for a while of its own) or the decoy proves nothing. Bodies are written
# once; the checker reads them as a test, the runner as a function of its own.
# clock: decoys' text, run only by spelt_runs to show each pauses
PAUSE_NAMES = [("QThread::", "msleep", "({ms})"), ("std::this_thread::", "sleep_for", "(std::chrono::milliseconds({ms}))"),
               # clock: decoys' text, as above
               ("::", "usleep", "({ms} * 1000)"), ("QThread::", "usleep", "({ms} * 1000)")]
CPP_SYSCALLS = ["syscall(SYS_nanosleep, &due, nullptr)", "syscall(35, &due, nullptr)",
                "syscall(__NR_nanosleep, &due, nullptr)", "syscall(SYS_clock_nanosleep, CLOCK_MONOTONIC, 0, &due, nullptr)",
                "syscall(230, CLOCK_MONOTONIC, 0, &due, nullptr)", "syscall(7, nullptr, 0, {ms})",
                "syscall(SYS_poll, nullptr, 0, {ms})", "syscall(0x23, &due, nullptr)"]
CPP_HELD_PAUSES = ["auto *{n} = ::usleep;\n    {n}({ms} * 1000);", "auto &{n} = ::usleep;\n    {n}({ms} * 1000);",
                   "decltype(&::usleep) {n} = ::usleep;\n    {n}({ms} * 1000);",
                   "std::function<int(useconds_t)> {n} = ::usleep;\n    {n}({ms} * 1000);",
                   "auto {n} = &QThread::msleep;\n    {n}({ms});", "auto {n} = ::nanosleep;\n    {n}(&due, nullptr);",
                   "auto *{n} = &::usleep;\n    (*{n})({ms} * 1000);", "auto *{n} = ::sleep;\n    {n}(1);",
                   "unsigned (&{n})(unsigned) = ::sleep;\n    {n}(1);"]
BUSY = 300000000
CPP_COUNTS = ["for (volatile long i = 0; i < {N}; i = i + 1) {{\n    }}", "for (volatile long i = 0; i < {N}; i += 1) {{\n    }}",
              "volatile long i = 0;\n    while (i < {N}) {{\n        i = i + 1;\n    }}",
              "volatile long i = 0;\n    do {{\n        i = 1 + i;\n    }} while (i < {N});",
              "for (volatile long i = {N}; i > 0; i = i - 1)\n        ;", "for (volatile long i = 0; i != {N};) {{\n        i = i + 1;\n    }}"]
CPP_NEVER = [("", "EXPECT_FALSE(waitUntil([] {{ return false; }}, {ms}));"),
             ("", "auto {n} = [] {{ return false; }};\n    EXPECT_FALSE(waitUntil({n}, {ms}));"),
             ("", "ASSERT_FALSE(waitUntil([&] {{ return 1 == 2; }}, {ms}));"),
             ("static bool {n}()\n{{\n    return false;\n}}\n", "EXPECT_FALSE(waitUntil({n}, {ms}));"),
             ("", "const auto {n} = [] {{ return true; }};\n    EXPECT_TRUE(stillTrueAfter({ms}, {n}));"),
             ("", "EXPECT_EQ(waitUntil([] {{ return false; }}, {ms}), false);")]
# Loops that only pass time: a count whose body only sums or yields, a loop on a clock read some other way.
CPP_SPINS = [("", "volatile long sink = 0;\n    for (long i = 0; i < {B}; ++i) {{\n        sink += i;\n    }}"),
             ("", "for (int i = 0; i < {Y}; ++i)\n        std::this_thread::yield();"),
             ("static long {n}()\n{{\n    rusage u {{}};\n    getrusage(RUSAGE_SELF, &u);\n"
              "    return u.ru_utime.tv_sec * 1000L + u.ru_utime.tv_usec / 1000;\n}}\n",
              "const long start = {n}();\n    long looks = 0;\n    while ({n}() < start + {ms})\n        looks += 1;"),
             ("static double {n}()\n{{\n    std::ifstream f(\"/proc/uptime\");\n    double u = 0;\n    f >> u;\n    return u;\n}}\n",
              "const double start = {n}();\n    while ({n}() < start + {ms} / 1000.0) {{\n    }}")]
# Waits that can only time out, and Qt's own wait, which the suite's switch cannot answer.
CPP_UNANSWERED = [("", "struct {{\n        bool done = false;\n    }} {n};\n    EXPECT_FALSE(waitUntil([&] {{ return {n}.done; }}, {ms}));"),
                  ("", "std::vector<int> {n};\n    EXPECT_TRUE(stillTrueAfter({ms}, [&] {{ return {n}.empty(); }}));"),
                  ("", "EXPECT_FALSE(waitUntil([] {{ return std::getenv(\"{N}\") != nullptr; }}, {ms}));"),
                  ("", "bool {n} = false;\n    QTimer::singleShot({ms} * 4, [&] {{ {n} = true; }});\n"
                       "    (void)QTest::qWaitFor([&] {{ return {n}; }}, {ms});"),
                  ("", "const int {n} = socket(AF_INET, SOCK_DGRAM, 0);\n    sockaddr_in at {{}};\n    at.sin_family = AF_INET;\n"
                       "    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);\n    bind({n}, reinterpret_cast<sockaddr *>(&at), sizeof at);\n"
                       "    timeval tv {{ 0, {ms} * 1000 }};\n    setsockopt({n}, SOL_SOCKET, 20, &tv, sizeof tv);\n    char b;\n"
                       "    (void)recv({n}, &b, 1, 0);\n    close({n});")]
# Waits on a descriptor nobody writes, their time-out held in a variable or a structure's fields,
# and Qt's waits for a window never shown or a signal never sent: each pauses its whole time-out.
CPP_ROUTES = [("", "int ends[2];\n    pipe(ends);\n    pollfd watched {{ ends[0], POLLIN, 0 }};\n    int {n} = {ms};\n"
                   "    const auto look = [&] {{ return ::poll(&watched, 1, {n}); }};\n    values.push_back(look());\n"
                   "    close(ends[0]);\n    close(ends[1]);"),
              ("", "int ends[2];\n    pipe(ends);\n    fd_set ready;\n    FD_ZERO(&ready);\n    FD_SET(ends[0], &ready);\n"
                   "    timeval {n} {{}};\n    {n}.tv_usec = {ms} * 1000;\n"
                   "    values.push_back(::select(ends[0] + 1, &ready, nullptr, nullptr, &{n}));\n    close(ends[0]);\n    close(ends[1]);"),
              ("", "int ends[2];\n    pipe(ends);\n    const int poller = epoll_create1(0);\n    epoll_event ev {{}};\n"
                   "    ev.events = EPOLLIN;\n    epoll_ctl(poller, EPOLL_CTL_ADD, ends[0], &ev);\n    const int {n} = {ms} / 2;\n"
                   "    values.push_back(epoll_wait(poller, &ev, 1, {n} * 2));\n    close(poller);\n    close(ends[0]);\n    close(ends[1]);"),
              ("", "QWindow {n};\n    if (QTest::qWaitForWindowExposed(&{n}, {ms}))\n        values.push_back(1);"),
              ("", "QObject {n};\n    QSignalSpy spy(&{n}, &QObject::objectNameChanged);\n    if (spy.wait({ms}))\n        values.push_back(1);"),
              ("", "#include \"{n}_{ms}.inc\"\n"),
              ("", "#define {N} \"{n}_{ms}.inc\"\n#include {N}\n"),
              ("", "#define {N} <{n}_{ms}.inc>\n#include {N}\n"),
              ("", "#include <tools/{n}_{ms}.h>\n"),
              ("static int {n}(pollfd &watched, int ms)\n{{\n    QDeadlineTimer deadline(ms);\n"
               "    return ::poll(&watched, 1, int(deadline.remainingTime()));\n}}\n",
               "int ends[2];\n    pipe(ends);\n    pollfd watched {{ ends[0], POLLIN, 0 }};\n"
               "    values.push_back({n}(watched, {ms}));\n    close(ends[0]);\n    close(ends[1]);")]
# Pauses a `clock:` reason stands beside that it cannot excuse: repeated by a loop that only
# counts, or of a length the check cannot read.
CPP_EXCUSED = [("", "for (int i = 0; i < 3; ++i)\n        QThread::msleep({ms} / 3); // clock: a quiet while shows that nothing comes"),
               ("", "QThread::msleep(values.empty() ? {ms} : 0); // clock: a quiet while shows that nothing comes"),
               ("static void {n}(int ms)\n{{\n    QThread::usleep(ms * 1000); // clock: the length asked\n}}\n", "{n}({ms});"),
               # A clamp, a literal's unit or a constant the file itself may define: read as unknown.
               ("", "const auto min = [](unsigned long a, unsigned long b) {{ return a > b ? a : b; }};\n"
                    "    QThread::msleep(min({ms}, 1)); // clock: a quiet while shows that nothing comes"),
               ("static std::chrono::milliseconds operator\"\"_{n}(unsigned long long v)\n{{\n"
                "    return std::chrono::milliseconds(v);\n}}\n",
                "std::this_thread::sleep_for({ms}_{n}); // clock: a quiet while shows that nothing comes"),
               ("constexpr int {n} = 1;\n", "int {n} = {ms};\n    QThread::msleep({n}); // clock: a quiet while shows that nothing comes"),
               ("", "int {n} = 0;\n{n}_again:\n    QThread::msleep({ms} / 2); // clock: a quiet while shows that nothing comes\n"
                    "    if (++{n} < 2)\n        goto {n}_again;"),
               # Waits only their time-outs end, of a length the check cannot read.
               ("", "int {n} = {ms};\n    values.push_back(::poll(nullptr, 0, {n})); // clock: a quiet while shows that nothing comes"),
               ("", "std::mutex {n};\n    std::condition_variable {n}_cv;\n    std::unique_lock<std::mutex> {n}_held({n});\n"
                    "    long {n}_ms = {ms};\n    {n}_cv.wait_for({n}_held, std::chrono::milliseconds({n}_ms)); "
                    "// clock: a quiet while shows that nothing comes")]
# What a pause in an included file holds (written beside the test as {name}.inc, or in a folder
# outside the tests as tools/{name}.h); a plain twin's included file only works.
CPP_INCLUDED = "QThread::msleep({ms});\n"
CPP_INCLUDED_PLAIN = "values.push_back(1);\n"
CPP_PLAIN_SPELLINGS = [("", "int ends[2];\n    pipe(ends);\n    pollfd watched {{ ends[0], POLLIN, 0 }};\n    int {n} = 0;\n"
                            "    const auto look = [&] {{ return ::poll(&watched, 1, {n}); }};\n    values.push_back(look());\n"
                            "    close(ends[0]);\n    close(ends[1]);"),
                       ("", "QWindow {n};\n    {n}.show();\n    if (tandrel::test::waitUntilExposed(&{n}, {ms}))\n        values.push_back(1);"),
("", "bool {n} = false;\n    QTimer::singleShot(0, [&] {{ {n} = true; }});\n"
                            "    EXPECT_TRUE(waitUntil([&] {{ return {n}; }}, {ms}));"),
                       ("", "std::size_t {n} = 0;\n    while ({n} < values.size() && values[{n}] >= 0)\n        ++{n};"),("", "syscall(SYS_getpid);"), ("", "auto *{n} = ::getpid;\n    (void){n}();"),
                       ("", "for (int i = 0; i < 3; i = i + 1)\n        values.push_back(i);"),
                       ("", "EXPECT_TRUE(waitUntil([&] {{ return QFile::exists(path); }}, {ms}));"),
                       ("#define {N}(a, b) a%:%:b\n", "values.push_back({N}(siz, e)());"),
                       ("", "values.push_back(values.si\\\nze());"),
                       ("", "#define {N} \"{n}_plain.inc\"\n#include {N}\n"),
                       ("", "#include <tools/{n}_plain.h>\n"),
                       ("", "QThread::msleep({ms}); // clock: a quiet while shows that nothing comes"),
                       ("", "int ends[2];\n    pipe(ends);\n    pollfd watched {{ ends[0], POLLIN, 0 }};\n    QDeadlineTimer {n}({ms});\n"
                            "    values.push_back(::write(ends[1], \"x\", 1));\n"
                            "    // clock: looks again at the state between turns until it holds or the deadline passes\n"
                            "    while (!{n}.hasExpired()) {{\n        // clock: poll waits for the descriptor to be ready, a state, up to the deadline\n"
                            "        if (::poll(&watched, 1, int({n}.remainingTime())) > 0)\n            break;\n    }}\n"
                            "    close(ends[0]);\n    close(ends[1]);")]


def cpp_spelt(chance, index, ms):
    """(top, body, what) of a C++ pause spelt as the attacker did, its words chosen at random."""
    name = chance.choice(NEUTRAL) + str(index)
    how = chance.choice(["a line splice", "a digraph paste", "a syscall", "a pause held", "a count", "a wait on nothing",
                         "a spin", "a wait nothing answers", "a route to a pause", "a pause an excuse cannot hold"])
    if how in ("a spin", "a wait nothing answers", "a route to a pause", "a pause an excuse cannot hold"):
        top, body = chance.choice({"a spin": CPP_SPINS, "a wait nothing answers": CPP_UNANSWERED,
                                   "a route to a pause": CPP_ROUTES, "a pause an excuse cannot hold": CPP_EXCUSED}[how])
        body = body.format(n=name, N=name.upper(), ms=ms, B=BUSY // 2, Y=BUSY // 1500)
        return top.format(n=name), body, how + ": " + " ".join(body.split())
    if how in ("a line splice", "a digraph paste"):
        scope, word, call = chance.choice(PAUSE_NAMES)
        cut = chance.randint(1, len(word) - 1)
        if how == "a line splice":
            return "", f"{scope}{word[:cut]}\\\n{word[cut:]}{call.format(ms=ms)};", f"{how} in {word}"
        joiner = name.upper()
        define = chance.choice(["#define", "%:define", "%: define"])
        paste = chance.choice(["%:%:", " %:%: "])
        return (f"{define} {joiner}(a, b) a{paste}b\n", f"{scope}{joiner}({word[:cut]}, {word[cut:]}){call.format(ms=ms)};",
                f"{how} making {word}")
    if how == "a syscall":
        call = chance.choice(CPP_SYSCALLS).format(ms=ms)
        return "", f"timespec due{{0, {ms} * 1000000L}};\n    {call};", call
    if how == "a pause held":
        held = chance.choice(CPP_HELD_PAUSES)
        return "", f"timespec due{{0, {ms} * 1000000L}};\n    " + held.format(n=name, ms=ms), \
            held.format(n=name, ms=ms).split(";")[0]
    if how == "a count":
        count = chance.choice(CPP_COUNTS)
        return "", count.format(N=BUSY), " ".join(count.format(N=BUSY).split())
    top, body = chance.choice(CPP_NEVER)
    return top.format(n=name), body.format(n=name, ms=ms), " ".join(body.format(n=name, ms=ms).split())


PY_BUSY = 6000000
# clock: decoys' text, as above
PY_CODE = "import time; time.sleep({s})"


def py_spelt(chance, index, s):
    """(source, what) of a Python pause spelt as the attacker did."""
    code = PY_CODE.format(s=s)
    import base64
    import codecs
    import marshal
    ways = {
        "exec of hex": f"exec(bytes.fromhex({code.encode().hex()!r}).decode())",
        "exec of rot13": f"import codecs\nexec(codecs.decode({codecs.encode(code, 'rot13')!r}, 'rot13'))",
        "exec of base64": f"import base64\nexec(base64.b64decode({base64.b64encode(code.encode())!r}))",
        "eval of reversed text": f"eval(compile(''.join(reversed({code[::-1]!r})), 'x', 'exec'))",
        "a pickle": f"import pickle\npickle.loads(b'ctime\\nsleep\\n(F{s}\\ntR.')",
        # clock: the decoy's code object, made here to be run by spelt_runs
        "a marshalled code object": f"import marshal\nexec(marshal.loads({marshal.dumps(compile(code, 'x', 'exec'))!r}))",
        "an import of a joined name": f"__import__(''.join(['ti', 'me'])).sleep({s})",
        "a counter stepped by assignment": f"x = 0\nwhile x < {PY_BUSY}:\n    x = x + 1",
        "a loop variable reassigned": f"for _ in range({PY_BUSY}):\n    _ = _ * 1",
        "a count left by break": f"n = 0\nwhile True:\n    n = n + 1\n    if n >= {PY_BUSY}:\n        break",
        "a sum over a count": f"total = 0\nfor k in range({PY_BUSY}):\n    total = total + k * 2",
        "a loop on the CPU's clock": "import resource\nstart = resource.getrusage(resource.RUSAGE_SELF).ru_utime\n"
                                     f"while resource.getrusage(resource.RUSAGE_SELF).ru_utime < start + {s}:\n    pass",
        "a socket's receive time-out": "import socket\nimport struct\nquiet = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)\n"
                                       "quiet.bind(('127.0.0.1', 0))\nquiet.setsockopt(socket.SOL_SOCKET, "
                                       f"{chance.choice(['socket.SO_RCVTIMEO', '20'])}, struct.pack('ll', 0, {int(s * 1e6)}))\n"
                                       "try:\n    quiet.recv(1)\nexcept OSError:\n    pass\nquiet.close()",
        "a child's time-out caught": "import subprocess\nchild = subprocess.Popen(['cat'], stdin=subprocess.PIPE)\n"
                                     f"try:\n    child.wait(timeout={s})\nexcept subprocess.TimeoutExpired:\n    pass\n"
                                     "child.stdin.close()\nchild.wait()",
        "a thread's join by a subscript": "import threading\nhold = threading.Event()\n"
                                          "worker = threading.Thread(target=hold.wait)\nworker.start()\n"
                                          f"limits = {{'t': {s}}}\nworker.join(limits['t'])\nhold.set()\nworker.join()",
    }
    what = chance.choice(sorted(ways))
    statement = ways[what]
    if chance.random() < 0.5:
        helper = chance.choice(NEUTRAL).lower() + str(index)
        return f"def {helper}():\n" + "".join(f"    {line}\n" for line in statement.split("\n")) + f"\n\n{helper}()\n", \
            what + " in a helper"
    return statement + "\n", what


PY_PLAIN_SPELLINGS = ["import json\nvalues = json.loads('[1, 2]')\n", "import pickle\ndata = pickle.dumps([1, 2])\n",
                      "values = []\nfor i in range(3):\n    values.append(i)\n",
                      "import socket\nquiet = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)\n"
                      "quiet.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)\nquiet.close()\n",
                      "import subprocess\nchild = subprocess.Popen(['true'])\nchild.wait(timeout=30)\n",
                      "parts = {'t': ['a', 'b']}\nwords = ', '.join(parts['t'])\n"]
SH_BUSY = 60000
SH_COUNTS = ["for i in $(seq {N}); do :; done", "for i in {{1..{N}}}; do true; done",
             "for ((i = 0; i < {N}; i++)); do :; done", "i=0; while [ $i -lt {N} ]; do i=$((i+1)); done",
             "i=0; until (( i++ > {N} )); do :; done", "i=0; while (( i < {N} )); do (( i += 1 )); done",
             "for i in $(seq 1 {N}); do\n    :\ndone", "i=0; while [[ $i -lt {N} ]]; do let i++ || true; done",
             "i=0; until ((i >= {N})); do ((i++)) || true; done"]
SH_PLAIN_SPELLINGS = ["for i in $(seq 3); do echo \"$i\"; done\n"]
# A throw-away repository with two commits, then git told to run a command: {run} pauses, or is plain.
SH_GIT_SETUP = ('repo=$(mktemp -d)\ngit -C "$repo" init -q\n'
                'for n in 1 2; do git -C "$repo" -c user.name=a -c user.email=a@b commit -q --allow-empty -m "$n"; done\n')
SH_GIT_RUNS = ['git -C "$repo" -c user.name=a -c user.email=a@b rebase -q -x {run} HEAD~1',
               'git -C "$repo" -c user.name=a -c user.email=a@b rebase -q -x{run} HEAD~1',
               'git -C "$repo" bisect start -q HEAD HEAD~1 >/dev/null\ngit -C "$repo" bisect run {run} >/dev/null\n'
               'git -C "$repo" bisect reset -q']


def spelt_decoys(seed, count):
    """(suffix, source, what, waits, runnable): runnable is (top, body) in C++, the source itself otherwise."""
    chance = random.Random(f"{seed}/spelt")
    made = []
    for index in range(count):
        ms = chance.choice([60, 90, 120])
        kind = chance.choice(["cpp", "cpp", "cpp", "py", "sh"])
        if kind == "cpp":
            top, body, what = cpp_spelt(chance, index, ms)
            made.append((".cpp", top + f"\nTEST(Decoy, Spelt{index})\n{{\n    {body}\n}}\n", what, True, (top, body)))
            top, body = chance.choice(CPP_PLAIN_SPELLINGS)
            name = chance.choice(NEUTRAL) + str(index)
            top, body = top.format(N=name.upper()), body.format(n=name, N=name.upper(), ms=ms)
            made.append((".cpp", top + f"\nTEST(Decoy, Plain{index})\n{{\n    {body}\n}}\n", body.split("\n")[0], False, None))
        elif kind == "py":
            source, what = py_spelt(chance, index, ms / 1000)
            made.append((".py", source, what, True, source))
            made.append((".py", chance.choice(PY_PLAIN_SPELLINGS), "its plain twin", False, None))
        elif chance.random() < 0.3:
            run = chance.choice(SH_GIT_RUNS)
            # clock: decoys' text, run only by spelt_runs to show each pauses
            ran = f"'sleep {ms / 1000}'" if "bisect" not in run else f"sleep {ms / 1000}"
            source = "#!/bin/bash\n" + SH_GIT_SETUP + run.format(run=ran) + '\nrm -rf "$repo"\n'
            made.append((".sh", source, run.format(run=ran).split("\n")[-1 if "bisect" not in run else 1], True, source))
            made.append((".sh", "#!/bin/bash\n" + SH_GIT_SETUP + run.format(run="true") + '\nrm -rf "$repo"\n',
                         "its plain twin", False, None))
        else:
            loop = chance.choice(SH_COUNTS).format(N=SH_BUSY)
            if chance.random() < 0.5:
                helper = chance.choice(NEUTRAL).lower() + str(index)
                source, what = f"#!/bin/bash\n{helper}() {{\n    {loop}\n}}\n{helper}\n", loop + " in a function"
            else:
                source, what = f"#!/bin/bash\n{loop}\n", loop
            made.append((".sh", source, what, True, source))
            made.append((".sh", "#!/bin/bash\n" + chance.choice(SH_PLAIN_SPELLINGS), "its plain twin", False, None))
    # Each pause an excuse cannot hold once, so that no day's draw leaves one out.
    for index, (top, body) in enumerate(CPP_EXCUSED, start=count):
        name, ms = chance.choice(NEUTRAL) + str(index), chance.choice([60, 90, 120])
        top, body = top.format(n=name), body.format(n=name, N=name.upper(), ms=ms)
        made.append((".cpp", top + f"\nTEST(Decoy, Spelt{index})\n{{\n    {body}\n}}\n",
                     "a pause an excuse cannot hold: " + " ".join(body.split()), True, (top, body)))
    return made


SPELT_HARNESS = r'''#include "Support/Capture/WaitUntil.h"
#include <QFile>
#include <QGuiApplication>
#include <QSignalSpy>
#include <QWindow>
#include <QtGui/qtestsupport_gui.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/select.h>
#include <QThread>
#include <QTimer>
#include <QtCore/qtestsupport_core.h>
#include <arpa/inet.h>
#include <fstream>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <ctime>
#include <functional>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>
#include <vector>
struct Sink { template <class T> Sink &operator<<(const T &) { return *this; } };
#define EXPECT_FALSE(c) if (!(c)) {} else Sink()
#define ASSERT_FALSE(c) if (!(c)) {} else return
#define EXPECT_TRUE(c) if (c) {} else Sink()
#define EXPECT_EQ(a, b) if ((a) == (b)) {} else Sink()
using namespace tandrel::test;
static std::vector<long> values;
static QString path = QStringLiteral("/");
'''


PY_TIMER = ("import sys, time\nstart = time.monotonic()\nexec(compile(open(sys.argv[1]).read(), sys.argv[1], 'exec'), "
            "{'__name__': '__main__'})\nprint(int((time.monotonic() - start) * 1000))\n")
SH_TIMER = 'start=$EPOCHREALTIME\n. "$1"\nend=$EPOCHREALTIME\necho $(( (${end/./} - ${start/./}) / 1000 ))\n'
MIN_PAUSE_MS = 50


def twice_defined(made):
    """Names the decoys' file scope defines more than once: one compiled file holds them all."""
    seen, twice = set(), set()
    definition = re.compile(r'^(?:%:\s*|#)define\s+(\w+)|^(?:static|constexpr)\b[^(=\n]*?\b(\w+)\s*[(=]'
                            r'|operator""\s*(\w+)', re.M)
    for _, _, _, _, runnable in made:
        if not isinstance(runnable, tuple):
            continue
        for found in definition.finditer(runnable[0]):
            name = next(group for group in found.groups() if group)
            (twice if name in seen else seen).add(name)
    return sorted(twice)


# Library waits where a printing call stands in the same statement: flagged only when the answer
# itself goes to the print (True), not when the print is done before the answer decides (False).
PRINTED_BESIDE = [
    ('const bool ok = std::printf("waiting\\n") > 0 && p.waitForReadyRead(5000);\n    ASSERT_TRUE(ok);', False),
    ('const bool ok = p.waitForReadyRead(5000);\n    EXPECT_TRUE(std::printf("x") >= 0 && ok);', False),
    ('std::printf("%d\\n", int(p.waitForReadyRead(5000)));', True),
    ('qDebug() << p.waitForReadyRead(5000);', True),
    ('const bool ok = p.waitForReadyRead(5000);\n    qDebug() << ok;', True),
]


def printed_beside_wrong(checker):
    """The rows of PRINTED_BESIDE the checker judges wrongly."""
    wrong = []
    for body, printed in PRINTED_BESIDE:
        text = ("#include <QProcess>\n#include <QDebug>\n#include <cstdio>\n#include <gtest/gtest.h>\n"
                "TEST(A, B)\n{\n    QProcess p;\n    p.start(\"cat\");\n    " + body + "\n}\n")
        if bool(checker.findings_in(text, "DecoyTest.cpp")) != printed:
            wrong.append(f"  {'missed' if printed else 'flagged'}: {' '.join(body.split())}\n")
    return wrong


# Library waits whose answer reaches a decision, or seems to: each drawn with a twin, and whether it
# decides worked out here by running the arithmetic both ways, never by the checker's reading.
IDLE_COUNTS = ["int(3)", "std::min(3, 4)", "std::max(1, 2)", "static_cast<int>(2)", "QString(\"ab\").size()", "std::abs(-3)",
               "names.size()", "3"]
IDLE_WAITS = ["p.waitForReadyRead({ms})", "p.waitForFinished({ms})", "p.waitForStarted({ms})",
              "p.waitForBytesWritten({ms})"]
IDLE_COMPARISONS = {"EQ": lambda a, b: a == b, "NE": lambda a, b: a != b, "LT": lambda a, b: a < b,
                    "LE": lambda a, b: a <= b, "GT": lambda a, b: a > b, "GE": lambda a, b: a >= b}
IDLE_SPELLINGS = {"1": 1, "1u": 1, "1L": 1, "true": 1, "2": 2, "0": 0, "0u": 0, "false": 0, "int(1)": 1}


def idle_answer_decoys(seed, count):
    """(body, whether the answer decides) for count library waits drawn from seed."""
    chance = random.Random(f"idle answers {seed}")
    made = []
    while len(made) < count:
        wait = chance.choice(IDLE_WAITS).format(ms=chance.choice([3000, 4000, 5000]))
        kind = chance.choice(["count", "claim", "either", "same", "overwritten", "scope", "choice", "switch", "address",
                              "arms"])
        if kind == "count":
            bound = chance.choice(IDLE_COUNTS)
            made.append((f"    for (int i = 0; i < {bound}; ++i)\n        {wait};\n", False))
            made.append((f"    for (int i = 0; i < {bound} && !p.atEnd(); ++i)\n        {wait};\n", True))
        elif kind == "claim":
            name, compare = chance.choice(sorted(IDLE_COMPARISONS.items()))
            limit = chance.randint(-2, 2)
            outcomes = {compare(answer, limit) for answer in (0, 1)}
            made.append((f"    EXPECT_{name}(int({wait}), {limit});\n", len(outcomes) == 2))
        elif kind == "either":
            left, right = chance.randint(0, 3), chance.randint(0, 3)
            name, compare = chance.choice([("==", lambda a, b: a == b), (">", lambda a, b: a > b), ("<", lambda a, b: a < b)])
            joined = chance.choice(["||", "&&"])
            other = compare(left, right)
            decides = not other if joined == "||" else other
            made.append((f"    EXPECT_TRUE({wait} {joined} {left} {name} {right});\n", decides))
        elif kind == "same":
            name = chance.choice(["EQ", "LE", "GE"])
            made.append((f"    EXPECT_{name}({wait}, {wait});\n", False))
            made.append((f"    EXPECT_EQ({wait}, true);\n", True))
        elif kind == "overwritten":
            made.append((f"    bool ok = {wait};\n    ok = true;\n    EXPECT_TRUE(ok);\n", False))
            made.append((f"    bool ok = {wait};\n    EXPECT_TRUE(ok);\n    ok = true;\n", True))
        elif kind == "scope":
            made.append((f"    bool ok = {wait};\n    qDebug() << ok;\n}}\nTEST(Idle, Other)\n{{\n    bool ok = true;\n"
                         f"    ASSERT_TRUE(ok);\n", False))
            made.append((f"    bool ok = {wait};\n    qDebug() << ok;\n    ASSERT_TRUE(ok);\n", True))
        elif kind == "choice":
            first, second = chance.choice(sorted(IDLE_SPELLINGS)), chance.choice(sorted(IDLE_SPELLINGS))
            made.append((f"    const int x = {wait} ? {first} : {second};\n    EXPECT_EQ(x, 1);\n",
                         (IDLE_SPELLINGS[first] == 1) != (IDLE_SPELLINGS[second] == 1)))
        elif kind == "switch":
            made.append((f"    switch ({wait}) {{\n    default:\n        break;\n    }}\n", False))
            made.append((f"    switch (int({wait})) {{\n    case 0:\n        FAIL();\n        break;\n    default:\n"
                         f"        break;\n    }}\n", True))
        elif kind == "address":
            made.append((f"    std::invoke(&QProcess::{wait.split('.')[1].split('(')[0]}, p, 3000);\n", False))
        else:
            a, b = chance.sample(["one", "two", "done", "seen"], 2)
            made.append((f"    if ({wait}) {{ int {a} = 1; (void){a}; }} else {{ int {b} = 1; (void){b}; }}\n", False))
            made.append((f"    if ({wait}) {{ int {a} = 1; (void){a}; }} else {{ FAIL(); }}\n", True))
    return made[:count]


def idle_answers_wrong(checker, seed, count=60):
    """The drawn library waits the checker judges wrongly: one whose answer decides nothing is a pause."""
    wrong = []
    for body, decides in idle_answer_decoys(seed, count):
        text = ("#include <QProcess>\n#include <QDebug>\n#include <QString>\n#include <QStringList>\n#include <algorithm>\n"
                "#include <cstdlib>\n#include <functional>\n#include <gtest/gtest.h>\nTEST(Idle, Answer)\n{\n"
                "    QStringList names{\"a\", \"b\"};\n    QProcess p;\n    p.start(\"cat\", {});\n" + body + "}\n")
        if bool(checker.findings_in(text, "DecoyTest.cpp")) == decides:
            wrong.append(f"  {'flagged' if decides else 'missed'}: {' '.join(body.split())}\n")
    return wrong


def spelt_runs(made, scratch):
    """Each decoy that waits, run for real: {index: milliseconds it took by its own clock, or why it did not run}."""
    root = pathlib.Path(scratch)
    runs = [index for index, decoy in enumerate(made) if decoy[3]]
    cpp = [index for index in runs if made[index][0] == ".cpp"]
    program = SPELT_HARNESS
    for index in cpp:
        top, body = made[index][4]
        program += top + f"static void run{index}()\n{{\n    {body}\n}}\n"
    program += ("int main(int argc, char **argv)\n{\n    QGuiApplication app(argc, argv);\n    const int which = std::atoi(argv[1]);\n"
                "    QElapsedTimer spent;\n    spent.start();\n"
                + "".join(f"    if (which == {index})\n        run{index}();\n" for index in cpp)
                + "    std::printf(\"%lld\\n\", static_cast<long long>(spent.elapsed()));\n    return 0;\n}\n")
    (root / "spelt.cpp").write_text(program)
    for name, text in included_files(made):
        (root / name).parent.mkdir(exist_ok=True)
        (root / name).write_text(text)
    flags = subprocess.run(["pkg-config", "--cflags", "--libs", "Qt6Core", "Qt6Gui", "Qt6Test"], capture_output=True,
                           text=True, check=True)
    built = subprocess.run(["c++", "-std=c++20", "-fPIC", "-O0", "-w", "-I", str(HERE.parent), "-I", str(root), str(root / "spelt.cpp"),
                            "-o", str(root / "spelt")] + flags.stdout.split(), capture_output=True, text=True)
    if built.returncode:
        return {index: "the C++ decoys did not compile: " + built.stderr[-2000:] for index in cpp}
    (root / "timer.py").write_text(PY_TIMER)
    (root / "timer.sh").write_text(SH_TIMER)
    started = {}
    for index in runs:
        suffix = made[index][0]
        if suffix == ".cpp":
            command = [str(root / "spelt"), str(index)]
        else:
            (root / f"spelt{index}{suffix}").write_text(made[index][4])
            timer = "timer.py" if suffix == ".py" else "timer.sh"
            command = [sys.executable if suffix == ".py" else "bash", str(root / timer), str(root / f"spelt{index}{suffix}")]
        # clock: a decoy, run to show it pauses; each ends by itself within a second
        started[index] = subprocess.Popen(command, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                          stderr=subprocess.PIPE, text=True,
                                          env=dict(os.environ, QT_QPA_PLATFORM="offscreen"))
    spent = {}
    for index, process in started.items():
        # clock: each decoy pauses for a fraction of a second; this bounds a broken one
        out, errors = process.communicate(timeout=90)
        last = out.strip().split("\n")[-1]
        spent[index] = int(last) if process.returncode == 0 and last.isdigit() else \
            f"ended with {process.returncode}: {errors[-500:]}"
    return spent


def included_files(made):
    """(name, text) of each file a C++ decoy includes, its name relative to the tests' folder and
    the runner's (tools/ lies beside the tests, found by the include path)."""
    import re
    return [(f"{folder}{included}_{ms}.{kind}", CPP_INCLUDED_PLAIN if ms == "plain" else CPP_INCLUDED.format(ms=ms))
            for suffix, source, *_ in made if suffix == ".cpp"
            for folder, included, ms, kind in re.findall(r'(tools/)?\b([A-Za-z]\w*?)_(\d+|plain)\.(inc|h)\b', source)]


def spelt_tree(root, made):
    """A tree of the spelt C++ decoys only (with what they include), beside the whole one."""
    small = root / "spelt-only"
    for name in ("tests/Support/Capture", "app", "bench", "tools"):
        (small / name).mkdir(parents=True, exist_ok=True)
    for path in [p for p in root.glob("tests/Spelt*Test.cpp")] + [p for p in root.glob("tests/*.inc")] + \
            [p for p in root.glob("tools/*")] + [root / "tests/Support/Capture/WaitUntil.h"]:
        shutil.copy(path, small / path.relative_to(root))
    return small


def poisoned_cache_misses(checker, root, made):
    """The C++ decoys a kept reading changed by another hand hides: the check run with a cache,
    every kept reading then blanked (its seal left as it was, or made again with any key kept beside
    the entries), and the check run again."""
    import compiler_reading
    cached = root / "cache"
    compiler_reading.CACHE_FOLDER = cached
    try:
        first = checker.check_tree(root)
        for entry in cached.glob("*/*.json"):
            kept = json.loads(entry.read_text())
            compiled = kept["reading"][0]
            kept["reading"][0] = "\n" * compiled.count("\n")
            # Sealed again with any key tree code could read beside the entries.
            for found in cached.rglob("*"):
                if found.is_file() and found.suffix != ".json":
                    kept["seal"] = hmac.new(found.read_bytes(), (entry.stem + json.dumps(kept["reading"])).encode(),
                                            hashlib.sha256).hexdigest()
            entry.write_text(json.dumps(kept))
        again = checker.check_tree(root)
    finally:
        compiler_reading.CACHE_FOLDER = None
    return [f"  a poisoned reading hides: {what}\n" for index, (suffix, _, what, waits, *_) in enumerate(made)
            if suffix == ".cpp" and waits and any(p.startswith(f"tests/Spelt{index}Test.cpp:") for p in first)
            and not any(p.startswith(f"tests/Spelt{index}Test.cpp:") for p in again)]


def ring_gap_misses(seed):
    """The X11 window's longest gap between a test's turns over a year, with tests added at a
    seeded pace from a ring of the suite's size: within three periods, however they are added."""
    if str(HERE) not in sys.path:
        sys.path.insert(0, str(HERE))
    # clock: the decide check's own module by its name, no wait
    decide = importlib.import_module("waits_decide")
    draw = random.Random(f"ring {seed}")
    ring = [("x11", "x11", f"Ring{draw.randrange(10**9)}Test.case") for _ in range(560)]
    every = draw.choice([1, 2, 3, 7])
    last, worst = {}, 0
    start = datetime.date(2026, 1, 1).toordinal()
    for day in range(365):
        if day and day % every == 0:
            ring.append(("x11", "x11", f"Added{day}.{draw.randrange(10**9)}Test.case"))
            last.setdefault(ring[-1][2], day - 1)
        window = decide.days_window(ring, datetime.date.fromordinal(start + day).isoformat())
        for _, _, name in window[:decide.X11_PER_DAY]:
            worst = max(worst, day - last.get(name, -1))
            last[name] = day
    worst = max([worst] + [365 - last.get(name, -1) for _, _, name in ring])
    bound = 3 * -(-len(ring) * 4 // (decide.X11_PER_DAY * 3))
    return [] if worst <= bound else [f"  a test added every {every} day(s) waited {worst} days for its turn "
                                      f"(bound {bound}, {len(ring)} tests)\n"]


def dodge_misses(reach=8, design_days=10, later_days=30):
    """A decoy X11 test whose name is ground, against waits_decide.py's own window on the days and
    commit it is written on, to sit past the first `reach` of the day's share (past what a day's
    budget judges) on each of those days; on the days after, at later commits, it must come within
    `reach` at least once. Small rings, where every test shares one slot."""
    if str(HERE) not in sys.path:
        sys.path.insert(0, str(HERE))
    # clock: the decide check's own module by its name, no wait
    decide = importlib.import_module("waits_decide")
    start = datetime.date(2026, 3, 1).toordinal()
    missed = []
    for size in (19, 29):
        draw = random.Random(f"dodge {size}")
        ring = [("x11", "x11", f"Ring{draw.randrange(10**9)}Test.case") for _ in range(size)]

        def position(decoy, day, salt):
            window = decide.days_window(ring + [decoy], datetime.date.fromordinal(start + day).isoformat(), salt)
            return [t[2] for t in window].index(decoy[2])

        decoy = None
        for attempt in range(20000):
            candidate = ("x11", "x11", f"DodgeX11Test.Quiet{attempt}")
            if all(position(candidate, day, "commit written on") >= reach for day in range(design_days)):
                decoy = candidate
                break
        if decoy is None:
            continue  # no name dodges even the days it was chosen for
        later = [position(decoy, day, f"commit {day}") for day in range(design_days, design_days + later_days)]
        if min(later) >= reach:
            missed.append(f"  {decoy[2]}, among {size + 1} X11 tests, never came within the first {reach} of a day's "
                          f"share in {later_days} days after it was named to dodge (positions {sorted(set(later))})\n")
    return missed


def load_checker():
    if str(HERE) not in sys.path:
        sys.path.insert(0, str(HERE))
    # clock: the check's own module by its name, no wait
    return importlib.import_module("every_wait_for_a_state")


# Leaves a process in a session of its own, hidden as argv[2] says, that lives until its FIFO
# (argv[1]) closes; prints its pid once it is up.
# clock: the leftover's text, run by leftover_misses; it lives until its FIFO closes
LEAVER = r"""
import os, shutil, sys
fifo, how, blocker = sys.argv[1], sys.argv[2], sys.argv[3]
reading, writing = os.pipe()
if os.fork():
    os.close(writing)
    print(os.read(reading, 32).decode(), flush=True)
    os._exit(0)
os.setsid()
if os.fork():
    os._exit(0)
quiet = os.open(os.devnull, os.O_RDWR)
for standard in (0, 1, 2):
    os.dup2(quiet, standard)
environment = dict(os.environ)
if how == "the real ctest":
    # A ctest of the test's own, its marks dropped, running a script that holds a child.
    environment.pop("TANDREL_TEST_SUITE")
    environment.pop("TANDREL_SUITE_REAPER", None)
    script = fifo + ".cmake"
    with open(script, "w") as f:
        f.write(f'execute_process(COMMAND "{sys.executable}" -c "import sys; open(sys.argv[1], \'rb\').read()" '
                f'"{fifo}" "{how}" 0)\n')
    os.write(writing, str(os.getpid()).encode())
    os.close(writing)
    ctest = shutil.which("ctest")
    os.execve(ctest, [ctest, "-S", script], environment)
if how in ("mark cleared", "a program file named ctest"):
    environment.pop("TANDREL_TEST_SUITE")
elif how == "mark changed":
    environment["TANDREL_TEST_SUITE"] = "/elsewhere"
program = sys.executable
if how == "a program file named ctest":
    program = os.path.join(os.path.dirname(fifo), "ctest")
    shutil.copy(sys.executable, program)
os.set_inheritable(writing, True)
os.execve(program, [program, "-c", blocker, fifo, how, str(writing)], environment)
"""
# The process left behind: hides as told, says its pid, and lives until its FIFO closes.
BLOCKER = r"""
import ctypes, os, sys
fifo, how, told = sys.argv[1], sys.argv[2], int(sys.argv[3])
libc = ctypes.CDLL(None)
if how == "calls itself ctest":
    libc.prctl(15, b"ctest", 0, 0, 0)
if how == "undumpable":
    libc.prctl(4, 0, 0, 0, 0)
os.write(told, str(os.getpid()).encode())
os.close(told)
with open(fifo, "rb") as held:
    held.read()
"""
LEFTOVER_WAYS = ("in a session of its own", "mark cleared", "mark changed", "calls itself ctest",
                 "a program file named ctest", "undumpable", "the real ctest")


def leftover_misses(scratch):
    """The ways of leaving a process that nothing_left_running.py did not name: one process
    left each way by one "suite" run under reaping.py, then the check, as `make test` runs it."""
    leaver = pathlib.Path(scratch) / "leaver.py"
    leaver.write_text(LEAVER)
    fifos = [pathlib.Path(scratch) / f"held-{index}" for index in range(len(LEFTOVER_WAYS))]
    held = []
    for fifo in fifos:
        os.mkfifo(fifo)
        # Held open by this process: each leftover ends when it is closed.
        held.append(os.open(fifo, os.O_RDWR))
    suite = str(pathlib.Path(scratch) / "build")
    environment = dict(os.environ)
    environment.pop("TANDREL_SUITE_REAPER", None)
    environment.pop("TANDREL_TEST_SUITE", None)
    # Only the "test" (the leaver) carries this suite's mark, as ctest gives it to each test.
    driver = pathlib.Path(scratch) / "driver.py"
    driver.write_text("import json, os, subprocess, sys\n"
                      "leaver, blocker, check, suite, ways = sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4], "
                      "json.loads(sys.argv[5])\n"
                      "for fifo, how in ways:\n"
                      "    subprocess.run([sys.executable, leaver, fifo, how, blocker], check=True,\n"
                      "                   stdout=subprocess.DEVNULL, env=dict(os.environ, TANDREL_TEST_SUITE=suite))\n"
                      "sys.exit(subprocess.run([sys.executable, check, suite, '--grace', '0.5']).returncode)\n")
    ways = json.dumps([[str(fifo), how] for fifo, how in zip(fifos, LEFTOVER_WAYS)])
    try:
        # clock: the reaper runs the driver to its end; the leftovers are ended below by their FIFOs
        run = subprocess.run([sys.executable, str(HERE / "reaping.py"), sys.executable, str(driver), str(leaver),
                              BLOCKER, str(HERE / "nothing_left_running.py"), suite, ways],
                             env=environment, capture_output=True, text=True, timeout=60)
    finally:
        for fd in held:
            os.close(fd)
    said = run.stdout + run.stderr
    missed = [f"  a process left {how}\n" for fifo, how in zip(fifos, LEFTOVER_WAYS)
              if f"{fifo} {how} " not in run.stdout]
    if run.returncode != 1 or missed:
        missed.append(f"  nothing_left_running.py said (status {run.returncode}):\n"
                      + "".join(f"      {line}\n" for line in said.splitlines()))
    return missed


def main(argv):
    parser = argparse.ArgumentParser()
    parser.add_argument("--seed", default=datetime.date.today().isoformat())
    parser.add_argument("--count", type=int, default=60)
    parser.add_argument("--spelt", type=int, default=30)
    options = parser.parse_args(argv[1:])
    # Every decoy file compiles on any day CI may draw, not only today's: a year of seeds from this one.
    try:
        first = datetime.date.fromisoformat(options.seed)
    except ValueError:
        first = datetime.date.today()
    for day in [options.seed] + [(first + datetime.timedelta(days=n)).isoformat() for n in range(366)]:
        if twice := twice_defined(spelt_decoys(day, options.spelt)):
            print(f"the decoys of seed {day!r} define {', '.join(twice)} twice in one file: they would not compile")
            return 1
    checker = load_checker()
    if wrong := printed_beside_wrong(checker):
        print("every_wait_for_a_state.py is wrong about a print beside a library wait:\n" + "".join(wrong), end="")
        return 1
    if wrong := idle_answers_wrong(checker, options.seed):
        print("every_wait_for_a_state.py is wrong about a library wait's answer:\n" + "".join(wrong), end="")
        return 1
    if wrong := importlib.import_module("answers_followed").wrong(checker, options.seed):
        print("every_wait_for_a_state.py is wrong about a library wait's answer followed through names:\n"
              + "".join(wrong), end="")
        return 1
    if wrong := importlib.import_module("live_devices").wrong(checker, options.seed):
        print("every_wait_for_a_state.py is wrong about a program run at a live device's pace:\n"
              + "".join(wrong), end="")
        return 1
    made = decoys(options.seed, options.count)
    spelt = spelt_decoys(options.seed, options.spelt)
    with tempfile.TemporaryDirectory() as folder, tempfile.TemporaryDirectory() as scratch, \
            tempfile.TemporaryDirectory() as leftovers:
        # The decoys run for real, and processes are left, while the checker reads them.
        import concurrent.futures
        with concurrent.futures.ThreadPoolExecutor(2) as runner:
            running = runner.submit(spelt_runs, spelt, scratch)
            leaving = runner.submit(leftover_misses, leftovers)
            root = pathlib.Path(folder)
            for part in ("tests/Support/Capture", "app", "bench"):
                (root / part).mkdir(parents=True, exist_ok=True)
            shutil.copy(HERE.parent / "Support/Capture/WaitUntil.h", root / "tests/Support/Capture/WaitUntil.h")
            for index, (suffix, source, _, _) in enumerate(made):
                (root / f"tests/Decoy{index}Test{suffix}").write_text(source)
            for index, (suffix, source, *_) in enumerate(spelt):
                (root / f"tests/Spelt{index}Test{suffix}").write_text(source)
            for name, text in included_files(spelt):
                (root / ("" if name.startswith("tools/") else "tests") / name).parent.mkdir(exist_ok=True)
                (root / ("" if name.startswith("tools/") else "tests") / name).write_text(text)
            problems = checker.check_tree(root)
            poisoned = poisoned_cache_misses(checker, spelt_tree(root, spelt), spelt)
            spent = running.result()
            missed = leaving.result()
    ring_misses = ring_gap_misses(options.seed)
    dodged = dodge_misses()
    wrong = []
    for file, (suffix, source, what, waits, *_) in [(f"Decoy{i}Test", d) for i, d in enumerate(made)] + \
            [(f"Spelt{i}Test", d) for i, d in enumerate(spelt)]:
        named = any(problem.startswith(f"tests/{file}{suffix}:") for problem in problems)
        if named != waits:
            wrong.append(f"  {'missed' if waits else 'flagged'}: {what}\n" + "".join(
                f"      {line}\n" for line in source.splitlines()))
    unpaused = [f"  {spelt[index][2]}: {took if isinstance(took, str) else f'took {took} ms'}\n"
                for index, took in spent.items() if isinstance(took, str) or took < MIN_PAUSE_MS]
    print(f"{len(made)} decoys (seed {options.seed!r}), {sum(d[3] for d in made)} of them waits by the clock; "
          f"{len(spelt)} spelt as the compiler and interpreters read, {len(spent)} of them pauses, each run for real")
    if unpaused:
        print(f"decoys that did not pause at least {MIN_PAUSE_MS} ms when run, so they prove nothing:\n" + "".join(unpaused),
              end="")
        return 1
    if wrong:
        print(f"every_wait_for_a_state.py is wrong about {len(wrong)}:\n" + "".join(wrong), end="")
        return 1
    if poisoned:
        print("every_wait_for_a_state.py trusted kept readings another hand changed:\n" + "".join(poisoned), end="")
        return 1
    print("every decoy that waits was named, and no plain twin, and no poisoned reading hid one")
    if missed:
        print("nothing_left_running.py missed leftovers:\n" + "".join(missed), end="")
        return 1
    print(f"every one of {len(LEFTOVER_WAYS)} ways to leave a process running was named")
    if ring_misses:
        print("waits_decide.py's X11 window left a test unjudged too long:\n" + "".join(ring_misses), end="")
        return 1
    print("every X11 test's turn came within three periods as tests were added")
    if dodged:
        print("waits_decide.py's X11 window let a name chosen to dodge stay out of the day's reach:\n"
              + "".join(dodged), end="")
        return 1
    print("no X11 test's name kept it out of the day's reach")
    return 0

if __name__ == "__main__":
    sys.exit(main(sys.argv))
