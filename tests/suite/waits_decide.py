#!/usr/bin/env python3
"""Finds waits whose answer decides nothing, by what the tests do, not how they are spelt.

Each unit and gui test, and the day's seventh of the X11 tests (each starts
a desktop of its own, too slow to run all in one day: every X11 test falls in
one seventh by its name, so seven days' runs judge every one), is run with
every waitUntil and
stillTrueAfter answering at once as if its state never came
(TANDREL_TEST_WAITS_ANSWER_NO, read by Support/Capture/WaitUntil.h). A test
that still passes and waited on the way is run once more as it is: a wait of
it that then answered "reached" has an answer the test never reads, drops or
makes true whatever it was. A test that crashes or hangs under the switch
cannot be judged, and fails the check by name.

The day's X11 tests run whole, first; the rest of the run is bounded (--budget
seconds): tests go in an order that turns with --seed (the day by default), and
those the budget left out are named, so that over the days the whole tree is
run. --all runs every one.

What the switch cannot answer, and so no run here judges: Qt's own waits
(qWaitFor*, QTRY_, QSignalSpy::wait; every_wait_for_a_state.py names them in
the tests), a process's waitForFinished/waitForReadyRead, the X server's
replies, and a descriptor's poll/select under a deadline's remaining time.

usage: waits_decide.py BUILD_FOLDER SOURCE_FOLDER [--budget S] [--seed N] [--all] [--jobs N] [--no-x11]
"""

import argparse
import concurrent.futures
import datetime
import hashlib
import itertools
import json
import os
import re
import pathlib
import signal
import subprocess
import sys
import tempfile
import time

PROGRAMS = (("unit", "tandrel_unit_tests"), ("gui", "tandrel_gui_tests"))
# The X11 tests start a desktop of their own and take seconds each: a sample of them, in the
# day's order, goes first in the run (X11_FIRST of them) and more follow while the budget lasts.
X11_PROGRAM = ("x11", "tandrel_x11_tests")
X11_FIRST = 12
# The X11 tests fall in this many parts by their names' hashes; each day runs one part whole.
ROTATION_DAYS = 7


def part_of_the_week(test):
    return int(hashlib.sha256(test.encode()).hexdigest(), 16) % ROTATION_DAYS


def day_of_the_rotation(seed):
    """The part run today: by the date a seed names (consecutive days run every part), else by its hash."""
    try:
        return datetime.date.fromisoformat(seed).toordinal() % ROTATION_DAYS
    except ValueError:
        return int(hashlib.sha256(seed.encode()).hexdigest(), 16) % ROTATION_DAYS
# Tests run together in one program, to spare its start; one that crashes or hangs is named,
# and the batch's tests after it run on in a program of their own.
BATCH = 6
# With every wait answering at once a test has nothing left to wait for: one still running
# after this long waits some way the switch does not reach.
TEST_SECONDS = 45
# A batch of slow tests is cut short: the test it was running is left out, as the budget leaves out.
BATCH_SECONDS = 120


def listed(program, folder):
    """(test name, source file) of every test of the program, disabled ones left out."""
    out = pathlib.Path(folder) / (pathlib.Path(program).name + ".json")
    # clock: listing ends by itself; the limit is for a program that hangs
    subprocess.run([program, "--gtest_list_tests", f"--gtest_output=json:{out}"], stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL, stdin=subprocess.DEVNULL, timeout=120, check=True)
    tests = []
    for suite in json.loads(out.read_text()).get("testsuites", []):
        for test in suite.get("testsuite", []):
            if not test["name"].startswith("DISABLED_") and not suite["name"].startswith("DISABLED_"):
                tests.append((f"{suite['name']}.{test['name']}", test.get("file", "")))
    return tests


def read_log(log):
    """The log's wait lines (test, site, answer), and each test's start and end as the program wrote them."""
    lines, started, ended = [], [], {}
    try:
        text = log.read_text(errors="replace")
    except OSError:
        return lines, started, ended
    for line in text.splitlines():
        parts = line.split("\t")
        if len(parts) != 3:
            continue
        if parts[1] == "@start":
            started.append(parts[0])
        elif parts[1] == "@end":
            ended[parts[0]] = parts[2] == "1"
        else:
            lines.append((parts[0], parts[1], parts[2] == "1"))
    return lines, started, ended


# Every batch of every run gets a log of its own: the probes' run and the tree's share a folder.
BATCH_NUMBERS = itertools.count(1)


