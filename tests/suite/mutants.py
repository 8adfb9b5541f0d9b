#!/usr/bin/env python3
"""Finds tests that stay green with the behaviour they name taken away.

A local tool, not run by ctest or CI. It changes one product source file a
little at a time (one mutant), rebuilds only the test programs that the chosen
tests run, runs those tests, and lists each mutant under which they all still
pass: a survivor is a behaviour no test holds (or a change that cannot be seen,
which the reader judges).

Mutations, one at a time, on lines of C++:
  delete      a statement line dropped (not a declaration or a return)
  negate-if   `if (C)` made `if (!(C))`
  compare     `<` and `<=` (and `>`, `>=`) swapped
  logic       `&&` and `||` swapped
  early-void  `return;` as the first statement of a function returning void
  bool-return a bool function's returned value negated (true/false swapped)

The file is restored by content after every mutant, and always: on an
exception, Ctrl-C or SIGTERM (the original is kept in
BUILD/.mutants-original/ until the end, and a later run puts it back first if
a run was killed outright). The build is left built from the original. While a
mutant is in the tree the run holds BUILD/.mutants.lock: build or test by hand
meanwhile through `flock BUILD/.mutants.lock ...`.

Usage (from the source tree, the build configured):
  python3 tests/suite/mutants.py --build build --file app/Skills/PackageArchive.cpp \\
      --tests 'PackageArchiveTest|NoByteUnreadTest' [--changed 76d710a fa1138a] \\
      [--functions readMember,scanStream] [--lines 120-180] [--max 40] [--timeout 120] \\
      [--jobs 2] [--ctest-jobs 2] [--list]
  --changed A B   mutate only the lines the diff A..B changed in that file (and
                  return early from each void function it touched);
                  --whole-functions: every line of those functions
  --functions     mutate only the functions whose name is given (Class::name or name)
  --list          print the mutants and stop, nothing built or run
  mutants.py --self-test   the tool against a project of one file, built in a temporary folder
Exit status: 0 when no mutant survived, 1 when some did, 2 on a usage or baseline error.
"""

import argparse
import contextlib
import fcntl
import json
import os
import pathlib
import re
import signal
import subprocess
import sys

# ---------------------------------------------------------------- reading the file


def function_spans(lines):
    """(name, first line, last line) of each function body, 0-based, in a
    clang-formatted file: a signature ending above a `{` alone at column 0,
    the body to the next `}` at column 0."""
    spans = []
    index = 0
    while index < len(lines):
        if lines[index].rstrip() == "{" and index > 0:
            first = index - 1
            signature = lines[first]
            while first > 0 and not re.search(r"\w+\s*\(", signature) and lines[first - 1].strip():
                first -= 1
                signature = lines[first] + " " + signature
            # A signature may wrap: read back to the line that opens it.
            while first > 0 and signature.count("(") < signature.count(")"):
                first -= 1
                signature = lines[first] + " " + signature
            end = index + 1
            while end < len(lines) and not re.match(r"^\}", lines[end]):
                end += 1
            name = re.search(r"([~\w:]+)\s*\((?:.|\n)*$", signature)
            spans.append({"name": name.group(1) if name else "?", "signature": signature.strip(),
                          "head": first, "open": index, "close": end})
            index = end
        index += 1
    return spans


def returns(signature, kind):
    words = re.sub(r"\[\[[^\]]*\]\]", "", signature.split("(")[0]).split()
    words = [w for w in words if w not in ("static", "inline", "constexpr", "virtual", "explicit", "[[nodiscard]]")]
    return len(words) >= 2 and words[0] == kind


def changed_lines(path, first, last):
    """New-side line numbers (1-based) that the diff first..last changed in path."""
    # clock: git's answer, read when it ends
    diff = subprocess.run(["git", "diff", "-U0", first, last, "--", str(path)], capture_output=True, text=True,
                          check=True, cwd=path.parent).stdout
    numbers = set()
    for hunk in re.finditer(r"^@@ -\S+ \+(\d+)(?:,(\d+))? @@", diff, re.M):
        start, count = int(hunk.group(1)), int(hunk.group(2) or "1")
        numbers.update(range(start, start + max(count, 1)))
    return numbers


