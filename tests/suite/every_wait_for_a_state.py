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
Only a real comment counts: the text of a string is no reason.

The sources are read as their tools read them: C++ with its comments and
string literals taken apart and statements joined across lines, Python with
its own tokenizer, shell and CMake by their words. Any spelling of a timed
wait counts: a call, a pointer or macro naming it, an event loop quit by a
timer, select/poll with a time-out, a loop on a running clock, a waitUntil
whose condition is a constant or the clock, a `sleep` run as a program.

Usage: every_wait_for_a_state.py SOURCE_DIR            check the tree
       every_wait_for_a_state.py --self-test           check the checker
"""

import io
import pathlib
import re
import shlex
import sys
import tokenize

REASON = re.compile(r"^(//+|/\*+|#+)\s*clock:\s*\S.{3,}")

# ---------------------------------------------------------------- C++

CLOCK_WORDS = r"(?:\belapsed\s*\(|\bsecondsNow\s*\(|\bcurrentMSecsSinceEpoch\b|\bcurrentDateTime\b|\bsteady_clock\b|\bsystem_clock\b|\bhigh_resolution_clock\b|\bQDeadlineTimer::current\b|\bhasExpired\s*\(|\bremainingTime\w*\s*\()"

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
    (re.compile(r"\bwaitUntil\s*\((?P<args>(?:[^()]|\((?:[^()]|\((?:[^()]|\([^()]*\))*\))*\))*)\)"), "waitUntil on the clock"),
    # A timer standing for "it is up by now", or quitting an event loop.
    (re.compile(r"\bsingleShot\s*\(\s*(?!0\s*[,)])(?!std::chrono::\w+\s*\(\s*0\s*\))[^,;]"), "QTimer::singleShot with a delay"),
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
]
SHELL_IN_STRING = re.compile(r"(^|[;&|(\s])(sleep\s+\S|read\s+(-\w+\s+)*-t\b|timeout\s+\S)")


def split_cpp(text):
    """Code with every comment and string literal blanked (newlines kept, so
    offsets and lines stay), the comments by the line they start on, and the
    string literals' texts with their offsets."""
    code, comments, strings = [], {}, []
    i, n, line = 0, len(text), 1

    def blank(s):
        return "".join("\n" if c == "\n" else " " for c in s)

    while i < n:
        c = text[i]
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
        raw = re.match(r'(?:u8|[uUL])?R"([^ ()\\\t\n]{0,16})\(', text[i:i + 24])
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


def cpp_findings(text):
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
            if name == "a loop on the clock" and re.search(r"&&|\|\|", match.group("condition")):
                continue  # a state, under a deadline
            if name == "processEvents with a time" and inside_a_deadline_loop(code, match.start()):
                continue
            if definition_of_a_helper(code, match.start()):
                continue
            report(match.start(), name)
    # A shell line (or `sleep` itself) that the test runs and waits for.
    for offset, literal in strings:
        if not (SHELL_IN_STRING.search(literal) or literal in ("sleep", "timeout")):
            continue
        start = max(code.rfind(";", 0, offset) + 1, offset - 300, 0)
        if re.search(r"\b(execute|system|popen)\s*\(", code[start:offset]):
            report(offset, "a shell wait in a string")
    return sorted((number, name) for number, name in found.items())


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

    for index, token in enumerate(significant):
        after = significant[index + 1].string if index + 1 < len(significant) else ""
        argument = significant[index + 2] if index + 2 < len(significant) else None
        if token.type == tokenize.NAME and token.string == "sleep":
            report(index, "sleep")
        elif token.type == tokenize.NAME and token.string == "wait" and after == "(" and argument is not None \
                and argument.type == tokenize.NUMBER:
            report(index, "a wait of seconds")
        elif token.type == tokenize.NAME and token.string == "select" and after == "(":
            report(index, "select with a time-out")
        elif token.type == tokenize.STRING:
            try:
                value = eval(token.string, {}, {})  # a literal only: the tokenizer said so
            except Exception:
                continue
            if isinstance(value, str) and (value in ("sleep", "timeout") or SHELL_IN_STRING.search(value)):
                report(index, "a shell wait in a string")
    return sorted(found.items())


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
    commands, words = [], []
    try:
        for word in lexer:
            if word and all(ch in ";&|()<>" for ch in word):
                if words:
                    commands.append(words)
                words = []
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


SHELL_PREFIXES = {"exec", "command", "builtin", "then", "do", "else", "elif", "if", "while", "until", "!", "{",
                  "time", "nohup", "env"}


def shell_findings(text):
    found = []
    lines = logical_lines(text)
    previous_comment_only = ""
    for first, last, line in lines:
        commands, comment = shell_words(line)
        reason = REASON.match(comment.strip()) or REASON.match(previous_comment_only.strip())
        previous_comment_only = line.strip() if line.strip().startswith("#") else ""
        for words in commands:
            while words and (words[0] in SHELL_PREFIXES or re.match(r"^\w+=", words[0])):
                words = words[1:]
            if not words:
                continue
            program = words[0].rsplit("/", 1)[-1]
            name = None
            if program == "sleep":
                name = "sleep"
            elif program == "timeout":
                name = "timeout"
            elif program == "read" and any(w.startswith("-") and "t" in w[1:] for w in words[1:]):
                name = "read -t"
            if name and not reason:
                found.append((first, name))
                break
    return found


