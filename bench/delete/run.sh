#!/usr/bin/env bash
# What a deletion and a scan cost: the engine's delete job (through
# run_operation, events included, on the job's own thread) against `rm -rf`
# on the same 20,000 files of 1-64 KiB in 40 folders, and on a chain of
# 3,000 nested folders; then the engine's scan of the 20,000 files against
# `find -printf` piped to awk measuring each path's length (bytes, not
# UTF-16 units: the names are ASCII). Each figure is the median of RUNS
# (default 5) runs, the sides taking turns on fresh copies of the tree.
# usage: [RUNS=5] bench/delete/run.sh [build-dir] [work-dir]
set -euo pipefail
cd "$(dirname "$0")/../.."
BUILD=${1:-build/dev}
WORK=${2:-/tmp/ondaria-bench-delete}
RUNS=${RUNS:-5}
DRIVER="$BUILD/bench/copy/ondaria-copy-bench"
cmake --build "$BUILD" --target ondaria-copy-bench -j4 >/dev/null

mkdir -p "$WORK"
if [[ ! -d $WORK/small ]]; then
  python3 bench/copy/make_small_tree.py "$WORK/small"
fi
# A chain past PATH_MAX, which cp cannot copy: made afresh for each run.
make_deep() {
  python3 - "$1" <<'PY'
import os, sys
os.makedirs(sys.argv[1])
os.chdir(sys.argv[1])
for _ in range(3000):
    os.mkdir("d")
    os.chdir("d")
open("f.txt", "w").write("fondo")
PY
}

median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
now() { date +%s.%N; }

time_side() {  # side tree -> seconds
  local side=$1 tree=$2 copy=$WORK/victim
  rm -rf "$copy"
  if [[ $tree == deep ]]; then make_deep "$copy"; else cp -a "$WORK/$tree" "$copy"; fi
  sync
  local start end
  start=$(now)
  if [[ $side == engine ]]; then
    "$DRIVER" delete "" "$copy" >/dev/null
  else
    rm -rf "$copy"
  fi
  end=$(now)
  [[ ! -e $copy ]] || { echo "delete bench: $side left $copy" >&2; exit 1; }
  echo "$end - $start" | bc -l
}

for tree in small deep; do
  engine=() rm=()
  for _ in $(seq "$RUNS"); do
    engine+=("$(time_side engine "$tree")")
    rm+=("$(time_side rm "$tree")")
  done
  e=$(printf '%s\n' "${engine[@]}" | median)
  r=$(printf '%s\n' "${rm[@]}" | median)
  printf 'delete %-5s engine=%.3fs rm-rf=%.3fs ratio=%.2f\n' "$tree" "$e" "$r" "$(echo "$e / $r" | bc -l)"
done

engine=() find=()
for _ in $(seq "$RUNS"); do
  start=$(now); "$DRIVER" scan "" "$WORK/small" >/dev/null; end=$(now)
  engine+=("$(echo "$end - $start" | bc -l)")
  start=$(now); find "$WORK/small" -mindepth 1 -printf '%p\n' | awk 'length($0) >= 248 {n++} END {print n+0}' >/dev/null; end=$(now)
  find+=("$(echo "$end - $start" | bc -l)")
done
e=$(printf '%s\n' "${engine[@]}" | median)
f=$(printf '%s\n' "${find[@]}" | median)
printf 'scan   small engine=%.3fs find+awk=%.3fs ratio=%.2f\n' "$e" "$f" "$(echo "$e / $f" | bc -l)"
rm -rf "$WORK/victim"
