#!/usr/bin/env python3
"""Fails while a process started by a test of this build is still running.

Every test runs with TANDREL_TEST_SUITE=<build folder> in its environment, and
every process it starts inherits it. Run after every other test (ctest runs it
as the cleanup of the fixture all of them require), this lists the processes
that still carry the mark, with the test that started them and their command
line. A process under the ctest that runs this check belongs to a test that has
not ended yet, and is left alone; a ctest a test started shields nothing.

Under reaping.py (as `make test` runs the suite) a process that dropped the
mark is found too: once its parent is gone it becomes a child of the reaper,
so anything below the reaper but not below a running ctest is left over.
"""

import errno
import os
import shutil
import pwd
import stat
import sys
import time

MARK = "TANDREL_TEST_SUITE"
# Processes a test ended by signal may take a moment to go.
GRACE_SECONDS = 10


def read(path):
    try:
        with open(path, "rb") as f:
            return f.read()
    except OSError:
        return None


def environment(pid):
    raw = read(f"/proc/{pid}/environ")
    if not raw:
        # A zombie leader's own is gone; a thread still running has it.
        for task in (os.listdir(f"/proc/{pid}/task") if os.path.isdir(f"/proc/{pid}/task") else []):
            raw = read(f"/proc/{pid}/task/{task}/environ")
            if raw:
                break
    if raw is None:
        return None
    values = {}
    for entry in raw.split(b"\0"):
        name, sep, value = entry.partition(b"=")
        if sep:
            values[name.decode(errors="replace")] = value.decode(errors="replace")
    return values


def status(pid):
    """(state, parent pid) from /proc/PID/stat; the name may hold spaces and parentheses."""
    raw = read(f"/proc/{pid}/stat")
    if raw is None:
        return None, None
    fields = raw[raw.rfind(b")") + 2:].split()
    return fields[0].decode(), int(fields[1])


def threads_running(pid):
    """Whether any thread of PID is still running: a zombie leader whose threads
    run on has no command line or environment left, but is no dead process."""
    try:
        tasks = os.listdir(f"/proc/{pid}/task")
    except OSError:
        return False
    for task in tasks:
        raw = read(f"/proc/{pid}/task/{task}/stat")
        if raw and raw[raw.rfind(b")") + 2:raw.rfind(b")") + 3] not in (b"Z", b"X"):
            return True
    return False


def kind(state, parent, reaping):
    """How the leftover came to be where it is, said beside it."""
    where = ("handed to init (whatever reaped its test was gone)" if parent == 1
             else "handed to the suite's reaper" if reaping and parent == reaping
             else f"under pid {parent}")
    return ("a zombie leader whose threads still run, " if state == "Z" else "") + where


def command_line(pid):
    raw = read(f"/proc/{pid}/cmdline") or b""
    return " ".join(part.decode(errors="replace") for part in raw.rstrip(b"\0").split(b"\0"))


def ctest_file():
    """(device, inode) of the ctest on PATH, the program the suite runs under."""
    found = shutil.which("ctest")
    try:
        return None if found is None else (os.stat(found).st_dev, os.stat(found).st_ino)
    except OSError:
        return None


CTEST = ctest_file()


def is_ctest(pid):
    """Running ctest's own program file: a name set by prctl or exec -a, or another program
    copied under the name ctest, is not enough."""
    try:
        program = os.stat(f"/proc/{pid}/exe")
    except OSError:
        return False
    return CTEST is not None and (program.st_dev, program.st_ino) == CTEST


def under_running_ctest(pid, suite, reaping, running_this):
    """Below the ctest that runs this check (so the suite), not one a test started: only a
    ctest among this check's own parents shields, whatever another calls itself or carries.
    The walk ends at the suite's reaper: what was handed to it has left whatever ran it."""
    seen = set()
    while pid > 1 and pid not in seen and pid != reaping:
        seen.add(pid)
        if pid in running_this and is_ctest(pid) and (environment(pid) or {}).get(MARK) != suite:
            return True
        _, parent = status(pid)
        if parent is None:
            return False
        pid = parent
    return False


def reaper():
    """The pid of the suite's reaper, when this check runs under one that is alive."""
    try:
        pid = int(os.environ.get("TANDREL_SUITE_REAPER", ""))
    except ValueError:
        return None
    return pid if status(pid)[0] is not None else None


def below(pid, ancestor):
    seen = set()
    while pid > 1 and pid not in seen:
        seen.add(pid)
        _, parent = status(pid)
        if parent is None:
            return False
        if parent == ancestor:
            return True
        pid = parent
    return False


