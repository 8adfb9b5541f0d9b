#!/usr/bin/env python3
"""Finds waits whose answer decides nothing, by what the tests do, not how they are spelt.

Each unit and gui test, and the day's share of the X11 tests (each starts a
desktop of its own, too slow to run all in one day on two cores: they stand in
a ring, and each day's window starts further on, so consecutive days judge
every one), is run with every waitUntil and
stillTrueAfter answering at once as if its state never came
(TANDREL_TEST_WAITS_ANSWER_NO, read by Support/Capture/WaitUntil.h). A test
that still passes and waited on the way is run once more as it is: a wait of
it that then answered "reached" has an answer the test never reads, drops or
makes true whatever it was. A test that crashes or hangs under the switch
cannot be judged, and fails the check by name.

A test that skips with every wait answering "not reached" is run again alone,
with the switch and then without: one that skips only with it has judged
nothing and is named as not judged; one that skips either way is named apart.

The day's X11 window runs first, for --x11-budget seconds; the rest of the run
is bounded (--budget seconds): tests go in an order that turns with --seed (the
day by default), and those the budgets left out are named, so that over the
days the whole tree is run. --all runs every one.

What the switch cannot answer, and so no run here judges: Qt's own waits
(qWaitFor*, QTRY_, QSignalSpy::wait; every_wait_for_a_state.py names them in
the tests), a process's waitForFinished/waitForReadyRead, the X server's
replies, and a descriptor's poll/select under a deadline's remaining time.

usage: waits_decide.py BUILD_FOLDER SOURCE_FOLDER [--budget S] [--x11-budget S] [--seed N] [--all] [--jobs N]
                       [--no-x11]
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
# The X11 tests start a desktop of their own and take seconds each: too many for one day on two
# cores. Each has a fixed slot by its name's hash; each day's window runs the day's slot first, for
# --x11-budget seconds, so consecutive days judge every one in turn (days_window), in an order
# drawn from the day and the tree's commit, which no name can choose.
X11_PROGRAM = ("x11", "tandrel_x11_tests")
X11_PER_DAY = 40


def day_number(seed):
    """The day a seed names (consecutive dates, consecutive numbers), else a number from its hash."""
    try:
        return datetime.date.fromisoformat(seed).toordinal()
    except ValueError:
        return int(hashlib.sha256(seed.encode()).hexdigest(), 16) % 100000


def ring_position(test):
    return int(hashlib.sha256(test[2].encode()).hexdigest(), 16)


def days_window(tests, seed, salt=""):
    """The X11 tests, the day's share first. Each test keeps its slot (its name's hash modulo a
    period of days sized to fill three quarters of a day's share), and day d runs slot d mod period:
    a test added or taken away moves no other test's turn, so each is judged every period days, and
    at most two periods apart while the period grows with the ring. A slot fuller than a day's share
    turns by that share each round, so its overflow comes first the next time.

    Which of the day's share the budget reaches is its order, and that is drawn anew from the day
    and salt (the tree's commit): a name chosen to sort last in its slot stays last no longer than
    one commit (share_order)."""
    if not tests:
        return []
    period = max(1, -(-len(tests) * 4 // (X11_PER_DAY * 3)))
    day = day_number(seed)
    slots = {}
    for test in sorted(tests, key=ring_position):
        slots.setdefault(ring_position(test) % period, []).append(test)
    window = []
    for step in range(period):
        slot = slots.get((day + step) % period, [])
        if step == 0 and slot:
            turn = (day // period) * X11_PER_DAY % len(slot)
            slot = slot[turn:] + slot[:turn]
        window += slot
    share = sorted(window[:X11_PER_DAY], key=lambda test: share_order(test, day, salt))
    return share + window[X11_PER_DAY:]


def share_order(test, day, salt):
    """Where a test of the day's share runs: no name sorts early or late on every day and commit."""
    return hashlib.sha256(f"{day}\0{salt}\0{test[2]}".encode()).hexdigest()


def tree_salt(source):
    """The commit the source tree stands at (empty outside git): it changes with every test added
    or renamed, so no name can be chosen to sort late on a commit not yet made."""
    try:
        # clock: git answers at once; the limit is for one that hangs
        return subprocess.run(["git", "-C", str(source), "rev-parse", "HEAD"], capture_output=True, text=True,
                              timeout=60, check=False).stdout.strip()
    except (OSError, subprocess.TimeoutExpired):
        return ""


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
    """The log's wait lines (test, site, answer), each test's start and end as the program wrote them,
    and the tests that skipped."""
    lines, started, ended, skipped = [], [], {}, set()
    try:
        text = log.read_text(errors="replace")
    except OSError:
        return lines, started, ended, skipped
    for line in text.splitlines():
        parts = line.split("\t")
        if len(parts) != 3:
            continue
        if parts[1] == "@start":
            started.append(parts[0])
        elif parts[1] == "@end":
            ended[parts[0]] = parts[2] == "1"
        elif parts[1] == "@skip":
            skipped.add(parts[0])
        else:
            lines.append((parts[0], parts[1], parts[2] == "1"))
    return lines, started, ended, skipped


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
        _, started, ended, _ = read_log(log)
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
    lines, started, ended, skipped = read_log(log)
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
    return ended, lines, unjudged, never_started, slow, skipped & set(ended)


def relative(site, source):
    path, _, line = site.rpartition(":")
    try:
        path = str(pathlib.Path(path).resolve().relative_to(source))
    except ValueError:
        pass
    return f"{path}:{line}"


def batches(tests, size):
    """A program's tests in batches, programs in the order they first come, each in its given order."""
    by_program = {}
    for program, label, name in tests:
        by_program.setdefault((program, label), []).append(name)
    for program, label in by_program:
        names = by_program[(program, label)]
        for start in range(0, len(names), size):
            yield program, label, names[start:start + size]


def run_all(tests, answer_no, folder, jobs, deadline, test_seconds=TEST_SECONDS, size=BATCH):
    """{test: passed}, log lines, {test: why} for those that crashed or hung, the tests left out
    by the deadline, and those that skipped. The tests of a batch after one that crashed or hung go
    again in a batch of their own."""
    results, lines, unjudged, left_out, skipped = {}, [], {}, [], set()
    work = list(batches(tests, size))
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
                batch_results, batch_lines, batch_unjudged, never_started, slow, batch_skipped = future.result()
                skipped |= batch_skipped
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
    return results, lines, unjudged, left_out, skipped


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
               "DecidesNothingEmptyBranch", "DecidesNothingHeldEitherWay", "DecidesNothingSkips", "Decides",
               "SkipsEitherWay")
