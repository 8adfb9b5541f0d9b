#!/usr/bin/env bash
# Builds libFuzzer targets with clang and runs each for a while.
#   run-fuzzer.sh BUILD_DIR SECONDS [NAME...]
# A target is tests/fuzz/NAME.cpp with NAME.sources beside it (the app sources it
# links, space-separated, {a,b} lists spelt out, "max_len N" for the input limit, "pkg NAME" for a
# pkg-config library it links, "lib NAME" for one without a .pc file) and optionally
# NAME.seeds.py (called with the corpus folder) or seeds/NAME/ (copied in).
# Without names every target runs, one after another.
set -euo pipefail
BUILD_DIR="$(cd "$1" && pwd)"
SECONDS_TO_RUN="${2:-15}"
shift 2 || shift $#
ROOT="$(cd "$(dirname "$0")/../.." && pwd)"
FUZZ_DIR="$ROOT/tests/fuzz"
OUT="$BUILD_DIR/fuzz"
CCACHE="$(command -v ccache || true)"
cd "$ROOT"

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for sources in "$FUZZ_DIR"/*.sources; do targets+=("$(basename "$sources" .sources)"); done
fi

# Prints a word once per choice of each {a,b,…} list in it, as the shell's
# brace expansion would, without handing the word to a shell.
spell_out() {
  local word=$1 before rest list after choice
  local -a choices
  rest=${word#*'{'}
  if [ "$rest" = "$word" ] || [ "${rest#*'}'}" = "$rest" ]; then
    printf '%s\n' "$word"
    return
  fi
  before=${word%%'{'*}; list=${rest%%'}'*}; after=${rest#*'}'}
  IFS=, read -ra choices <<< "$list"
  for choice in "${choices[@]}"; do spell_out "$before$choice$after"; done
}

for name in "${targets[@]}"; do
  list="$FUZZ_DIR/$name.sources"
  [ -f "$list" ] || { echo "no fuzz target $name" >&2; exit 2; }
  max_len=4096
  packages=(Qt6Core)
  libraries=()
  sources=("$FUZZ_DIR/$name.cpp")
  while read -r line; do
    case "$line" in
      ''|'#'*) ;;
      max_len\ *) max_len="${line#max_len }" ;;
      pkg\ *) packages+=("${line#pkg }") ;;
      lib\ *) libraries+=("-l${line#lib }") ;;
      # The line's words with their {a,b} lists spelt out, never run as code.
      *) read -ra words <<< "$line"; for word in "${words[@]}"; do while read -r f; do sources+=("$ROOT/$f"); done < <(spell_out "$word"); done ;;
    esac
  done < "$list"
  binary="$OUT/$name"
  corpus="$OUT/$name-corpus"
  mkdir -p "$corpus"
  # sed reads the whole list: head would exit early, and ls, killed by SIGPIPE,
  # would fail the script under pipefail now and then.
  newest=$(ls -t "${sources[@]}" "$list" "$ROOT"/app/*/*.h | sed -n 1p)
  if [ ! -x "$binary" ] || [ "$newest" -nt "$binary" ]; then
    # shellcheck disable=SC2046
    # clock: the compiler, behind an optional ccache
    ${CCACHE:-} clang++ -std=c++20 -O1 -g -fPIC -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
      -I"$ROOT/app" $(pkg-config --cflags "${packages[@]}") "${sources[@]}" \
      $(pkg-config --libs "${packages[@]}") "${libraries[@]}" -o "$binary"
  fi
  if [ -f "$FUZZ_DIR/$name.seeds.py" ]; then python3 "$FUZZ_DIR/$name.seeds.py" "$corpus"; fi
  if [ -d "$FUZZ_DIR/seeds/$name" ]; then cp -r "$FUZZ_DIR/seeds/$name/." "$corpus/"; fi
  echo "== $name"
  # Every input a run found before is tried again first: a failure stays
  # failed until it is mended, and a pass never rests on the mutator's luck.
  shopt -s nullglob
  found=("$OUT/$name"-crash-* "$OUT/$name"-oom-* "$OUT/$name"-timeout-* "$OUT/$name"-leak-*)
  shopt -u nullglob
  if [ ${#found[@]} -gt 0 ]; then
    # clock: the fuzz target built above, replaying the crashes found before
    "$binary" -max_len="$max_len" "${found[@]}" > "$OUT/$name-replay.log" 2>&1 || {
      grep -E 'MISSED|review:|ERROR|SUMMARY|Running:' "$OUT/$name-replay.log" | head -40
      exit 1
    }
  fi
  # The whole log is kept; on a failure its finding (MISSED…, the stack, the
  # input written) is printed, not only the closing statistics.
  log="$OUT/$name.log"
  # clock: the fuzz target built above; its time box is the fuzzing run itself
  if ! "$binary" -max_total_time="$SECONDS_TO_RUN" -max_len="$max_len" -print_final_stats=1 \
    -artifact_prefix="$OUT/$name-" "$corpus" > "$log" 2>&1; then
    grep -E -A3 'MISSED|review:|ERROR|SUMMARY|Test unit written|#0 ' "$log" | head -80
    exit 1
  fi
  tail -5 "$log"
done
