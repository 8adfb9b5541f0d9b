#!/usr/bin/env bash
# Memory of one Tandrel process over several SOP captures on a private
# 1920x1080 virtual desktop: clicks and keys into real applications, narration
# played into a virtual microphone, the SOP editor left for another screen
# after each capture.
# Prints idle RSS before the first capture and after each finalization, growth
# per capture, and the growth over the idle size before the first capture (goal:
# within 30 MB of it after the last capture, the first included), and the RSS slope during
# each recording after its first minute (goal flat).
# TANDREL_BENCH_CAPTURE_SECONDS (default 60) and TANDREL_BENCH_CAPTURES
# (default 5) shorten it; the slope is judged only for captures of two
# minutes or more (TANDREL_BENCH_CAPTURE_SECONDS=300 TANDREL_BENCH_CAPTURES=2).
set -euo pipefail
BUILD_DIR="$(cd "${1:-build}" && pwd)"
HERE="$(cd "$(dirname "$0")" && pwd)"
exec python3 "$HERE/capture_memory_driver.py" "$BUILD_DIR"