# Probes the check cannot judge: one crashes and one hangs once its wait answers "not reached".
UNJUDGED_PROBES = ("UnjudgedCrashes", "UnjudgedHangs")
# Probes that skip under the switch: one whose wait is in its suite's set-up and skips only under
# the switch; one that skips only after another probe of its program, and judged alone decides.
SKIP_PROBES = ("WaitsDecideCompanyProbeTest.DISABLED_First", "WaitsDecideCompanyProbeTest.DISABLED_JudgedAloneAfterTheFirst",
               "WaitsDecideSkipProbeTest.DISABLED_UnjudgedSkipsUnderTheSwitch")
PROBE_TEST_SECONDS = 3


def skipped_apart(tests, skipped, folder, jobs, first, second, test_seconds):
    """Tests that skipped under the switch, each run again alone: under the switch (a skip made by
    the tests run before it in one program is not the test's), then as it is. {test: passed} and
    log lines of those that ran alone under the switch without skipping, the tests that skip
    either way, and {test: why} of those that skip only under the switch: a wait's "not reached"
    turned into a skip, and the test passes having judged nothing."""
    again = [t for t in tests if t[2] in skipped]
    results, lines, unjudged, left_out, still = run_all(again, True, folder, jobs, first, test_seconds, size=1)
    ran = {test: passed for test, passed in results.items() if test not in still}
    plain, _, _, plain_left_out, plain_skipped = run_all(
        [t for t in again if t[2] in still], False, folder, jobs, second, test_seconds, size=1)
    either_way = sorted(still & plain_skipped)
    for test in sorted(still - plain_skipped):
        if test in plain:
            unjudged[test] = "skipped with every wait answering \"not reached\", and runs as it is: the skip judges nothing"
    return ran, [line for line in lines if line[0] in ran], either_way, unjudged, left_out + plain_left_out


def decide(tests, folder, jobs, first, second, source, test_seconds=TEST_SECONDS):
    """{site: tests} of the waits that decide nothing, {test: why} of those that could not be
    judged, with what ran, what was left out and what skips either way."""
    mutated, mutated_lines, unjudged, left_out, skipped = run_all(tests, True, folder, jobs, first, test_seconds)
    # A skip after a wait of its own that answered is judged by that wait's answer, below.
    unwaited_skips = skipped - {test for test, _, _ in mutated_lines}
    ran, ran_lines, either_way, skip_unjudged, skip_left_out = skipped_apart(
        tests, unwaited_skips, folder, jobs, first, second, test_seconds)
    mutated.update(ran)
    mutated_lines += ran_lines
    unjudged.update(skip_unjudged)
    left_out += skip_left_out
    waited = {test for test, _, _ in mutated_lines}
    passing = [t for t in tests if mutated.get(t[2]) and t[2] in waited]
    plain, plain_lines, _, second_left_out, _ = run_all(passing, False, folder, jobs, second, test_seconds)
    mutated_sites = {(test, site) for test, site, _ in mutated_lines}
    found = {}
    for test, site, answer in plain_lines:
        if answer and plain.get(test) and (test, site) in mutated_sites:
            found.setdefault(relative(site, source), set()).add(test)
    return found, unjudged, mutated, passing, left_out, second_left_out, either_way


