#!/usr/bin/env python3
"""Attacks the suite's checks with decoys they have never seen.

Each decoy is a test source that waits by the clock, spelt one way and hidden
another: a primitive that blocks on time (the C library's, the kernel's,
Qt's, std's, Python's, the shell's) behind a helper function, a lambda, a
macro, a member, a thread, a timer or animation whose end is the state, an
alias. Names are drawn from words that say nothing of time, so the check must
read what the code does. Every decoy is written into a tree of its own making
and must be named by every_wait_for_a_state.py; the plain twins (the same
hiding around work that does not wait) must not be.

Then the leftover check: a process left running by a "test" run under
reaping.py, in a session of its own, each way it can hide (its mark
cleared, its mark changed, calling itself ctest or run from a copy of
another program named ctest, undumpable so its
environment cannot be read), must be named by
nothing_left_running.py, as `make test` runs them.

usage: checks_attacked.py [--seed N] [--count N]      (exit 1 naming each decoy missed)
"""

import argparse
import datetime
import importlib
import json
import os
import pathlib
import random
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


def load_checker():
    if str(HERE) not in sys.path:
        sys.path.insert(0, str(HERE))
    # clock: the check's own module by its name, no wait
    return importlib.import_module("every_wait_for_a_state")


# Leaves a process in a session of its own, hidden as argv[2] says, that lives until its FIFO
# (argv[1]) closes; prints its pid once it is up.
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
                 "a program file named ctest", "undumpable")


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
    options = parser.parse_args(argv[1:])
    checker = load_checker()
    made = decoys(options.seed, options.count)
    with tempfile.TemporaryDirectory() as folder:
        root = pathlib.Path(folder)
        for part in ("tests/Support/Capture", "app", "bench"):
            (root / part).mkdir(parents=True, exist_ok=True)
        shutil.copy(HERE.parent / "Support/Capture/WaitUntil.h", root / "tests/Support/Capture/WaitUntil.h")
        for index, (suffix, source, _, _) in enumerate(made):
            (root / f"tests/Decoy{index}Test{suffix}").write_text(source)
        problems = checker.check_tree(root)
    wrong = []
    for index, (suffix, source, what, waits) in enumerate(made):
        named = any(problem.startswith(f"tests/Decoy{index}Test{suffix}:") for problem in problems)
        if named != waits:
            wrong.append(f"  {'missed' if waits else 'flagged'}: {what}\n" + "".join(
                f"      {line}\n" for line in source.splitlines()))
    print(f"{len(made)} decoys (seed {options.seed!r}), {sum(w for *_, w in made)} of them waits by the clock")
    if wrong:
        print(f"every_wait_for_a_state.py is wrong about {len(wrong)}:\n" + "".join(wrong), end="")
        return 1
    print("every decoy that waits was named, and no plain twin")
    with tempfile.TemporaryDirectory() as scratch:
        missed = leftover_misses(scratch)
    if missed:
        print("nothing_left_running.py missed leftovers:\n" + "".join(missed), end="")
        return 1
    print(f"every one of {len(LEFTOVER_WAYS)} ways to leave a process running was named")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