def cmake_findings(text):
    found = []
    for number, line in enumerate(text.split("\n"), start=1):
        code = re.sub(r'"[^"]*"', lambda m: m.group(0) if re.search(r"\bsleep\b", m.group(0)) else '""', line)
        code = code.split("#", 1)[0]
        if re.search(r"(?:^|[\s(])(?:sleep|timeout)(?:[\s)\"]|$)", code):
            above = text.split("\n")[number - 2] if number >= 2 else ""
            if not (REASON.match(line[len(code):].strip()) or REASON.match(above.strip())):
                found.append((number, "sleep"))
    return found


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
    first = text.split("\n", 1)[0]
    if first.startswith("#!"):
        if "python" in first:
            return "python"
        if re.search(r"\b(ba|da|z|k)?sh\b", first):
            return "shell"
    return None


READERS = {"cpp": cpp_findings, "python": python_findings, "shell": shell_findings, "cmake": cmake_findings}


def findings_in(text, name):
    kind = kind_of("x" + name if name.startswith(".") else name, text)
    return READERS[kind](text) if kind else []


def check_tree(root):
    tests = root / "tests"
    problems = []
    for path in sorted(tests.rglob("*")):
        if not path.is_file():
            continue
        relative = path.relative_to(root).as_posix()
        if relative == "tests/suite/every_wait_for_a_state.py":
            continue
        try:
            data = path.read_bytes()
        except OSError:
            continue
        # A stray byte that is not UTF-8 (a Latin-1 comment) must not hide the file.
        text = data.decode("utf-8", errors="replace")
        source_lines = text.split("\n")
        for number, name in findings_in(text, path.name):
            problems.append(f"{relative}:{number}: {name} waits by the clock: {source_lines[number - 1].strip()}")
    return problems


SELF_TEST = [
    # (file name or suffix, source, how many waits by the clock it holds)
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
    (".cpp", '    const QByteArray fake = "#!/bin/sh\\nsleep 30\\n"; // a program that runs long\n', 0),
    (".cpp", "    while (!done && !deadline.hasExpired())\n        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);\n", 0),
    (".cpp", "    if (::poll(&watched, 1, 5000) != 1)\n        return;\n", 0),
    (".cpp", "    while (!condition()) {\n        if (deadline.hasExpired())\n            return false;\n"
             "        QCoreApplication::processEvents(QEventLoop::AllEvents, 25);\n    }\n", 0),
    (".cpp", "    QDeadlineTimer settle(500);\n    while (!settle.hasExpired())\n"
             "        QCoreApplication::processEvents(QEventLoop::AllEvents, 25);\n", 1),
    (".cpp", "    QTest::qWaitFor([&] { return done; }, 5000);\n", 0),
    # Waits for a state, and the one clock wait that stands for a state.
    (".cpp", "    ASSERT_TRUE(waitUntil([&] { return shown; }, 5000));\n", 0),
    (".cpp", "    EXPECT_TRUE(stillTrueAfter(500, [&] { return w->size() == s; }));\n", 0),
    (".cpp", "    QCoreApplication::processEvents();\n    dispatcher->processEvents(QEventLoop::AllEvents);\n", 0),
    (".cpp", "    QTimer::singleShot(0, &w, [] { go(); });\n", 0),
    (".cpp", "    ::poll(fds, 1, 0);\n    ::poll(fds, 1, -1);\n", 0),
    (".cpp", "    const QString s = \"x /* y\";\n    run(); // */\n", 0),
    (".cpp", "    std::puts(R\"(sleep(1) /* \")\");\n    ok();\n", 0),
    (".cpp", "    const int n = 1'000;\n    QTest::qWait(n);\n", 1),
    # Every spelling a fixed wait has been found in.
    (".cpp", "    waitUntil([] { return false; }, 700);\n", 1),
    (".cpp", "    (void)waitUntil([&] { return t.elapsed() >= ms; },\n        ms + 1000); // clock: the length under test\n", 0),
    (".cpp", "    (void)waitUntil([] { return false; }, 100); // clock: samples spread over a while\n", 0),
    (".cpp", "    QCoreApplication::processEvents(QEventLoop::AllEvents, 300);\n", 1),
    (".cpp", "    QEventLoop loop;\n    QTimer::singleShot(500, &loop, &QEventLoop::quit);\n    loop.exec();\n", 1),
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
    (".py", "    s = 'time.sleep(1) is no call'\n    proc.wait(timeout=5)\n", 0),
    (".py", "from time import sleep\nsleep(0.3)\n", 2),
    (".py", "import threading\nthreading.Event().wait(0.3)\n", 1),
    (".py", "import select\nselect.select([], [], [], 0.3)\n", 1),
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
    ("CMakeLists.txt", "add_test(NAME a COMMAND x)  # sleep 1 is no command here\n", 0),
    ("fake-tool", "#!/bin/sh\nsleep 2\n", 1),
    ("fake-tool", "#!/usr/bin/env python3\nimport time\ntime.sleep(2)\n", 1),
    ("notes.txt", "sleep 1\n", 0),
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


def self_test():
    failures = []
    for name, source, expected in SELF_TEST:
        got = len(findings_in(source, name))
        if got != expected:
            failures.append(f"{name} {source!r}: found {got} waits, expected {expected}")
    for source, expected in respelled_cases():
        got = len(findings_in(source, ".cpp"))
        if got != expected:
            failures.append(f".cpp {source!r}: found {got} waits, expected {expected}")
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
            "(Support/Capture/WaitUntil.h), hold a claim with stillTrueAfter, or say why no state "
            "exists with `// clock: <why>`"
        )
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
