#!/usr/bin/env python3
"""Fails, naming file:line, on every wait by the clock in the test sources.

A test that waits a number of milliseconds, or a number of turns of the event
loop, for something to happen (a window to appear, the X server to answer, a
child to write its file) passes on an idle machine and misses the state under
load. Waits are for a state with a deadline (Support/Capture/WaitUntil.h).

A line that truly needs the clock says why on the same line or the line above,
in the form `// clock: <why no state exists>` (`# clock:` in Python and shell):
a pause that is itself the behaviour under test, a quiet period that shows
nothing happens, or the pause between two looks at a state inside a loop that
has its own deadline.

Usage: every_wait_for_a_state.py SOURCE_DIR            check the tree
       every_wait_for_a_state.py --self-test           check the checker
"""

import pathlib
import re
import sys


CPP_WAITS = [
    (re.compile(r"\bqWait\s*\("), "QTest::qWait"),
    (re.compile(r"\bqSleep\s*\("), "QTest::qSleep"),
    (re.compile(r"\bsleep_for\s*\("), "sleep_for"),
    (re.compile(r"\bsleep_until\s*\("), "sleep_until"),
    (re.compile(r"\b(g_)?usleep\s*\("), "usleep"),
    (re.compile(r"\bnanosleep\s*\("), "nanosleep"),
    (re.compile(r"\b[mu]?sleep\s*\("), "sleep"),
    # A count of turns stands for time as much as milliseconds do; a bare call
    # (posted events delivered, nothing waited for) is not counted.
    (re.compile(r"\bspinEventLoop\s*\(\s*[^)\s]"), "spinEventLoop with a count"),
]
SCRIPT_WAITS = [
    (re.compile(r"\btime\.sleep\s*\("), "time.sleep"),
    (re.compile(r"\basyncio\.sleep\s*\("), "asyncio.sleep"),
    (re.compile(r"(^|[;&|(\s])sleep\s+[0-9.]"), "sleep"),
]
CPP_SUFFIXES = {".cpp", ".h", ".hpp", ".cc"}
SCRIPT_SUFFIXES = {".py", ".sh", ".bash"}
REASON = re.compile(r"(//|#)\s*clock:\s*\S.{3,}")


def strip_cpp_comment(line):
    """The code part of a C++ line: a wait named only in a comment is no wait."""
    out, quote, i = [], None, 0
    while i < len(line):
        c = line[i]
        if quote:
            out.append(c)
            if c == "\\" and i + 1 < len(line):
                out.append(line[i + 1])
                i += 1
            elif c == quote:
                quote = None
        elif c in "\"'":
            quote = c
            out.append(c)
        elif line.startswith("//", i):
            break
        else:
            out.append(c)
        i += 1
    return "".join(out)


def strip_script_comment(line):
    stripped = line.lstrip()
    return "" if stripped.startswith("#") else line


def defines_the_wait(code):
    """The helper's own definition is not a use of it."""
    return re.search(r"\b(inline\s+)?void\s+spinEventLoop\s*\(\s*int\b", code) is not None


def findings_in(text, suffix):
    if suffix in CPP_SUFFIXES:
        waits, strip = CPP_WAITS, strip_cpp_comment
    elif suffix in SCRIPT_SUFFIXES:
        waits, strip = SCRIPT_WAITS, strip_script_comment
    else:
        return []
    lines = text.splitlines()
    found = []
    in_block_comment = False
    for number, line in enumerate(lines, start=1):
        code = line
        if suffix in CPP_SUFFIXES:
            if in_block_comment:
                if "*/" not in code:
                    continue
                code = code.split("*/", 1)[1]
                in_block_comment = False
            if "/*" in code and "*/" not in code.split("/*", 1)[1]:
                code = code.split("/*", 1)[0]
                in_block_comment = True
        code = strip(code)
        if defines_the_wait(code):
            continue
        for pattern, name in waits:
            if not pattern.search(code):
                continue
            above = lines[number - 2] if number >= 2 else ""
            if REASON.search(line) or (REASON.search(above) and above.strip().startswith(("//", "#"))):
                break
            found.append((number, name, line.strip()))
            break
    return found


def check_tree(root):
    tests = root / "tests"
    problems = []
    for path in sorted(tests.rglob("*")):
        if not path.is_file() or path.suffix not in CPP_SUFFIXES | SCRIPT_SUFFIXES:
            continue
        relative = path.relative_to(root).as_posix()
        if relative == "tests/suite/every_wait_for_a_state.py":
            continue
        try:
            text = path.read_text(encoding="utf-8")
        except UnicodeDecodeError:
            continue
        for number, name, line in findings_in(text, path.suffix):
            problems.append(f"{relative}:{number}: {name} waits by the clock: {line}")
    return problems


SELF_TEST = [
    # (suffix, source, how many waits by the clock it holds)
    (".cpp", "    QTest::qWait(300);\n", 1),
    (".cpp", "    QTest::qWait(300); // clock: the autosave's own delay is the behaviour\n", 0),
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
    (".cpp", "    // spinEventLoop(20) once stood here\n", 0),
    (".cpp", "    /* QTest::qWait(5);\n       sleep(1); */\n    run();\n", 0),
    (".cpp", '    write("sleep(1)");\n', 1),
    (".cpp", "    QTest::qWaitFor([&] { return done; }, 5000);\n", 0),
    (".py", "        time.sleep(0.2)\n", 1),
    (".py", "        time.sleep(0.2)  # clock: between looks, under a deadline\n", 0),
    (".sh", "sleep 1\n", 1),
    (".sh", "run && sleep 0.5\n", 1),
    (".sh", "# sleep 1\n", 0),
]


def self_test():
    failures = []
    for suffix, source, expected in SELF_TEST:
        got = len(findings_in(source, suffix))
        if got != expected:
            failures.append(f"{suffix} {source!r}: found {got} waits, expected {expected}")
    return failures


def main(argv):
    if len(argv) == 2 and argv[1] == "--self-test":
        failures = self_test()
        for failure in failures:
            print(failure)
        return 1 if failures else 0
    if len(argv) != 2:
        print(__doc__)
        return 2
    failures = self_test()
    if failures:
        print("the checker itself is wrong:")
        for failure in failures:
            print("  " + failure)
        return 1
    problems = check_tree(pathlib.Path(argv[1]))
    for problem in problems:
        print(problem)
    if problems:
        print(
            f"{len(problems)} waits by the clock: wait for the state with a deadline "
            "(Support/Capture/WaitUntil.h), or say why none exists with `// clock: <why>`"
        )
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
