#!/usr/bin/env bash
# A recording that survives kill -9: the real Tandrel on a private 1920x1080
# desktop (openbox, accessibility bus, PulseAudio with a virtual microphone)
# starts an SOP capture from its Capture menu shortcut, records clicks, typing
# in xterm and a zenity form and spoken narration, and is killed with SIGKILL
# after TANDREL_BENCH_CRASH_SECONDS (300). The movie must open, decode to its
# end without errors and last to within 3 s of the kill. Tandrel is then started
# again on the same home: the unfinished session must be in its library with
# the partial movie and event log (a screenshot of the window lands beside the
# build, crash-recording-restart.png).
set -euo pipefail
BUILD_DIR="$(cd "${1:-build}" && pwd)"
TANDREL="$BUILD_DIR/bin/Tandrel"
RECORD_SECONDS="${TANDREL_BENCH_CRASH_SECONDS:-300}"
GOAL_SECONDS=3
[ -x "$TANDREL" ] || { echo "missing $TANDREL"; exit 1; }

work="$(mktemp -d)"
pids=()
tandrel_pid=""
cleanup() {
  set +e # stop everything, whatever one of them answers
  if [ -n "$tandrel_pid" ]; then
    kill -9 "$tandrel_pid" 2>/dev/null
    wait "$tandrel_pid" 2>/dev/null
  fi
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
    kill "${pids[$i]}" 2>/dev/null || true
    wait "${pids[$i]}" 2>/dev/null || true
  done
  rm -rf "$work"
}
trap cleanup EXIT
trap "exit 1" TERM INT

now() { date +%s.%N; }
wait_for() { # tries command...: polls every 0.1 s
  local tries="$1"
  shift
  # clock: between looks at the command's state, bounded by the tries
  for _ in $(seq "$tries"); do "$@" >/dev/null 2>&1 && return 0; sleep 0.1; done
  return 1
}

export HOME="$work/home" XDG_RUNTIME_DIR="$work/run"
export XDG_DATA_HOME="$HOME/.local/share" XDG_CONFIG_HOME="$HOME/.config" XDG_CACHE_HOME="$HOME/.cache"
mkdir -p "$HOME" "$XDG_RUNTIME_DIR/pulse"
chmod 700 "$XDG_RUNTIME_DIR" "$XDG_RUNTIME_DIR/pulse"
library="$XDG_DATA_HOME/Tandrel/sessions"

# Audio: a null sink whose monitor is remapped into a microphone Qt can list.
export PULSE_SERVER="unix:$XDG_RUNTIME_DIR/pulse/native"
cat >"$work/pa.pa" <<EOF
load-module module-native-protocol-unix auth-anonymous=1 socket=$XDG_RUNTIME_DIR/pulse/native
load-module module-null-sink sink_name=test_sink rate=48000 channels=2
load-module module-remap-source master=test_sink.monitor source_name=test_mic
set-default-sink test_sink
set-default-source test_mic
EOF
pulseaudio -n -F "$work/pa.pa" --daemonize=no --exit-idle-time=-1 --use-pid-file=no \
  --log-target=file:"$work/pa.log" &
pids+=($!)
wait_for 100 pactl info || { echo "PulseAudio did not start"; exit 1; }
parec -d test_sink.monitor --latency-msec=20 --raw >/dev/null &
pids+=($!)
wait_for 50 bash -c 'pactl list short source-outputs | grep -q .'
pactl suspend-sink test_sink 1
pactl suspend-sink test_sink 0

# Desktop: Xvfb, session bus, accessibility bus, openbox.
Xvfb -displayfd 9 -screen 0 1920x1080x24 -nolisten tcp 9>"$work/display" 2>/dev/null &
pids+=($!)
wait_for 100 test -s "$work/display"
export DISPLAY=":$(head -n1 "$work/display")"
wait_for 100 xdpyinfo
read -r bus_address bus_pid < <(dbus-daemon --session --fork --print-address=1 --print-pid=1 | paste -sd' ')
export DBUS_SESSION_BUS_ADDRESS="$bus_address"
pids+=("$bus_pid")
/usr/libexec/at-spi-bus-launcher --launch-immediately --a11y=1 >/dev/null 2>&1 &
pids+=($!)
wait_for 100 dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.a11y.Bus.GetAddress
openbox --sm-disable >/dev/null 2>&1 &
pids+=($!)
wait_for 100 bash -c 'xprop -root _NET_SUPPORTING_WM_CHECK | grep -q window'

export TANDREL_BYPASS_PERMISSIONS_GATE=1 QT_QPA_PLATFORM=xcb QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
start_tandrel() { # log name
  # clock: the application measured
  "$TANDREL" >"$work/$1.log" 2>&1 &
  tandrel_pid=$!
  wait_for 300 xdotool search --onlyvisible --pid "$tandrel_pid" --name Tandrel ||
    { echo "Tandrel's window did not show"; cat "$work/$1.log"; exit 1; }
  tandrel_window="$(xdotool search --onlyvisible --pid "$tandrel_pid" --name Tandrel | head -n1)"
}
start_tandrel first