def run_batch(program, label, names, answer_no, folder, index, test_seconds):
    """{test: passed} for the tests that ran to their end, the log's wait lines, {test: why} for
    each that started and never ended (it crashed, or hung past test_seconds once a wait had
    answered "not reached"), the tests that never started, and those only slow (past the limit
    with no wait answered)."""
    log = pathlib.Path(folder) / f"waits-{index}-{next(BATCH_NUMBERS)}.log"
    environment = dict(os.environ, TANDREL_TEST_LABEL=label, TANDREL_TEST_WAITS_LOG=str(log))
    environment.setdefault("QT_QPA_PLATFORM", "offscreen")
    if label == "gui":
        environment["QT_QPA_PLATFORM"] = "offscreen"
    if answer_no:
        environment["TANDREL_TEST_WAITS_ANSWER_NO"] = "1"
    arguments = [program, "--gtest_filter=" + ":".join(names)]
    if any(".DISABLED_" in name for name in names):
        arguments.append("--gtest_also_run_disabled_tests")
    # clock: the batch is waited for below, each test under its own limit
    run = subprocess.Popen(arguments,
                           env=environment, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL, start_new_session=True)
    hung = cut = None
    seen_start = {}
    batch_start = time.monotonic()
    while True:
        try:
            # clock: between looks at the log for a test past its limit; the program's end is the state
            run.wait(timeout=0.25)
            break
        except subprocess.TimeoutExpired:
            pass
        _, started, ended = read_log(log)
        now = time.monotonic()
        for name in started:
            seen_start.setdefault(name, now)
        running = [name for name in started if name not in ended]
        if running and now - seen_start[running[-1]] > test_seconds:
            hung = running[-1]
        elif now - batch_start > BATCH_SECONDS:
            cut = running[-1] if running else None
        else:
            continue
        os.killpg(run.pid, signal.SIGKILL)
        run.wait()
        break
    lines, started, ended = read_log(log)
    unjudged = {}
    slow = []
    for name in started:
        if name in ended:
            continue
        if name == cut or name == hung and not any(test == name and not answer for test, _, answer in lines):
            # No wait of it answered "not reached": the switch changed nothing, the test is only slow.
            slow.append(name)
        elif name == hung:
            unjudged[name] = f"hung after a wait answered \"not reached\": no end within {test_seconds:.0f} s"
        elif run.returncode < 0:
            unjudged[name] = f"crashed: {signal.Signals(-run.returncode).name}"
        else:
            unjudged[name] = f"the program ended inside it (status {run.returncode})"
    never_started = [name for name in names if name not in ended and name not in unjudged and name not in slow]
    return ended, lines, unjudged, never_started, slow


def relative(site, source):
    path, _, line = site.rpartition(":")
    try:
        path = str(pathlib.Path(path).resolve().relative_to(source))
    except ValueError:
        pass
    return f"{path}:{line}"


def batches(tests, size):
    """A program's tests in batches, programs in the order they first come; the X11 tests after the
    sample that goes first come last, after every other program's."""
    by_program, x11_seen = {}, 0
    for program, label, name in tests:
        late = label == X11_PROGRAM[0] and x11_seen >= X11_FIRST
        x11_seen += label == X11_PROGRAM[0]
        by_program.setdefault((late, program, label), []).append(name)
    for late, program, label in sorted(by_program, key=lambda key: key[0]):
        names = by_program[(late, program, label)]
        for start in range(0, len(names), size):
            yield program, label, names[start:start + size]


def run_all(tests, answer_no, folder, jobs, deadline, test_seconds=TEST_SECONDS):
    """{test: passed}, log lines, {test: why} for those that crashed or hung, and the tests left out
    by the deadline. The tests of a batch after one that crashed or hung go again in a batch of their own."""
    results, lines, unjudged, left_out = {}, [], {}, []
    work = list(batches(tests, BATCH))
    with concurrent.futures.ThreadPoolExecutor(max_workers=jobs) as pool:
        running = {}
        index = 0
        while work or running:
            # clock: the run's budget; what it leaves out is named
            while work and len(running) < jobs and time.monotonic() < deadline:
                program, label, names = work.pop(0)
                index += 1
                future = pool.submit(run_batch, program, label, names, answer_no, folder,
                                     f"{int(answer_no)}-{index}", test_seconds)
                running[future] = (program, label, names)
            if not running:
                break
            # clock: a batch's end, bounded by its tests' own limits
            done, _ = concurrent.futures.wait(running, return_when=concurrent.futures.FIRST_COMPLETED)
            for future in done:
                program, label, names = running.pop(future)
                batch_results, batch_lines, batch_unjudged, never_started, slow = future.result()
                left_out.extend(slow)
                results.update(batch_results)
                lines.extend(batch_lines)
                unjudged.update(batch_unjudged)
                if never_started and (batch_results or batch_unjudged or slow):
                    work.insert(0, (program, label, never_started))
                else:
                    left_out.extend(never_started)
        for _, _, names in work:
            left_out.extend(names)
    return results, lines, unjudged, left_out