def ancestors(pid):
    """This process's parents up to init: they run this check, and are no test's leftovers."""
    found = set()
    while pid > 1 and pid not in found:
        found.add(pid)
        pid = status(pid)[1] or 0
    return found


def leftovers(suite):
    found = []
    reaping = reaper()
    running_this = ancestors(os.getpid())
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        pid = int(entry)
        if pid in running_this:
            continue
        # One whose environment cannot be read (it made itself undumpable, or it is
        # another user's) is judged by where it lives alone.
        values = environment(pid) or {}
        marked = values.get(MARK) == suite
        if not marked and not (reaping and below(pid, reaping)):
            continue
        state, parent = status(pid)
        if state is None or state == "X" or (state == "Z" and not threads_running(pid)):
            continue
        if under_running_ctest(pid, suite, reaping, running_this):
            continue
        line = command_line(pid) or "[" + (read(f"/proc/{pid}/comm") or b"?").decode(errors="replace").strip() + "]"
        found.append((pid, kind(state, parent, reaping), values.get("TANDREL_TEST_NAME", "?"), line))
    return found


def null_device_broken():
    """What /dev/null is when no longer the null device every process may use (None while it is):
    a test run as root that moved, removed, replaced or chmodded it breaks every later one."""
    try:
        info = os.lstat("/dev/null")
    except OSError:
        return "missing"
    if not stat.S_ISCHR(info.st_mode):
        return f"a regular file of {info.st_size} bytes" if stat.S_ISREG(info.st_mode) else "no character device"
    if info.st_rdev != os.makedev(1, 3):
        return f"the character device {os.major(info.st_rdev)},{os.minor(info.st_rdev)}"
    if info.st_mode & 0o666 != 0o666:
        return f"the null device with mode {stat.S_IMODE(info.st_mode):04o}"
    refused = null_device_refused()
    if refused:
        return f"the null device, but {refused}"
    if os.geteuid() == 0:
        refused = null_device_refused_to_nobody()
        if refused:
            return f"the null device, but for user nobody {refused}"
    return None


def null_device_refused():
    """Why opening /dev/null read-write, writing and reading it fails here (None when it works):
    a nodev mount, a /dev that may not be searched, an access list, all with the mode 0666."""
    try:
        fd = os.open("/dev/null", os.O_RDWR | os.O_NOCTTY)
    except OSError as error:
        return f"opening it read-write fails with {errno.errorcode.get(error.errno, error.errno)} ({error.strerror})"
    try:
        if os.write(fd, b"x") != 1:
            return "a write to it takes no byte"
        if os.read(fd, 1) != b"":
            return "a read from it gives bytes"
    except OSError as error:
        return f"using it fails with {errno.errorcode.get(error.errno, error.errno)} ({error.strerror})"
    finally:
        os.close(fd)
    return None


def null_device_refused_to_nobody():
    """The same, tried in a child that has become user nobody: root may open what no other user can."""
    try:
        nobody = pwd.getpwnam("nobody")
        uid, gid = nobody.pw_uid, nobody.pw_gid
    except KeyError:
        uid, gid = 65534, 65534
    read_end, write_end = os.pipe()
    child = os.fork()
    if child == 0:
        os.close(read_end)
        said = "no user nobody to try it as"
        try:
            os.setgroups([])
            os.setgid(gid)
            os.setuid(uid)
            said = null_device_refused() or ""
        except OSError:
            pass
        os.write(write_end, said.encode())
        os._exit(0)
    os.close(write_end)
    said = b""
    while chunk := os.read(read_end, 256):
        said += chunk
    os.close(read_end)
    os.waitpid(child, 0)
    return said.decode() or None


def main():
    arguments = sys.argv[1:]
    grace = GRACE_SECONDS
    if len(arguments) == 3 and arguments[1] == "--grace":
        grace = float(arguments[2])
        arguments = arguments[:1]
    if len(arguments) != 1:
        print("usage: nothing_left_running.py BUILD_FOLDER [--grace SECONDS]", file=sys.stderr)
        return 2
    suite = arguments[0]
    deadline = time.monotonic() + grace
    while True:
        found = leftovers(suite)
        if not found or time.monotonic() > deadline:
            break
        time.sleep(0.2)  # clock: between looks, under the grace deadline
    broken = null_device_broken()
    if broken:
        # Each test program says so after the run that did it; this catches any other.
        print(f"/dev/null is no longer the null device (character device 1,3, mode 0666): it is {broken}")
    if not found:
        print("no process started by a test is still running")
        return 1 if broken else 0
    print(f"{len(found)} process(es) started by tests are still running:")
    for pid, where, test, line in sorted(found):
        print(f"  pid {pid} ({where}), started by {test}: {line}")
    return 1


if __name__ == "__main__":
    sys.exit(main())
