#!/usr/bin/env bash
# Runs every benchmark program and every bench/*.bench.sh script against a build folder.
set -euo pipefail
BUILD_DIR="${1:-build}"
HERE="$(cd "$(dirname "$0")" && pwd)"
status=0
for program in "$BUILD_DIR"/bench/bench_*; do
  [ -f "$program" ] && [ -x "$program" ] || continue
  echo "== $(basename "$program")"
  # clock: each built bench, its own figures
  QT_QPA_PLATFORM=offscreen "$program" || status=1
done
for script in "$HERE"/*.bench.sh; do
  [ -f "$script" ] || continue
  name="$(basename "$script" .bench.sh)"
  echo "== $name.bench.sh"
  bash "$HERE/$name.bench.sh" "$BUILD_DIR" || status=1
done
exit $status