DECLARATION = re.compile(
    r"^\s*(?:(?:const|static|constexpr|auto|unsigned|signed|struct|class|enum|using|typedef|namespace)\b|"
    r"[\w:]+(?:<[^;=]*>)?[\s*&]+[\w]+\s*(?:=|\{|;|\(|\[)|"  # Type name = / { / ( / ;
    r"[\w:]+(?:<[^;=]*>)?\s*[*&]+\s*\w+)")
CONTINUES = re.compile(r"[,(=+\-*/|&?:<>!]\s*$|\b(?:return|else|do)\s*$")


def statement_start(lines, index):
    """Whether lines[index] begins a statement: the code above it ended one."""
    above = index - 1
    while above >= 0 and (not lines[above].strip() or lines[above].strip().startswith("//")):
        above -= 1
    if above < 0:
        return True
    previous = re.sub(r"//.*$", "", lines[above]).rstrip()
    return previous.endswith((";", "{", "}")) or re.search(r"\b(?:case\s+[^:]+|default|public|private|protected):$",
                                                           previous) is not None


def balanced(text):
    return text.count("(") == text.count(")") and text.count("{") == text.count("}") and \
        text.count("[") == text.count("]")


def condition_span(line):
    """(start, end) of the condition of an `if (` on one line, inside its parentheses."""
    match = re.search(r"\bif\s*(?:constexpr\s*)?\(", line)
    if not match:
        return None
    depth = 0
    for position in range(match.end() - 1, len(line)):
        if line[position] == "(":
            depth += 1
        elif line[position] == ")":
            depth -= 1
            if depth == 0:
                return match.end(), position
    return None


def mutants_of(lines, wanted):
    """Every mutant of the lines whose 0-based index is in wanted: (index, kind, new line)."""
    found = []
    spans = function_spans(lines)

    def span_of(index):
        around = [s for s in spans if s["open"] < index < s["close"]]
        return around[-1] if around else None

    for span in spans:
        if any(span["open"] <= index <= span["close"] for index in wanted) and returns(span["signature"], "void"):
            body = span["open"] + 1
            indent = re.match(r"\s*", lines[body]).group(0) if body < span["close"] else "    "
            found.append((span["open"], "early-void", lines[span["open"]] + "\n" + indent + "return;"))
    for index in sorted(wanted):
        line = lines[index]
        code = re.sub(r"//.*$", "", line)
        stripped = code.strip()
        if not stripped or stripped.startswith(("#", "*", "/*")):
            continue
        # delete: a whole statement on its line
        if stripped.endswith(";") and balanced(stripped) and statement_start(lines, index) \
                and not DECLARATION.match(code) and not re.match(r"\s*(?:return|break|continue|case|default)\b", code) \
                and not re.search(r"\}\s*\)?\s*;$", stripped) and span_of(index):
            found.append((index, "delete", re.match(r"\s*", line).group(0) + "// (mutant: statement deleted)"))
        span = condition_span(code)
        if span:
            start, end = span
            found.append((index, "negate-if", line[:start] + "!(" + line[start:end] + ")" + line[end:]))
        for match in re.finditer(r" (<=|>=|<|>) ", code):
            swapped = {"<": "<=", "<=": "<", ">": ">=", ">=": ">"}[match.group(1)]
            if "<<" in code or ">>" in code:
                continue  # a stream or a shift, not a comparison to swap
            found.append((index, "compare " + match.group(1) + " to " + swapped,
                          line[:match.start(1)] + swapped + line[match.end(1):]))
        for match in re.finditer(r" (&&|\|\|) ", code):
            other = "||" if match.group(1) == "&&" else "&&"
            found.append((index, "logic " + match.group(1) + " to " + other,
                          line[:match.start(1)] + other + line[match.end(1):]))
        around = span_of(index)
        if around and returns(around["signature"], "bool"):
            returned = re.match(r"(\s*return\s+)(.+);\s*$", code)
            if returned and balanced(returned.group(2)):
                value = returned.group(2).strip()
                flipped = {"true": "false", "false": "true"}.get(value, "!(" + value + ")")
                found.append((index, "bool-return", returned.group(1) + flipped + ";"))
    return found


# ---------------------------------------------------------------- running


def recover(path, build):
    """A run killed outright (SIGKILL) left its original in the build folder:
    put it back before anything reads the file."""
    keep = build / ".mutants-original" / (path.name + ".original")
    if keep.exists():
        path.write_bytes(keep.read_bytes())
        keep.unlink()
        print(f"mutants: {path} put back from {keep}, left by a run that was killed")