def main(argv):
    parser = argparse.ArgumentParser()
    parser.add_argument("build")
    parser.add_argument("source")
    parser.add_argument("--budget", type=float, default=90)
    parser.add_argument("--x11-budget", type=float, default=60, help="seconds for the day's X11 window")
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
        # Salted by the tree's commit too: a day's order can be known in advance, a commit's cannot.
        salt = tree_salt(source)
        tests.sort(key=lambda t: hashlib.sha256((options.seed + "\0" + salt + "\0" + t[2]).encode()).hexdigest())
        x11_program = str(pathlib.Path(options.build) / "tests" / X11_PROGRAM[1])
        x11 = []
        if os.path.exists(x11_program) and not options.no_x11:
            x11 = []
            for test, file in listed(x11_program, folder):
                x11.append((x11_program, X11_PROGRAM[0], test))
                files[test] = file
        window = days_window(x11, options.seed, salt) if not options.all else x11
        todays_share = {t[2] for t in window[:X11_PER_DAY]}
        # The check's own proof: the probes that decide nothing are found, the one that decides is not.
        unit = str(pathlib.Path(options.build) / "tests" / PROGRAMS[0][1])
        probes = [(unit, "unit", name) for name in SKIP_PROBES] + \
            [(unit, "unit", f"{PROBES}.DISABLED_{name}") for name in PROBE_NAMES + UNJUDGED_PROBES]
        probe_found, probe_unjudged, probe_ran, _, _, _, probe_either_way = decide(
            probes, folder, options.jobs, float("inf"), float("inf"), source, PROBE_TEST_SECONDS)
        flagged = {test for tests_at in probe_found.values() for test in tests_at}
        wrong = [name for name in PROBE_NAMES if (f"{PROBES}.DISABLED_{name}" in flagged) != name.startswith("DecidesNothing")]
        wrong += [name for name in PROBE_NAMES if f"{PROBES}.DISABLED_{name}" in probe_unjudged]
        wrong += [name for name in UNJUDGED_PROBES
                  if not probe_unjudged.get(f"{PROBES}.DISABLED_{name}", "").startswith(
                      "crashed" if name.endswith("Crashes") else "hung")]
        wrong += [name for name in SKIP_PROBES if ("Unjudged" in name) != (name in probe_unjudged)]
        wrong += [name for name in SKIP_PROBES if "JudgedAlone" in name and probe_ran.get(name) is not False]
        wrong += [name for name in ("SkipsEitherWay",) if f"{PROBES}.DISABLED_{name}" not in probe_either_way]
        if wrong:
            print("waits_decide.py: the check itself is wrong about " + ", ".join(wrong)
                  + " (tests/suite/WaitsDecideProbeTest.cpp)")
            return 2
        # The day's X11 window, for its own budget: what it does not reach is named.
        begun = time.monotonic()
        first = float("inf") if options.all else begun + options.x11_budget * 2 / 3
        second = float("inf") if options.all else begun + options.x11_budget
        found, unjudged, mutated, passing, left_out, second_left_out, either_way = decide(
            window, folder, options.jobs, first, second, source)
        todays_left_out = todays_share - set(mutated) - set(unjudged)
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
        either_way += more[6]
        tests = window + tests
        waited = {t[2] for t in passing}
    seconds = time.monotonic() - start
    x11_names = {t[2] for t in x11}
    print(f"{len(mutated)} of {len(tests)} tests were run with every wait answering \"not reached\" "
          f"(order {options.seed!r}, {seconds:.0f} s), {len(set(mutated) & x11_names)} of {len(x11)} X11 tests among them; "
          f"{len(passing)} still passed and were run once more as they are")
    print(f"the day's X11 share ({X11_PER_DAY} of {len(x11)} from the ring's day {day_number(options.seed)}, "
          f"{options.x11_budget:.0f} s): {len(todays_share & set(mutated))} of {len(todays_share)} judged")
    if todays_left_out:
        print(f"of the day's X11 share, not judged (the budget, or past {TEST_SECONDS} s before any wait answered) "
              f"({len(todays_left_out)}): " + ", ".join(sorted(todays_left_out)))
    not_today = x11_names - set(mutated) - todays_share
    if not_today:
        print(f"X11 tests not run today ({len(not_today)}; later days' windows reach them, --all runs them): "
              + ", ".join(sorted(not_today)[:40]) + (" ..." if len(not_today) > 40 else ""))
    if either_way:
        print(f"skipped with and without the switch, so not judged ({len(either_way)}): "
              + ", ".join(sorted(either_way)[:40]) + (" ..." if len(either_way) > 40 else ""))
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
