#!/usr/bin/env bash
# Copy throughput of the engine (whole jobs through run_operation, events
# included) against `cp -rp` (which also keeps times and modes, as the engine
# does), on one 2 GiB file, on 20,000 files of 1-64 KiB and on a 4 GiB disk
# image holding 4 MiB of data (the rest holes, which both keep); then the cost of a
# durable move: the engine's move of the 20,000 files as it is (each batch of
# sources deleted only after a flush of the destination) against the same move
# with every flush made a no-op by eatmydata.
# Then what the user waits for: the 20,000 files and the 2 GiB file copied by
# a job through a running ondaria-serve with an event reader attached (as the
# page is), from start_operation to the finished event, against `cp -rp` /
# `cp -p` in the same rounds, one line per worker count, with the server's
# peak memory (bench/bridge/served_job.py).
# Then the cost of verification: the engine's copy of the 2 GiB file and of
# the 20,000 files without and with every file read back (part "verify").
# Each figure is the median of RUNS (default 5) runs, the two sides taking
# turns; every run starts after a sync. Page caches cannot be dropped here, so
# both sides read warm sources.
# Everything after the build runs on CPUS (default 0,1: a 2-core machine, as
# taskset -c takes it; "all" for every core), peers included.
# SHOW_PAIRS=1 prints each pair of seconds as it is measured.
# usage: [RUNS=5] [SHOW_PAIRS=1] [CPUS=0,1|all] [WORKERS="0 1 2 4 8"] [PARTS="engine served verify"] bench/copy/run.sh [build-dir] [work-dir]
set -euo pipefail
cd "$(dirname "$0")/../.."
BUILD=${1:-build/dev}
WORK=${2:-/tmp/ondaria-bench-copy}
CPUS=${CPUS:-0,1}
WORKERS=${WORKERS:-0 1 2 4 8}
PARTS=${PARTS:-engine served verify}
DRIVER="$BUILD/bench/copy/ondaria-copy-bench"
# The dev tree builds the drivers, and its ondaria-serve is the one people
# run (with its native dialogs), so its memory is theirs.
cmake --preset dev -B "$BUILD" >/dev/null
cmake --build "$BUILD" --target ondaria-copy-bench ondaria-serve -j4 >/dev/null
[[ $CPUS == all ]] || taskset -pc "$CPUS" $$ >/dev/null

mkdir -p "$WORK"
if [[ ! -f $WORK/large/big.bin ]]; then
  mkdir -p "$WORK/large"
  dd if=/dev/urandom of="$WORK/large/big.bin" bs=1M count=2048 status=none
fi
if [[ ! -f $WORK/small/.done ]]; then
  rm -rf "$WORK/small"
  python3 bench/copy/make_small_tree.py "$WORK/small/tree"
  touch "$WORK/small/.done"
fi

if [[ ! -f $WORK/sparse/.done ]]; then
  rm -rf "$WORK/sparse"
  mkdir -p "$WORK/sparse"
  truncate -s 4G "$WORK/sparse/disco.img"
  for mib in 0 1000 2500 4095; do
    dd if=/dev/urandom of="$WORK/sparse/disco.img" bs=1M count=1 seek=$mib conv=notrunc status=none
  done
  touch "$WORK/sparse/.done"
fi

now() { date +%s.%N; }
RUNS=${RUNS:-5}

# Each side starts from the same disk: neither side's output of the last run
# is left there (a 2 GiB file left by one side made the other's runs up to
# twice as slow), and a sync so earlier runs' write-back does not land in it.
clear_outputs() { rm -rf "$WORK/out-cp" "$WORK/out-engine" "$WORK/move-src"; }
cp_once() {  # source -> seconds
  local out=$WORK/out-cp t0 t1
  clear_outputs; mkdir -p "$out"; sync
  t0=$(now); cp -rp "$1" "$out/"; t1=$(now)
  echo "$t1 - $t0" | bc -l
}
engine_once() {  # operation source [wrapper...] -> the driver's line
  local op=$1 src=$2 out=$WORK/out-engine moving=$WORK/move-src
  shift 2
  clear_outputs
  if [[ $op == move ]]; then
    mkdir -p "$moving"; cp -rp "$src" "$moving/"; src=$moving/$(basename "$src")
  fi
  sync
  "$@" "$DRIVER" "${DRIVER_ARGS[@]}" "$op" "$out" "$src"
}
DRIVER_ARGS=()  # the job's default workers
seconds_of() { sed -E 's/.*seconds=([0-9.]+).*/\1/' <<<"$1"; }
median() { sort -g | awk '{v[NR]=$1} END {print v[int((NR+1)/2)]}'; }

