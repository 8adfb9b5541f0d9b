#!/bin/bash
# The guard and the run's reaper against what is not theirs and what they cannot set up:
#  - a process started before the run, outside it, holding the mark's name for the pid the run's
#    program gets (an earlier run's escapee, pid reuse) is neither named nor ended, and the run passes;
#  - a run whose descriptors run out before its watch is set up fails, saying why: whatever
#    the limit, a run that leaves a process never passes.
guarded=$1
fail=0
last=$(cat /proc/sys/kernel/ns_last_pid)
marks=()
# clock: no wait, the marks' names built for each pid the run may get
for pid in $(seq $((last + 1)) $((last + 3000))); do marks+=("TANDREL_TEST_PROGRAM_$pid=1"); done
# clock: the stranger lives through the run, the state looked at after it
env "${marks[@]}" sleep 120 &
stranger=$!
trap 'kill $stranger 2>/dev/null' EXIT
# clock: the guarded run's own end
if ! out=$("$guarded" true 2>&1); then
    echo "an innocent run failed for a stranger holding a reused pid's mark: $out"; fail=1
fi
if ! kill -0 $stranger 2>/dev/null; then
    echo "the guard ended a stranger that was no part of the run"; fail=1
fi
for limit in 3 4 5 6 8; do
    # The command leaves a process running: a run that is watched fails for it, one that is
    # not must fail for that; exit 0 is the leftover passing unseen.
    left=$(mktemp /tmp/guard-limit.XXXXXX)
    # clock: the guarded run's own end; the leftover it leaves is the state looked at
    out=$( (ulimit -S -n $limit; exec "$guarded" /bin/sh -c 'ulimit -n 1024; sleep 60 & echo $! > "$1"' sh "$left") 2>&1 ); code=$?
    leftover=$(cat "$left"); rm -f "$left"
    [ -n "$leftover" ] && kill "$leftover" 2>/dev/null
    if [ $code -eq 0 ] || [ -z "$out" ]; then
        echo "with $limit descriptors the run that left a process ended $code and said '$out'"; fail=1
    fi
done
exit $fail
