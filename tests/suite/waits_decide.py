#!/usr/bin/env python3
"""Finds waits whose answer decides nothing, by what the tests do, not how they are spelt.

Each unit and gui test whose file waits is run with every waitUntil and
stillTrueAfter answering at once as if its state never came
(TANDREL_TEST_WAITS_ANSWER_NO, read by Support/Capture/WaitUntil.h). A test
that still passes and waited on the way is run once more as it is: a wait of
it that then answered "reached" has an answer the test never reads, drops or
makes true whatever it was.

The run is bounded (--budget seconds): tests go in an order that turns with
--seed (the day by default), and those the budget left out are named, so that
over the days the whole tree is run. --all runs every one.

usage: waits_decide.py BUILD_FOLDER SOURCE_FOLDER [--budget S] [--seed N] [--all] [--jobs N]
"""

import argparse
import concurrent.futures
import datetime
import hashlib
import json
import os
import pathlib
import re
import signal
import subprocess
import sys
import tempfile
import time

PROGRAMS = (("unit", "tandrel_unit_tests"), ("gui", "tandrel_gui_tests"))
WAITS = re.compile(r"\b(?:waitUntil|stillTrueAfter)\s*\(")
# Tests run together in one program, to spare its start; one that hangs ends its batch only.
BATCH = 6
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


def run_batch(program, label, names, answer_no, folder, index):
    """{test: passed} for the tests that ran to their end, and the log's lines (test, site, answer)."""
    log = pathlib.Path(folder) / f"waits-{index}.log"
    report = pathlib.Path(folder) / f"report-{index}.json"
    environment = dict(os.environ, TANDREL_TEST_LABEL=label, TANDREL_TEST_WAITS_LOG=str(log))
    environment.setdefault("QT_QPA_PLATFORM", "offscreen")
    if label == "gui":
        environment["QT_QPA_PLATFORM"] = "offscreen"
    if answer_no:
        environment["TANDREL_TEST_WAITS_ANSWER_NO"] = "1"
    arguments = [program, "--gtest_filter=" + ":".join(names), f"--gtest_output=json:{report}"]
    if any(".DISABLED_" in name for name in names):
        arguments.append("--gtest_also_run_disabled_tests")
    # clock: the batch is waited for below, under its limit
    run = subprocess.Popen(arguments,
                           env=environment, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL, start_new_session=True)
    try:
        # clock: a batch that hangs is ended; its tests are named as not run
        run.wait(timeout=BATCH_SECONDS)
    except subprocess.TimeoutExpired:
        os.killpg(run.pid, signal.SIGKILL)
        run.wait()
    results = {}
    try:
        for suite in json.loads(report.read_text()).get("testsuites", []):
            for test in suite.get("testsuite", []):
                name = f"{suite['name']}.{test['name']}"
                if test.get("result") == "COMPLETED":
                    results[name] = not test.get("failures")
                elif test.get("result") == "SKIPPED":
                    results[name] = False
    except (OSError, ValueError):
        pass
    lines = []
    try:
        for line in log.read_text(errors="replace").splitlines():
            parts = line.split("\t")
            if len(parts) == 3:
                lines.append((parts[0], parts[1], parts[2] == "1"))
    except OSError:
        pass
    return results, lines


def relative(site, source):
    path, _, line = site.rpartition(":")
    try:
        path = str(pathlib.Path(path).resolve().relative_to(source))
    except ValueError:
        pass
    return f"{path}:{line}"


def batches(tests, size):
    by_program = {}
    for program, label, name in tests:
        by_program.setdefault((program, label), []).append(name)
    for (program, label), names in by_program.items():
        for start in range(0, len(names), size):
            yield program, label, names[start:start + size]


def run_all(tests, answer_no, folder, jobs, deadline):
    """{test: passed}, log lines, and the tests left out by the deadline or a hang."""
    results, lines, left_out = {}, [], []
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
                                     f"{int(answer_no)}-{index}")
                running[future] = names
            if not running:
                break
            # clock: a batch's end, bounded by its own limit
            done, _ = concurrent.futures.wait(running, return_when=concurrent.futures.FIRST_COMPLETED)
            for future in done:
                names = running.pop(future)
                batch_results, batch_lines = future.result()
                results.update(batch_results)
                lines.extend(batch_lines)
                left_out.extend(name for name in names if name not in batch_results)
        for _, _, names in work:
            left_out.extend(names)
    return results, lines, left_out