class Restorer:
    """Holds the original bytes and puts them back, by content, however the run ends."""

    def __init__(self, path, build):
        self.path = path
        # Kept in the build folder, out of the source tree and out of git's way.
        self.keep = build / ".mutants-original" / (path.name + ".original")
        self.keep.parent.mkdir(exist_ok=True)
        recover(path, build)
        self.original = path.read_bytes()
        self.keep.write_bytes(self.original)

    def put(self, text):
        self.path.write_bytes(text.encode())

    @contextlib.contextmanager
    def afterwards(self):
        """Put back by content as the block ends, however it ends (before the
        lock is let go: a build of your own after it rebuilds the original)."""
        try:
            yield
        finally:
            self.restore()

    def restore(self):
        if self.path.read_bytes() != self.original:
            self.path.write_bytes(self.original)

    def done(self):
        self.restore()
        self.keep.unlink(missing_ok=True)


def test_programs(build, regex):
    """The test programs (build targets) the tests matched by regex run."""
    # clock: ctest's list of tests, read when it ends
    shown = subprocess.run(["ctest", "--show-only=json-v1", "-R", regex], capture_output=True, text=True,
                           cwd=build, check=True).stdout
    tests = json.loads(shown).get("tests", [])
    targets = set()
    for test in tests:
        command = test.get("command") or []
        if command:
            program = pathlib.Path(command[0]).name
            if program.startswith("tandrel_"):
                targets.add(program)
    return len(tests), sorted(targets)


def rebuild(build, targets, jobs, timeout):
    try:
        # clock: the build to its end, under the deadline given
        run = subprocess.run(["cmake", "--build", str(build), "-j", str(jobs), "--target", *targets],
                             capture_output=True, text=True, timeout=timeout)
    except subprocess.TimeoutExpired:
        return False, "the build ran out of time"
    return run.returncode == 0, (run.stdout + run.stderr)[-2000:]


def run_tests(build, regex, jobs, timeout):
    """True when every matched test passed. The mutant's tests have `timeout`
    seconds in all (a test's own TIMEOUT property is longer than a mutant
    deserves): past it, ctest and all it started are ended and the mutant
    counts as killed, a hang being the behaviour gone."""
    command = ["ctest", "-R", regex, "-j", str(jobs), "--stop-on-failure"]
    # A group of its own, so that its tests and what they started end with it.
    # clock: ctest runs the tests; its end is waited for below, under the mutant's deadline
    run = subprocess.Popen(command, cwd=build, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True,
                           start_new_session=True)
    try:
        # clock: the tests to their end, under the mutant's deadline
        output, _ = run.communicate(timeout=timeout)
    except subprocess.TimeoutExpired:
        os.killpg(run.pid, signal.SIGKILL)
        run.communicate()
        return False, f"the tests ran past {timeout} s"
    except BaseException:
        os.killpg(run.pid, signal.SIGKILL)
        run.communicate()
        raise
    failed = re.findall(r"^\s*\d+ - (\S+) \(", output, re.M)
    return run.returncode == 0, ", ".join(failed) or output[-300:]


@contextlib.contextmanager
def held(lock):
    """The build folder to this run alone while a mutant is in the tree: a
    build of your own meanwhile goes through `flock BUILD/.mutants.lock`."""
    with open(lock, "a") as handle:
        fcntl.flock(handle, fcntl.LOCK_EX)
        try:
            yield
        finally:
            fcntl.flock(handle, fcntl.LOCK_UN)


def stop(*_):
    raise KeyboardInterrupt()


TINY_PROJECT = {
    "CMakeLists.txt": "cmake_minimum_required(VERSION 3.20)\nproject(tiny CXX)\nenable_testing()\n"
                      "add_executable(tandrel_tiny_tests check.cpp)\n"
                      "add_test(NAME Tiny.Positive COMMAND tandrel_tiny_tests)\n"
                      "add_test(NAME Tiny.Slow COMMAND tandrel_tiny_tests slow)\n",
    "check.cpp": "#include <chrono>\n#include <cstring>\n#include <thread>\n\n"
                 "bool positive(int n)\n{\n    if (n > 0)\n        return true;\n    return false;\n}\n\n"
                 "int main(int argc, char **argv)\n{\n"
                 "    if (argc > 1 && std::strcmp(argv[1], \"slow\") == 0)\n"
                 "        std::this_thread::sleep_for(std::chrono::seconds(30));\n"
                 "    return positive(3) && !positive(-1) ? 0 : 1;\n}\n",
}


