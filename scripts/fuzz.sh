#!/usr/bin/env bash
# Open-ended fuzzing outside CI: scripts/fuzz.sh TARGET SECONDS
# Builds the fuzz targets (clang, -DTVK_BUILD_FUZZ=ON, in $BUILD, default build-fuzz), runs
# TARGET (for example FuzzParseResponse) for SECONDS on its committed corpus, then merges the
# new inputs that add coverage into fuzz/corpus/TARGET/ and copies a crashing input there as
# well, so that CI replays it from then on. Commit what it added, with a test for a crash.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ $# -ne 2 ] || [[ ! "$1" =~ ^Fuzz[A-Za-z0-9]+$ ]] || [[ ! "$2" =~ ^[0-9]+$ ]]; then
  echo "usage: scripts/fuzz.sh FuzzTarget SECONDS" >&2
  exit 2
fi
TARGET=$1
DURATION=$2
BUILD=${BUILD:-build-fuzz}
# Undefined behaviour counts as a crash, with its stack (as in CI).
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}

CC=clang CXX=clang++ cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DTVK_BUILD_UI=OFF -DTVK_BUILD_TESTS=OFF -DTVK_BUILD_BENCH=OFF -DTVK_BUILD_FUZZ=ON >/dev/null
ninja -C "$BUILD" "$TARGET"
FUZZER="$BUILD/fuzz/$TARGET"
CORPUS="fuzz/corpus/$TARGET"
mkdir -p "$CORPUS"
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
mkdir "$WORK/new" "$WORK/crashes"

status=0
"$FUZZER" -max_total_time="$DURATION" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
  -artifact_prefix="$WORK/crashes/" "$WORK/new" "$CORPUS" || status=$?

before=$(ls -A "$CORPUS" | wc -l)
"$FUZZER" -merge=1 "$CORPUS" "$WORK/new" >/dev/null 2>&1 || true
echo "fuzz.sh: $(( $(ls -A "$CORPUS" | wc -l) - before )) new inputs in $CORPUS"
for crash in "$WORK"/crashes/*; do
  [ -e "$crash" ] || continue
  cp "$crash" "$CORPUS/"
  echo "fuzz.sh: crashing input kept as $CORPUS/$(basename "$crash")"
done
exit "$status"