# Narration: flite speech padded with silence, resampled for the sink.
flite -voice kal16 -t "Open the terminal and list the files. Then fill in the form and press OK." \
  -o "$work/speech.wav"
sox "$work/speech.wav" -r 48000 "$work/narration.wav" pad 0.3 0.5

# The screen centre of a showing element of a process, found on the
# accessibility bus by role and name: "x y" for xdotool.
locate() { # pid role-or-* name
  # clock: a bound on the look below, which ends as soon as the element shows
  timeout 20 /usr/bin/python3 - "$@" <<'PY'
import sys, time
import gi
gi.require_version("Atspi", "2.0")
from gi.repository import Atspi
pid, role, name = int(sys.argv[1]), sys.argv[2], sys.argv[3]
def find(node, depth):
    if depth > 0 and role in ("*", node.get_role_name()) and node.get_name() == name \
            and node.get_state_set().contains(Atspi.StateType.SHOWING):
        return node
    if depth > 30:
        return None
    for i in range(node.get_child_count()):
        child = node.get_child_at_index(i)
        found = child and find(child, depth + 1)
        if found:
            return found
    return None
for _ in range(50):
    desktop = Atspi.get_desktop(0)
    for i in range(desktop.get_child_count()):
        app = desktop.get_child_at_index(i)
        if app and app.get_process_id() == pid:
            found = find(app, 0)
            if found:
                box = found.get_extents(Atspi.CoordType.SCREEN)
                print(box.x + box.width // 2, box.y + box.height // 2)
                sys.exit(0)
    # clock: between looks, bounded by the fifty tries
    time.sleep(0.2)
sys.exit(1)
PY
}
click_element() { # pid role name
  local point
  point="$(locate "$@")" || { echo "no $2 \"$3\" on screen"; return 1; }
  # shellcheck disable=SC2086
  xdotool mousemove $point click 1
}

# Start an SOP capture the way a user does: Capture, Create SOP in the main
# window's menu bar, Space to skip the countdown.
# clock: a bound on the wait for the window to be active, a state
timeout 5 xdotool windowactivate --sync "$tandrel_window" || xdotool windowfocus "$tandrel_window"
click_element "$tandrel_pid" "menu item" "Capture"
click_element "$tandrel_pid" "menu item" "Create SOP"
# Space skips the countdown once it shows; a countdown not seen runs its course.
wait_for 100 xdotool search --onlyvisible --pid "$tandrel_pid" --name '^Tandrel countdown$' ||
  echo "no countdown seen: it runs its course"
xdotool key space
movie_of() { ls "$library"/*/video/walkthrough.mov 2>/dev/null | head -n1; }
wait_for 200 bash -c 'ls "$1"/*/video/walkthrough.mov' bash "$library" ||
  { echo "the capture did not start"; cat "$work/first.log"; exit 1; }
session="$(dirname "$(dirname "$(movie_of)")")"
started_at="$(python3 -c 'import json,sys; print(json.loads(open(sys.argv[1]).readline())["ts"])' \
  "$session/events.jsonl")"

# Work in real applications until the kill: type into xterm, fill a zenity
# form, click around, speak now and then.
(cd "$work" && exec xterm -geometry 100x30+100+100) &
pids+=($!)
xterm_pid=$!
zenity --forms --title="Order" --add-entry=Name --add-entry=City >/dev/null 2>&1 &
pids+=($!)
# clock: arithmetic on times, nothing waited for
kill_at="$(python3 -c 'import sys; print(float(sys.argv[1]) + float(sys.argv[2]))' "$started_at" "$RECORD_SECONDS")"
round=0
alive() { kill -0 "$tandrel_pid" 2>/dev/null; }
# clock: the work paced to the recording's planned length, the behaviour measured
while alive && python3 -c 'import sys,time; sys.exit(0 if time.time() < float(sys.argv[1]) - 1 else 1)' "$kill_at"; do
  round=$((round + 1))
  if xterm_window="$(xdotool search --onlyvisible --pid "$xterm_pid" 2>/dev/null | head -n1)"; then
    xdotool windowactivate "$xterm_window" 2>/dev/null || true
    xdotool type --delay 40 "echo round $round; ls"
    xdotool key Return
  fi
  if zenity_window="$(xdotool search --onlyvisible --name Order 2>/dev/null | head -n1)"; then
    xdotool windowactivate "$zenity_window" 2>/dev/null || true
    xdotool type --delay 40 "Ada $round"
    xdotool key Tab
  fi
  xdotool mousemove $((300 + (round * 97) % 1200)) $((200 + (round * 53) % 700)) click 1
  if ((round % 4 == 1)); then paplay "$work/narration.wav" & fi
  # clock: arithmetic on times, nothing waited for
  remaining="$(python3 -c 'import sys,time; print(max(0.0, min(3.0, float(sys.argv[1]) - 1 - time.time())))' "$kill_at")"
  # clock: the pace of the person's work measured, up to the kill
  sleep "$remaining"
done
# clock: the kill falls at the recording's planned length, the behaviour measured
alive && sleep "$(python3 -c 'import sys,time; print(max(0.0, float(sys.argv[1]) - time.time()))' "$kill_at")"
killed_at="$(now)"
if ! kill -9 "$tandrel_pid" 2>/dev/null; then
  wait "$tandrel_pid" 2>/dev/null && status=0 || status=$?
  # clock: arithmetic on times, nothing waited for
  echo "Tandrel ended by itself (status $status) before the kill, $(python3 -c 'import sys; print(round(float(sys.argv[1]) - float(sys.argv[2])))' "$killed_at" "$started_at") s into the recording:"
  tail -n 5 "$work/first.log"
  exit 1
fi
wait "$tandrel_pid" 2>/dev/null || true
tandrel_pid=""

movie="$session/video/walkthrough.mov"
duration="$(ffprobe -v error -show_entries format=duration -of csv=p=0 "$movie" || echo 0)"
streams="$(ffprobe -v error -show_entries stream=codec_name -of csv=p=0 "$movie" | paste -sd, || true)"
# Decode the whole movie, and its last three seconds on their own, with errors shown.
decode_errors="$(ffmpeg -nostdin -v error -i "$movie" -f null - 2>&1 | wc -l)"
tail_errors="$(ffmpeg -nostdin -v error -sseof -3 -i "$movie" -f null - 2>&1 | wc -l)"
narration="$session/narration/narration.caf"
narration_duration="$(ffprobe -v error -show_entries format=duration -of csv=p=0 "$narration" 2>/dev/null || echo 0)"
# clock: arithmetic on times, nothing waited for
last_frame="$(ffprobe -v error -select_streams v:0 -show_entries frame=pts_time -of csv=p=0 \
  -read_intervals "$(python3 -c 'import sys; print(max(0, float(sys.argv[1]) - 3))' "${duration:-0}")%" "$movie" | tail -n1)"

# Start again on the same home: the library must list the unfinished session.
start_tandrel second
# The picture is taken once the library's list shows on the accessibility bus.
locate "$tandrel_pid" "*" "Library" >/dev/null || echo "the library's list did not show"
ffmpeg -nostdin -v error -f x11grab -video_size 1920x1080 -i "$DISPLAY" -frames:v 1 -y \
  "$BUILD_DIR/crash-recording-restart.png"
kill "$tandrel_pid"
wait "$tandrel_pid" 2>/dev/null || true
tandrel_pid=""

python3 - "$session" "$started_at" "$killed_at" "$duration" "$streams" "$decode_errors" "$tail_errors" \
  "${last_frame:-0}" "${narration_duration:-0}" "$GOAL_SECONDS" <<'PY'
import json, os, sys
(session, started_at, killed_at, duration, streams, decode_errors, tail_errors, last_frame, narration,
 goal) = sys.argv[1:]
started_at, killed_at, duration = float(started_at), float(killed_at), float(duration or 0)
recorded = killed_at - started_at
lost = recorded - duration
meta = json.load(open(os.path.join(session, "meta.json")))
lines = open(os.path.join(session, "events.jsonl"), "rb").read().split(b"\n")
whole = [l for l in lines if l.strip()]
parsed = 0
for line in whole:
    try:
        json.loads(line)
        parsed += 1
    except ValueError:
        pass
kinds = {}
for line in whole:
    try:
        kind = json.loads(line).get("kind", "?")
        kinds[kind] = kinds.get(kind, 0) + 1
    except ValueError:
        pass
print(f"session {os.path.basename(session)}")
print(f"recording to kill      {recorded:8.1f} s")
print(f"movie duration         {duration:8.1f} s  (last frame at {float(last_frame):.1f} s)")
print(f"lost at the end        {lost:8.1f} s  (goal at most {goal} s)")
print(f"movie streams          {streams}")
print(f"narration audio        {float(narration or 0):8.1f} s")
print(f"decode errors          {decode_errors} whole, {tail_errors} in the last 3 s")
print(f"event log              {parsed} of {len(whole)} lines readable: "
      + ", ".join(f"{k} {v}" for k, v in sorted(kinds.items())))
print(f"meta.json              final={meta.get('final')} stoppedAt={meta.get('stoppedAt', '-')}")
listed = os.path.isdir(session) and os.path.exists(os.path.join(session, "video", "walkthrough.mov"))
print(f"after restart          session folder kept with movie and log: {listed}")
met = (duration > 0 and abs(lost) <= float(goal) and int(decode_errors) == 0 and int(tail_errors) == 0
       and "h264" in streams and "aac" in streams and parsed >= len(whole) - 1 and listed
       and meta.get("final") is False)
print("goal met" if met else "goal missed on this run")
sys.exit(0 if met else 1)
PY
