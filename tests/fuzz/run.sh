#!/usr/bin/env bash
# Runs the fuzz targets, each for a bounded time, from the seeds kept here
# plus the corpus earlier runs grew (in $OUT), and prints per target: runs,
# coverage reached (libFuzzer's covered edges of all instrumented ones, ours
# and libzip's), crashes and time-outs.
#   tests/fuzz/run.sh [SECONDS] [TARGET...]   default 60 s each; targets: zip call-args request-checks full-request
# LONG=1 keeps going past a finding (libFuzzer's fork mode) and counts them,
# for runs of an hour; otherwise the first finding stops the run and fails it.
# Inputs that failed are kept in $OUT/TARGET/findings/.
set -euo pipefail
cd "$(dirname "$0")/../.."
ROOT=$PWD
SECONDS_EACH=${1:-60}
shift || true
TARGETS=("$@")
((${#TARGETS[@]})) || TARGETS=(zip call-args request-checks full-request)
BUILD=${BUILD:-build/fuzz}
OUT=$(realpath -m "${OUT:-$BUILD/runs}")

[ "${NO_BUILD:-0}" = 1 ] || tests/fuzz/build.sh  # NO_BUILD=1 runs binaries already built in $BUILD

status=0
for t in "${TARGETS[@]}"; do
  bin=$(realpath -m "$BUILD/tests/fuzz/ondaria-fuzz-$t")
  dir=$OUT/$t
  mkdir -p "$dir/corpus" "$dir/findings"
  rm -f "$dir/findings"/*
  mode=()
  [ "${LONG:-0}" = 1 ] && mode=(-fork=1 -ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1)
  # A hostile archive may take a while to write out: only far beyond that is a hang.
  scratch=/dev/shm/ondaria-fuzz-$t-$$
  # Started in an empty working folder, which the archive target watches.
  rm -rf "$dir/work" && mkdir -p "$dir/work"
  (cd "$dir/work" && ONDARIA_FUZZ_SCRATCH=$scratch ASAN_OPTIONS=detect_leaks=1:allocator_may_return_null=1 \
    UBSAN_OPTIONS=print_stacktrace=1 \
    "$bin" "${mode[@]}" -max_total_time="$SECONDS_EACH" -timeout=10 -rss_limit_mb=2048 \
    -dict="$ROOT/tests/fuzz/$t.dict" -artifact_prefix="$dir/findings/" -print_final_stats=1 \
    "$dir/corpus" "$ROOT/tests/fuzz/corpus/$t" >"$dir/log" 2>&1) || true
  rm -rf "$scratch"  # what runs cut off by a finding left behind

  total=$(sed -n 's/.*Loaded 1 modules *(\([0-9]*\) inline 8-bit counters).*/\1/p' "$dir/log" | head -n1)
  cov=$(grep -o 'cov: [0-9]*' "$dir/log" | tail -n1 | grep -o '[0-9]*' || echo 0)
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$dir/log" | tail -n1)
  [ -n "$runs" ] || runs=$(grep -o '^#[0-9]*' "$dir/log" | tail -n1 | tr -d '#')
  crashes=$(find "$dir/findings" -type f \( -name 'crash-*' -o -name 'leak-*' -o -name 'oom-*' \) | wc -l)
  timeouts=$(find "$dir/findings" -type f -name 'timeout-*' | wc -l)
  pct=$(awk -v c="${cov:-0}" -v t="${total:-0}" 'BEGIN { printf "%.1f", t ? 100 * c / t : 0 }')
  printf 'fuzz %-15s %5ss  runs %-10s coverage %s of %s edges (%s%%)  crashes %s  time-outs %s\n' \
    "$t" "$SECONDS_EACH" "${runs:-?}" "$cov" "${total:-?}" "$pct" "$crashes" "$timeouts"
  if [ -z "$total" ] || ((crashes + timeouts)); then
    status=1
    grep -E -m3 'ERROR|SUMMARY|==[0-9]+==' "$dir/log" || tail -n 15 "$dir/log"
    echo "fuzz $t: inputs in $dir/findings, log in $dir/log"
  fi
done
exit $status
