#!/usr/bin/env bash
# CPU seconds and peak memory of recording a changing 1920x1080 screen for 20 s:
# Tandrel's recorder next to the ffmpeg command line with the same size, rate,
# preset and key-frame interval, one after the other in this run, each pinned
# to the same two cores (the painter runs on a third). Goal: ratios at most 1.1
# and no dropped frames. Then the movie's length against the wall time of the
# recording from the start asked for, at rest and beside six busy loops (goal: within
# 0.3 s of each other), with how long after that start the first picture came.
set -euo pipefail
BUILD_DIR="$(cd "${1:-build}" && pwd)"
PROGRAM="$BUILD_DIR/bench/bench_screen_recorder"
RECORD_SECONDS="${TANDREL_BENCH_RECORD_SECONDS:-20}"
PACE_SECONDS="${TANDREL_BENCH_PACE_SECONDS:-10}"
[ -x "$PROGRAM" ] || { echo "missing $PROGRAM"; exit 1; }

work="$(mktemp -d)"
pids=()
cleanup() {
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
    kill "${pids[$i]}" 2>/dev/null || true
    wait "${pids[$i]}" 2>/dev/null || true
  done
  rm -rf "$work"
}
trap cleanup EXIT

cores="0,1"
painter_core="2"
if [ "$(nproc)" -lt 3 ]; then painter_core="0"; fi

Xvfb -displayfd 9 -screen 0 1920x1080x24 -nolisten tcp 9>"$work/display" 2>/dev/null &
pids+=($!)
# clock: between looks at the display file, bounded by the hundred tries
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=":$(head -n1 "$work/display")"
# clock: between looks at the X server, bounded by the hundred tries
for _ in $(seq 100); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done

# clock: the painter the bench measures beside
QT_QPA_PLATFORM=xcb taskset -c "$painter_core" "$PROGRAM" --paint >/dev/null 2>&1 &
painter=$!
pids+=("$painter")
# The painter's window shows: from then on the screen changes.
# clock: between looks for the painter's window, bounded by the hundred tries
for _ in $(seq 100); do xdotool search --onlyvisible --pid "$painter" >/dev/null 2>&1 && break; sleep 0.1; done

measure() { # name command...
  local name="$1"
  shift
  # clock: the recorder measured, under time and taskset
  /usr/bin/time -f "%U %S %M" -o "$work/$name.time" taskset -c "$cores" "$@" >"$work/$name.out" 2>"$work/$name.err"
}

measure ours "$PROGRAM" --record "$RECORD_SECONDS" "$work/ours"
settings="$(grep '^preset=' "$work/ours.out")"
preset="$(sed 's/.*preset=\([^ ]*\).*/\1/' <<<"$settings")"
gop="$(sed 's/.*gop=\([^ ]*\).*/\1/' <<<"$settings")"
fps="$(sed 's/.*fps=\([^ ]*\).*/\1/' <<<"$settings")"
measure ffmpeg ffmpeg -nostdin -v error -f x11grab -framerate "$fps" -video_size 1920x1080 -draw_mouse 1 \
  -i "$DISPLAY+0,0" -t "$RECORD_SECONDS" -fps_mode passthrough -c:v libx264 -preset "$preset" -g "$gop" -pix_fmt yuv420p \
  -y "$work/ffmpeg.mov"

packets() {
  ffprobe -v error -select_streams v:0 -count_packets -show_entries stream=nb_read_packets -of csv=p=0 "$1"
}
ours_packets="$(packets "$work/ours/video/walkthrough.mov")"
ffmpeg_packets="$(packets "$work/ffmpeg.mov")"
late="$(sed -n 's/.*late=\([0-9]*\).*/\1/p' "$work/ours.out")"
maxlag="$(sed -n 's/.*maxlag=\([0-9]*\).*/\1/p' "$work/ours.out")"

python3 - "$work" "$ours_packets" "$ffmpeg_packets" "$late" "$maxlag" "$RECORD_SECONDS" "$preset" "$fps" <<'PY'
import sys
work, ours_packets, ffmpeg_packets, late, maxlag, seconds, preset, fps = sys.argv[1:]
# Both runs lose a frame or two at their start and stop edges; frames dropped
# are those the command line, grabbing under the same conditions, did get.
dropped = max(0, int(ffmpeg_packets) - int(ours_packets))
def read(name):
    user, kernel, rss = open(f"{work}/{name}.time").read().split()[-3:]
    return float(user) + float(kernel), int(rss)
ours_cpu, ours_rss = read("ours")
ff_cpu, ff_rss = read("ffmpeg")
cpu_ratio, rss_ratio = ours_cpu / ff_cpu, ours_rss / ff_rss
print(f"{seconds} s of 1920x1080 at 15 fps, libx264 preset {preset}, two cores")
print(f"{'':10}{'CPU s':>10}{'peak MB':>10}{'frames':>8}")
print(f"{'tandrel':10}{ours_cpu:10.2f}{ours_rss / 1024:10.1f}{ours_packets:>8}")
print(f"{'ffmpeg':10}{ff_cpu:10.2f}{ff_rss / 1024:10.1f}{ffmpeg_packets:>8}")
print(f"ratio CPU {cpu_ratio:.2f}, memory {rss_ratio:.2f} (goal at most 1.1); dropped frames {dropped} (goal 0)")
print(f"frames grabbed late: {late}, longest lag {maxlag} ms")
met = cpu_ratio <= 1.1 and rss_ratio <= 1.1 and dropped == 0
print("goal met" if met else "goal missed on this run")
PY

# It prints whether the goal was met; a miss does not end the other benchmarks.
# clock: the built bench program, its own pacing the behaviour measured
"$PROGRAM" --pace "$PACE_SECONDS" || true