def self_test():
    """The tool against a project of one file and two tests, built with the
    compiler at hand: the mutants it finds, the survivor it lists, the file put
    back by content after SIGTERM mid-mutant and after SIGKILL (by the next run)."""
    import tempfile
    import time

    failures = []
    with tempfile.TemporaryDirectory() as folder:
        root = pathlib.Path(folder)
        for name, text in TINY_PROJECT.items():
            (root / name).write_text(text)
        source = root / "check.cpp"
        original = source.read_bytes()
        # clock: the tiny project configured and built, each to its end
        if subprocess.run(["cmake", "-S", str(root), "-B", str(root / "build"), "-G", "Ninja"],
                          capture_output=True).returncode != 0 or subprocess.run(
                              ["cmake", "--build", str(root / "build")], capture_output=True).returncode != 0:
            return ["the tiny project did not build"]
        tool = [sys.executable, __file__, "--build", str(root / "build"), "--file", str(source)]
        # clock: the tool's run on the tiny project, to its end
        listed = subprocess.run(tool + ["--tests", "Tiny.Positive", "--list"], capture_output=True, text=True).stdout
        for kind in ("negate-if", "compare > to >=", "bool-return"):
            if kind not in listed:
                failures.append(f"{kind} not among the mutants: {listed!r}")
        # clock: the tool's run on the tiny project, to its end
        run = subprocess.run(tool + ["--tests", "Tiny.Positive", "--timeout", "60"], capture_output=True, text=True)
        if "survived: " + os.path.relpath(source) + ":7: compare > to >=" not in run.stdout or run.returncode != 1:
            failures.append(f"positive()'s `>` to `>=` should survive (3 and -1 cannot tell): {run.stdout!r}")
        if "killed" not in run.stdout:
            failures.append(f"no mutant killed: {run.stdout!r}")
        for ending in (signal.SIGTERM, signal.SIGKILL):
            # clock: the tool started, ended mid-mutant below
            started = subprocess.Popen(tool + ["--tests", "Tiny", "--timeout", "60"], stdout=subprocess.DEVNULL,
                                       stderr=subprocess.DEVNULL, start_new_session=True)
            deadline = time.monotonic() + 120
            # clock: the file looked at until a mutant is in it, under the deadline
            while source.read_bytes() == original and time.monotonic() < deadline and started.poll() is None:
                time.sleep(0.1)  # clock: between looks at the file, under the deadline
            if source.read_bytes() == original:
                failures.append(f"no mutant seen in the file before {ending.name}")
            started.send_signal(ending)
            try:
                # clock: the tool's end after the signal
                started.wait(timeout=60)
            except subprocess.TimeoutExpired:
                failures.append(f"the tool still ran a minute after {ending.name}")
            try:
                os.killpg(started.pid, signal.SIGKILL)  # what it left of its tests
            except ProcessLookupError:
                pass  # nothing left
            if ending == signal.SIGKILL:
                # clock: the next run, which puts the file back first
                subprocess.run(tool + ["--tests", "Tiny.Positive", "--list"], capture_output=True)
            if source.read_bytes() != original:
                failures.append(f"the file not put back after {ending.name}")
    return failures