PROBES = "WaitsDecideProbeTest"
PROBE_NAMES = ("DecidesNothingOrTrue", "DecidesNothingNotTwo", "DecidesNothingAnything",
               "DecidesNothingEmptyBranch", "DecidesNothingHeldEitherWay", "Decides")


def decide(tests, folder, jobs, first, second, source):
    """{site: tests} of the waits that decide nothing, with what ran and what was left out."""
    mutated, mutated_lines, left_out = run_all(tests, True, folder, jobs, first)
    waited = {test for test, _, _ in mutated_lines}
    passing = [t for t in tests if mutated.get(t[2]) and t[2] in waited]
    plain, plain_lines, second_left_out = run_all(passing, False, folder, jobs, second)
    mutated_sites = {(test, site) for test, site, _ in mutated_lines}
    found = {}
    for test, site, answer in plain_lines:
        if answer and plain.get(test) and (test, site) in mutated_sites:
            found.setdefault(relative(site, source), set()).add(test)
    return found, mutated, passing, left_out, second_left_out


def main(argv):
    parser = argparse.ArgumentParser()
    parser.add_argument("build")
    parser.add_argument("source")
    parser.add_argument("--budget", type=float, default=90)
    parser.add_argument("--seed", default=datetime.date.today().isoformat())
    parser.add_argument("--all", action="store_true")
    parser.add_argument("--jobs", type=int, default=2)
    options = parser.parse_args(argv[1:])
    source = pathlib.Path(options.source).resolve()
    start = time.monotonic()
    with tempfile.TemporaryDirectory() as folder:
        tests = []
        for label, name in PROGRAMS:
            program = str(pathlib.Path(options.build) / "tests" / name)
            if not os.path.exists(program):
                print(f"waits_decide.py: {program} is not built", file=sys.stderr)
                return 2
            waiting_files = {}
            for test, file in listed(program, folder):
                if file not in waiting_files:
                    try:
                        waiting_files[file] = bool(WAITS.search(pathlib.Path(file).read_text(errors="replace")))
                    except OSError:
                        waiting_files[file] = True
                if waiting_files[file]:
                    tests.append((program, label, test))
        # The order turns with the seed, so that a bounded run reaches other tests another day.
        tests.sort(key=lambda t: hashlib.sha256((options.seed + t[2]).encode()).hexdigest())
        # The check's own proof: the probes that decide nothing are found, the one that decides is not.
        unit = str(pathlib.Path(options.build) / "tests" / PROGRAMS[0][1])
        probes = [(unit, "unit", f"{PROBES}.DISABLED_{name}") for name in PROBE_NAMES]
        probe_found, _, _, _, _ = decide(probes, folder, options.jobs, float("inf"), float("inf"), source)
        flagged = {test for tests_at in probe_found.values() for test in tests_at}
        wrong = [name for name in PROBE_NAMES if (f"{PROBES}.DISABLED_{name}" in flagged) != name.startswith("DecidesNothing")]
        if wrong:
            print("waits_decide.py: the check itself is wrong about " + ", ".join(wrong)
                  + " (tests/suite/WaitsDecideProbeTest.cpp)")
            return 2
        # Half the budget for the run with every wait answering "not reached"; the rest for the second look.
        first = float("inf") if options.all else start + options.budget / 2
        second = float("inf") if options.all else start + options.budget
        found, mutated, passing, left_out, second_left_out = decide(tests, folder, options.jobs, first, second, source)
    seconds = time.monotonic() - start
    print(f"{len(mutated)} of {len(tests)} tests that wait were run with every wait answering \"not reached\" "
          f"(order {options.seed!r}, {seconds:.0f} s); {len(passing)} still passed and were run once more as they are")
    if left_out or second_left_out:
        names = sorted(set(left_out) | set(second_left_out))
        print(f"not run this time ({len(names)}; another --seed turns the order, --all runs them): "
              + ", ".join(names[:40]) + (" ..." if len(names) > 40 else ""))
    if not found:
        print("every wait that answered \"reached\" decides its test")
        return 0
    print(f"{len(found)} wait(s) answered \"reached\", yet their tests pass when they answer \"not reached\" at once: "
          "the answer decides nothing (assert it, or act on both answers)")
    for site in sorted(found):
        print(f"  {site}: {', '.join(sorted(found[site]))}")
    return 1


if __name__ == "__main__":
    sys.exit(main(sys.argv))