QT_WAITS = re.compile(r"\bqWaitFor\w*\s*\(|\bQTRY_\w+\s*\(|\bQSignalSpy\b[\s\S]*?(?:\.|->)\s*wait\s*\(")
SOURCE_TEXTS = {}


def source_text(file, source):
    """The text of a test's source file as GoogleTest named it, or "" when it cannot be read."""
    if file not in SOURCE_TEXTS:
        path = pathlib.Path(file)
        path = path if path.is_absolute() else source / path
        try:
            SOURCE_TEXTS[file] = path.read_text(errors="replace")
        except OSError:
            SOURCE_TEXTS[file] = ""
    return SOURCE_TEXTS[file]


PROBES = "WaitsDecideProbeTest"
PROBE_NAMES = ("DecidesNothingOrTrue", "DecidesNothingNotTwo", "DecidesNothingAnything",
               "DecidesNothingEmptyBranch", "DecidesNothingHeldEitherWay", "DecidesNothingSkips", "Decides")
# Probes the check cannot judge: one crashes and one hangs once its wait answers "not reached".
UNJUDGED_PROBES = ("UnjudgedCrashes", "UnjudgedHangs")
PROBE_TEST_SECONDS = 3


def decide(tests, folder, jobs, first, second, source, test_seconds=TEST_SECONDS):
    """{site: tests} of the waits that decide nothing, {test: why} of those that could not be
    judged, with what ran and what was left out."""
    mutated, mutated_lines, unjudged, left_out = run_all(tests, True, folder, jobs, first, test_seconds)
    waited = {test for test, _, _ in mutated_lines}
    passing = [t for t in tests if mutated.get(t[2]) and t[2] in waited]
    plain, plain_lines, _, second_left_out = run_all(passing, False, folder, jobs, second, test_seconds)
    mutated_sites = {(test, site) for test, site, _ in mutated_lines}
    found = {}
    for test, site, answer in plain_lines:
        if answer and plain.get(test) and (test, site) in mutated_sites:
            found.setdefault(relative(site, source), set()).add(test)
    return found, unjudged, mutated, passing, left_out, second_left_out


