#!/usr/bin/env python3
"""Runs a command (the test suite) as the reaper of everything it leaves behind.

A process whose parent ends is handed to the nearest "child subreaper" above
it instead of to init. Running ctest under this one means a process a test
left running ends up as a child of this process, even if it dropped the
suite's mark from its environment, so nothing_left_running.py can find it by
its parent (TANDREL_SUITE_REAPER names this process).
"""

import ctypes
import os
import subprocess
import sys

PR_SET_CHILD_SUBREAPER = 36


def main():
    if len(sys.argv) < 2:
        print("usage: reaping.py COMMAND [ARG...]", file=sys.stderr)
        return 2
    libc = ctypes.CDLL(None, use_errno=True)
    environment = dict(os.environ)
    if libc.prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0) == 0:
        environment["TANDREL_SUITE_REAPER"] = str(os.getpid())
    else:
        # Where the system refuses, the suite still runs: leftovers are then
        # found by their mark alone.
        print(f"reaping.py: cannot reap what tests leave ({os.strerror(ctypes.get_errno())}); "
              "checking by the suite's mark only", file=sys.stderr)
    try:
        # clock: the suite's own command line, run under the reaper until it ends
        suite = subprocess.Popen(sys.argv[1:], env=environment)
        # Everything handed to this process is reaped as it ends: a suite run
        # leaves thousands of orphans (daemons' first forks, the test programs'
        # guards), and unreaped they would hold a process slot each until the
        # suite ends. A live one stays our child, so it can still be found.
        while True:
            try:
                pid, status = os.waitpid(-1, 0)
            except ChildProcessError:
                return suite.wait()
            if pid == suite.pid:
                return os.waitstatus_to_exitcode(status)
    except KeyboardInterrupt:
        return 130


if __name__ == "__main__":
    sys.exit(main())