def main(argv):
    if argv[1:] == ["--self-test"]:
        failures = self_test()
        for failure in failures:
            print(failure)
        print("mutants: self-test " + ("failed" if failures else "passed"))
        return 1 if failures else 0
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--build", default="build")
    parser.add_argument("--file", required=True)
    parser.add_argument("--tests", required=True, help="ctest regex of the tests that name the behaviour")
    parser.add_argument("--changed", nargs=2, metavar=("FROM", "TO"))
    parser.add_argument("--whole-functions", action="store_true",
                        help="with --changed: every line of the functions the diff touched, not its lines only")
    parser.add_argument("--functions", default="")
    parser.add_argument("--lines", default="")
    parser.add_argument("--kinds", default="", help="comma-separated mutation kinds to keep (default all)")
    parser.add_argument("--max", type=int, default=40, help="at most this many mutants")
    parser.add_argument("--timeout", type=int, default=180, help="seconds for all the tests of one mutant")
    parser.add_argument("--jobs", type=int, default=int(os.environ.get("JOBS", "2")))
    parser.add_argument("--ctest-jobs", type=int, default=2)
    parser.add_argument("--target", action="append", default=[], help="build these instead of the tests' programs")
    parser.add_argument("--list", action="store_true")
    arguments = parser.parse_args(argv[1:])

    path = pathlib.Path(arguments.file).resolve()
    build = pathlib.Path(arguments.build).resolve()
    recover(path, build)
    lines = path.read_text().split("\n")
    wanted = set(range(len(lines)))
    spans = function_spans(lines)
    if arguments.changed:
        touched = {n - 1 for n in changed_lines(path, *arguments.changed)}
        wanted = set(touched)
        for span in spans:
            if any(span["head"] <= n <= span["close"] for n in touched):
                # The function's opening line stands for it (a return at its start).
                wanted.add(span["open"])
                if arguments.whole_functions:
                    wanted.update(range(span["open"], span["close"] + 1))
    if arguments.functions:
        names = set(arguments.functions.split(","))
        chosen = set()
        for span in spans:
            if span["name"] in names or span["name"].rsplit("::", 1)[-1] in names:
                chosen.update(range(span["open"], span["close"] + 1))
        wanted &= chosen
    if arguments.lines:
        chosen = set()
        for part in arguments.lines.split(","):
            first, _, last = part.partition("-")
            chosen.update(range(int(first) - 1, int(last or first)))
        wanted &= chosen
    mutants = mutants_of(lines, wanted)
    if arguments.kinds:
        kinds = set(arguments.kinds.split(","))
        mutants = [m for m in mutants if m[1].split()[0] in kinds]
    if len(mutants) > arguments.max:
        # Spread over the whole range rather than the first lines only.
        step = len(mutants) / arguments.max
        mutants = [mutants[int(i * step)] for i in range(arguments.max)]
    relative = os.path.relpath(path)
    if arguments.list:
        for index, kind, _ in mutants:
            print(f"{relative}:{index + 1}: {kind}")
        return 0

    with held(build / ".mutants.lock"):
        count, targets = test_programs(build, arguments.tests)
    targets = arguments.target or targets
    if not count or not targets:
        print(f"mutants: no test matches {arguments.tests!r} in {build} (run a build and ctest once first)")
        return 2
    print(f"mutants: {len(mutants)} mutants of {relative}; {count} tests of {', '.join(targets)}", flush=True)

    restorer = Restorer(path, build)
    # SIGTERM ends the run as Ctrl-C does: through the finally below.
    # Ctrl-C, a kill and a closed terminal all end the run through the finally below,
    # even where the shell that started it had Ctrl-C ignored.
    for number in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP):
        signal.signal(number, stop)
    survived, killed, unbuilt = [], [], []
    lock = build / ".mutants.lock"
    try:
        with held(lock):
            built, log = rebuild(build, targets, arguments.jobs, 3600)
            # The original's run has the time a test may take: it sets the bar, not a mutant.
            passed, why = run_tests(build, arguments.tests, arguments.ctest_jobs, 3600) if built else (False, log)
        if not passed:
            print(f"mutants: the tests fail without a mutant ({why}); nothing to learn")
            return 2
        for number, (index, kind, text) in enumerate(mutants, start=1):
            with held(lock), restorer.afterwards():
                changed = lines[:index] + [text] + lines[index + 1:]
                restorer.put("\n".join(changed))
                where = f"{relative}:{index + 1}: {kind}"
                built, log = rebuild(build, targets, arguments.jobs, 1800)
                if not built:
                    unbuilt.append(where)
                    print(f"[{number}/{len(mutants)}] did not build  {where}", flush=True)
                else:
                    passed, why = run_tests(build, arguments.tests, arguments.ctest_jobs, arguments.timeout)
                    (survived if passed else killed).append(where)
                    print(f"[{number}/{len(mutants)}] {'SURVIVED' if passed else 'killed  '}  {where}"
                          + ("" if passed else f"  ({why})"), flush=True)
    except KeyboardInterrupt:
        print("mutants: stopped; the file is put back", flush=True)
    finally:
        with held(lock):
            restorer.done()
            rebuild(build, targets, arguments.jobs, 3600)
    print(f"mutants: {len(killed)} killed, {len(survived)} survived, {len(unbuilt)} did not build")
    for where in survived:
        print("  survived: " + where)
    return 1 if survived else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
