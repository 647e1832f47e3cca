#!/usr/bin/env bash
# Fuzzes archive measuring and extraction for a bounded time with AFL++ (GCC,
# classic instrumentation: its GCC plugin does not load on Debian 12; with
# AddressSanitizer and UBSan) and prints what it found. The harness speaks the
# libFuzzer interface; here a small main feeds it one file per run.
#   tests/fuzz/run_zip_fuzz.sh [SECONDS]      (default 600)
# Needs the afl++ package. Findings stay in $OUT (default /tmp/ondaria-zip-fuzz).
set -euo pipefail
cd "$(dirname "$0")/../.."
SECONDS_TO_RUN=${1:-600}
OUT=${OUT:-/tmp/ondaria-zip-fuzz}
BUILD=${BUILD:-build/zip-fuzz}
export AFL_USE_ASAN=1 AFL_USE_UBSAN=1 AFL_QUIET=1

CC=afl-gcc CXX=afl-g++ cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DONDARIA_BUILD_TESTS=OFF -DONDARIA_BUILD_WINDOW=OFF -DONDARIA_BUILD_BENCH=ON >/dev/null
cmake --build "$BUILD" --target ondaria-zip-fuzz -j2 >/dev/null
FUZZER=$BUILD/bench/ondaria-zip-fuzz

# Seeds: small archives of every kind the reader meets, made by the system's zip tools.
SEEDS=$OUT/seeds
rm -rf "$SEEDS" && mkdir -p "$SEEDS" "$OUT/tree/docs/empty"
printf 'hello\n' >"$OUT/tree/docs/a.txt"
printf 'x%.0s' {1..3000} >"$OUT/tree/b.txt"
(cd "$OUT/tree" && zip -q -r -9 "$SEEDS/deflate.zip" . && zip -q -r -0 "$SEEDS/stored.zip" . \
  && zip -q -r -fz "$SEEDS/zip64.zip" . && bsdtar -a -cf "$SEEDS/bsdtar.zip" .)
rm -rf "$OUT/tree"

rm -rf "$OUT/findings"
# Timeouts are generous: a hostile archive may legitimately take a while to
# write out; only those far beyond it count as hangs.
AFL_SKIP_CPUFREQ=1 AFL_I_DONT_CARE_ABOUT_MISSING_CRASHES=1 AFL_NO_UI=1 \
  timeout --signal=INT $((SECONDS_TO_RUN + 30)) \
  afl-fuzz -V "$SECONDS_TO_RUN" -m none -t 3000 -i "$SEEDS" -o "$OUT/findings" -- "$FUZZER" @@ \
  >"$OUT/afl.log" 2>&1 || true

STATS=$OUT/findings/default/fuzzer_stats
if [ ! -f "$STATS" ]; then
  echo "afl-fuzz did not start; see $OUT/afl.log"; tail -20 "$OUT/afl.log"; exit 1
fi
grep -E '^(run_time|execs_done|execs_per_sec|corpus_count|bitmap_cvg|saved_crashes|saved_hangs)' "$STATS"
crashes=$(find "$OUT/findings/default/crashes" -type f -name 'id:*' | wc -l)
hangs=$(find "$OUT/findings/default/hangs" -type f -name 'id:*' | wc -l)
echo "crashes: $crashes, hangs: $hangs (inputs in $OUT/findings/default/)"
rm -rf /dev/shm/ondaria-zip-fuzz-*  # scratch folders of runs that were cut off
