#!/usr/bin/env bash
# Builds the companion frame fuzzer with clang's libFuzzer and runs it.
#   run-fuzzer.sh BUILD_DIR SECONDS
set -euo pipefail
BUILD_DIR="$(cd "$1" && pwd)"
SECONDS_TO_RUN="${2:-15}"
ROOT="$(cd "$(dirname "$0")/../.." && pwd)"
OUT="$BUILD_DIR/fuzz"
mkdir -p "$OUT/corpus"
SOURCES=(
  "$ROOT/tests/fuzz/CompanionFrameFuzzer.cpp"
  "$ROOT"/app/Browser/Browser{CompanionMessage,CompanionMessageKind,CompanionResponse,JSONValue,Bounds,Viewport,Pin,ConsoleEvent,NetworkFailure,ArtifactRedactor,EventStore,EvidenceAdmission,FrameProcessor,CompanionController}.cpp
  "$ROOT"/app/Session/{TandrelJson,RecordFields,RecordFile,TandrelLog,LibraryPrivacy,TandrelStorage,AppendOnlyFile}.cpp
)
BINARY="$OUT/companion_frame_fuzzer"
CCACHE="$(command -v ccache || true)"
newest=$(ls -t "${SOURCES[@]}" "$ROOT"/app/Browser/*.h | head -1)
if [ ! -x "$BINARY" ] || [ "$newest" -nt "$BINARY" ]; then
  # shellcheck disable=SC2046
  ${CCACHE:-} clang++ -std=c++20 -O1 -g -fPIC -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
    -I"$ROOT/app" $(pkg-config --cflags Qt6Core) "${SOURCES[@]}" \
    $(pkg-config --libs Qt6Core) -o "$BINARY"
fi
# A few seeds so that the run starts from well-formed frames.
python3 - "$OUT/corpus" <<'PY'
import json, struct, sys, os
seeds = [
  {"schema":1,"kind":"hello","timestamp":1,"payload":None},
  {"schema":1,"kind":"pin","timestamp":2,"payload":{"index":3,"bounds":{"left":1},"screenshotDataURL":"data:image/png;base64,AAAA"}},
  {"schema":1,"kind":"console","timestamp":3,"payload":{"text":"token=x mail a@b.io"},"sessionID":"fuzz"},
  {"schema":1,"kind":"viewport_snapshot","timestamp":4,"payload":{"label":"Hero /.","index":"7"}},
]
for i, seed in enumerate(seeds):
  body = json.dumps(seed).encode()
  with open(os.path.join(sys.argv[1], "seed-%d" % i), "wb") as f:
    f.write(struct.pack("=I", len(body)) + body)
PY
"$BINARY" -max_total_time="$SECONDS_TO_RUN" -max_len=4096 -print_final_stats=1 "$OUT/corpus" 2>&1 | tail -5