# RUNS pairs, A then B in turn (so drift hits both alike); prints the median
# of each side, the median of the pair-by-pair ratios B/A and B's last line.
compare() {  # name label-a label-b command-a... -- command-b...
  local name=$1 la=$2 lb=$3 a=() b=() as=() bs=() rs=() line i x y
  shift 3
  while [[ $1 != -- ]]; do a+=("$1"); shift; done
  shift; b=("$@")
  for ((i = 0; i < RUNS; i++)); do
    x=$("${a[@]}"); [[ $x == *seconds=* ]] && x=$(seconds_of "$x")
    line=$("${b[@]}"); y=$(seconds_of "$line")
    as+=("$x"); bs+=("$y"); rs+=("$(echo "$y / $x" | bc -l)"); [[ -n ${SHOW_PAIRS:-} ]] && echo "  pair $x $y" >&2
  done
  printf '%-24s %s %7.3f s   %s %7.3f s   ratio %.2fx (median of %d pairs)\n' "$name" \
    "$la" "$(printf '%s\n' "${as[@]}" | median)" "$lb" "$(printf '%s\n' "${bs[@]}" | median)" \
    "$(printf '%s\n' "${rs[@]}" | median)" "$RUNS"
  printf '%-24s %s\n' "" "$line"
}

if [[ " $PARTS " == *" served "* ]]; then
  served() {  # name source peer-label peer-command
    python3 bench/bridge/served_job.py "$BUILD/ondaria-serve" --work "$1" --operation copy --source "$2" \
      --reference "$2" --out "$WORK/served" --peer "$3" "$4" --workers "$WORKERS" --rounds "$RUNS"
  }
  echo "through ondaria-serve with a reader (start_operation to finished), median of $RUNS pairs:"
  served "20,000 files 1-64 KiB" "$WORK/small/tree" "cp -rp" "cp -rp {source} {out}/"
  served "one 2 GiB file" "$WORK/large/big.bin" "cp -p" "cp -p {source} {out}/"
  rm -rf "$WORK/served"
fi
if [[ " $PARTS " == *" verify "* ]]; then
  compare "2 GiB, verified" "plain" "verified" engine_once copy "$WORK/large/big.bin" -- engine_once copy+verify "$WORK/large/big.bin"
  compare "20,000, verified" "plain" "verified" engine_once copy "$WORK/small/tree" -- engine_once copy+verify "$WORK/small/tree"
fi
[[ " $PARTS " == *" engine "* ]] || exit 0

# The engine alone, per worker count ("default": the job's own).
cpus=$CPUS; [[ $cpus == all ]] && cpus="all $(nproc)"
echo "engine alone (cpus $cpus), median of $RUNS pairs:"
for w in $WORKERS; do
  if [[ $w == default ]]; then DRIVER_ARGS=(); else DRIVER_ARGS=(--workers "$w"); fi
  compare "2 GiB file, w $w" "cp -rp" "engine" cp_once "$WORK/large/big.bin" -- engine_once copy "$WORK/large/big.bin"
  compare "20,000 files, w $w" "cp -rp" "engine" cp_once "$WORK/small/tree" -- engine_once copy "$WORK/small/tree"
done
DRIVER_ARGS=()
compare "4 GiB sparse file" "cp -rp" "engine" cp_once "$WORK/sparse/disco.img" -- engine_once copy "$WORK/sparse/disco.img"
# The last pair's cp output is gone with the engine's run: made once more.
mkdir -p "$WORK/out-cp" && cp -rp "$WORK/sparse/disco.img" "$WORK/out-cp/"
printf '%-24s on disk: source %s KiB, cp -rp %s KiB, engine %s KiB\n' "" \
  "$(du -k "$WORK/sparse/disco.img" | cut -f1)" "$(du -k "$WORK/out-cp/disco.img" | cut -f1)" \
  "$(du -k "$WORK/out-engine/disco.img" | cut -f1)"
# The size pass alone, against du -sb on the same tree.
du_once() { local t0 t1; t0=$(now); du -sb "$1" >/dev/null; t1=$(now); echo "$t1 - $t0" | bc -l; }
measure_once() { "$DRIVER" measure "$1"; }
compare "size pass, 20,000" "du -sb" "engine" du_once "$WORK/small/tree" -- measure_once "$WORK/small/tree"

command -v eatmydata >/dev/null || { echo "eatmydata is needed for the move figures (scripts/setup.sh installs it)" >&2; exit 2; }
compare "move, 20,000 files" "no flush" "durable" engine_once move "$WORK/small/tree" eatmydata -- \
  engine_once move "$WORK/small/tree"
clear_outputs