def main(argv):
    parser = argparse.ArgumentParser()
    parser.add_argument("build")
    parser.add_argument("source")
    parser.add_argument("--budget", type=float, default=90)
    parser.add_argument("--seed", default=datetime.date.today().isoformat())
    parser.add_argument("--all", action="store_true")
    parser.add_argument("--jobs", type=int, default=2)
    parser.add_argument("--no-x11", action="store_true", help="leave the X11 tests out")
    options = parser.parse_args(argv[1:])
    source = pathlib.Path(options.source).resolve()
    start = time.monotonic()
    files = {}
    with tempfile.TemporaryDirectory() as folder:
        tests = []
        for label, name in PROGRAMS:
            program = str(pathlib.Path(options.build) / "tests" / name)
            if not os.path.exists(program):
                print(f"waits_decide.py: {program} is not built", file=sys.stderr)
                return 2
            # Every test, not only those whose file spells a wait: one hidden behind a helper, a
            # lambda or a macro waits all the same, and the log tells which did.
            for test, file in listed(program, folder):
                tests.append((program, label, test))
                files[test] = file
        # The order turns with the seed, so that a bounded run reaches other tests another day.
        tests.sort(key=lambda t: hashlib.sha256((options.seed + t[2]).encode()).hexdigest())
        x11_program = str(pathlib.Path(options.build) / "tests" / X11_PROGRAM[1])
        x11 = []
        if os.path.exists(x11_program) and not options.no_x11:
            x11 = []
            for test, file in listed(x11_program, folder):
                x11.append((x11_program, X11_PROGRAM[0], test))
                files[test] = file
            x11.sort(key=lambda t: hashlib.sha256((options.seed + t[2]).encode()).hexdigest())
        today = day_of_the_rotation(options.seed)
        todays_x11 = [t for t in x11 if part_of_the_week(t[2]) == today]
        x11_rest = [t for t in x11 if part_of_the_week(t[2]) != today]
        tests = x11_rest[:X11_FIRST] + tests + x11_rest[X11_FIRST:]
        # The check's own proof: the probes that decide nothing are found, the one that decides is not.
        unit = str(pathlib.Path(options.build) / "tests" / PROGRAMS[0][1])
        probes = [(unit, "unit", f"{PROBES}.DISABLED_{name}") for name in PROBE_NAMES + UNJUDGED_PROBES]
        probe_found, probe_unjudged, _, _, _, _ = decide(probes, folder, options.jobs, float("inf"), float("inf"),
                                                         source, PROBE_TEST_SECONDS)
        flagged = {test for tests_at in probe_found.values() for test in tests_at}
        wrong = [name for name in PROBE_NAMES if (f"{PROBES}.DISABLED_{name}" in flagged) != name.startswith("DecidesNothing")]
        wrong += [name for name in PROBE_NAMES if f"{PROBES}.DISABLED_{name}" in probe_unjudged]
        wrong += [name for name in UNJUDGED_PROBES
                  if not probe_unjudged.get(f"{PROBES}.DISABLED_{name}", "").startswith(
                      "crashed" if name.endswith("Crashes") else "hung")]
        if wrong:
            print("waits_decide.py: the check itself is wrong about " + ", ".join(wrong)
                  + " (tests/suite/WaitsDecideProbeTest.cpp)")
            return 2
        # The day's X11 tests whole, each under its own limit: the budget does not cut them.
        found, unjudged, mutated, passing, left_out, second_left_out = decide(
            todays_x11, folder, options.jobs, float("inf"), float("inf"), source)
        todays_left_out = set(left_out) | set(second_left_out)
        # Half the budget for the run with every wait answering "not reached"; the rest for the second look.
        begun = time.monotonic()
        first = float("inf") if options.all else begun + options.budget / 2
        second = float("inf") if options.all else begun + options.budget
        more = decide(tests, folder, options.jobs, first, second, source)
        for site, tests_at in more[0].items():
            found.setdefault(site, set()).update(tests_at)
        unjudged.update(more[1])
        mutated.update(more[2])
        passing += more[3]
        left_out += more[4]
        second_left_out += more[5]
        tests = todays_x11 + tests
        waited = {t[2] for t in passing}
    seconds = time.monotonic() - start
    x11_names = {t[2] for t in x11}
    print(f"{len(mutated)} of {len(tests)} tests were run with every wait answering \"not reached\" "
          f"(order {options.seed!r}, {seconds:.0f} s), {len(set(mutated) & x11_names)} of {len(x11)} X11 tests among them; "
          f"{len(passing)} still passed and were run once more as they are")
    todays_names = {t[2] for t in todays_x11}
    print(f"the day's X11 tests (part {today + 1} of {ROTATION_DAYS}: seven days' runs judge all {len(x11)}): "
          f"{len(todays_names & set(mutated))} of {len(todays_names)} judged")
    if todays_left_out:
        print(f"of the day's X11 tests, past {TEST_SECONDS} s before any wait answered ({len(todays_left_out)}): "
              + ", ".join(sorted(todays_left_out)))
    if x11_names - set(mutated) - todays_names:
        print(f"X11 tests of other days not judged this time ({len(x11_names - set(mutated) - todays_names)}): "
              + ", ".join(sorted(x11_names - set(mutated) - todays_names)[:40]) + " ...")
    if (set(left_out) | set(second_left_out)) - x11_names:
        names = sorted((set(left_out) | set(second_left_out)) - x11_names)
        print(f"not judged this time ({len(names)}: left out by the budget, or past {TEST_SECONDS} s before any wait "
              "answered; another --seed turns the order, --all runs them): "
              + ", ".join(names[:40]) + (" ..." if len(names) > 40 else ""))
    # Qt's own waits cannot be told to answer "not reached": a test that passed having answered
    # none of ours may have waited through one of them, and is named as not judged.
    qt_waiting = sorted(test for test, passed in mutated.items() if passed and test not in waited
                        and QT_WAITS.search(source_text(files.get(test, ""), source)))
    if qt_waiting:
        print(f"not judged ({len(qt_waiting)}): they passed with no wait of ours answered, and their file waits "
              "through Qt (qWaitFor, QTRY_, QSignalSpy::wait, qWaitForWindow*), which the switch cannot answer: "
              + ", ".join(qt_waiting[:40]) + (" ..." if len(qt_waiting) > 40 else ""))
    if unjudged:
        print(f"{len(unjudged)} test(s) could not be judged: with every wait answering \"not reached\" they crashed "
              "or hung (a wait the switch does not reach, or a step that uses what an unasserted wait should have "
              "proved: wait through Support/Capture/WaitUntil.h, and ASSERT what a later step relies on)")
        for test in sorted(unjudged):
            print(f"  {test}: {unjudged[test]}")
    if found:
        print(f"{len(found)} wait(s) answered \"reached\", yet their tests pass when they answer \"not reached\" at once: "
              "the answer decides nothing (assert it, or act on both answers)")
        for site in sorted(found):
            print(f"  {site}: {', '.join(sorted(found[site]))}")
    if not found and not unjudged:
        print("every wait that answered \"reached\" decides its test")
        return 0
    return 1


if __name__ == "__main__":
    sys.exit(main(sys.argv))
