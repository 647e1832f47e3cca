#!/usr/bin/env bash
# Copy throughput of the engine (whole jobs through run_operation, events
# included) against `cp -rp` (which also keeps times and modes, as the engine
# does), on one 2 GiB file and on 20,000 files of 1-64 KiB; then the cost of a
# durable move: the engine's move of the 20,000 files as it is (each batch of
# sources deleted only after a flush of the destination) against the same move
# with every flush made a no-op by eatmydata.
# Each side runs twice and the second run counts (page caches cannot be dropped
# here; the second run sees both sides with warm caches).
# usage: bench/copy/run.sh [build-dir] [work-dir]
set -euo pipefail
BUILD=${1:-build/dev}
WORK=${2:-/tmp/ondaria-bench-copy}
DRIVER="$BUILD/bench/copy/ondaria-copy-bench"
[[ -x $DRIVER ]] || { echo "build the driver first: cmake --build $BUILD --target ondaria-copy-bench" >&2; exit 2; }

mkdir -p "$WORK"
if [[ ! -f $WORK/large/big.bin ]]; then
  mkdir -p "$WORK/large"
  dd if=/dev/urandom of="$WORK/large/big.bin" bs=1M count=2048 status=none
fi
if [[ ! -f $WORK/small/.done ]]; then
  rm -rf "$WORK/small"
  python3 - "$WORK/small/tree" <<'PY'
import os, random, sys
root = sys.argv[1]
rng = random.Random(20000)
blob = os.urandom(64 * 1024)
for i in range(20000):
    folder = os.path.join(root, f"d{i // 500:02d}")
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, f"f{i:05d}.bin"), "wb") as f:
        f.write(blob[: rng.randint(1024, 64 * 1024)])
PY
  touch "$WORK/small/.done"
fi

now() { date +%s.%N; }

time_cp() {  # source -> seconds of the second of two runs
  local src=$1 out=$WORK/out-cp t0 t1
  for _ in 1 2; do
    rm -rf "$out"; mkdir -p "$out"; sync
    t0=$(now); cp -rp "$src" "$out/"; t1=$(now)
  done
  rm -rf "$out"
  echo "$t1 - $t0" | bc -l
}

time_engine() {  # source -> the driver's line for the second of two runs
  local src=$1 out=$WORK/out-engine line
  for _ in 1 2; do
    rm -rf "$out"; sync
    line=$("$DRIVER" copy "$out" "$src")
  done
  rm -rf "$out"
  echo "$line"
}
seconds_of() { sed -E 's/.*seconds=([0-9.]+).*/\1/' <<<"$1"; }

time_move() {  # source [wrapper...] -> the driver's line for the second of two moves
  local src=$1 out=$WORK/out-move moving=$WORK/move-src line
  shift
  for _ in 1 2; do
    rm -rf "$out" "$moving"; mkdir -p "$moving"; cp -rp "$src" "$moving/"; sync
    line=$("$@" "$DRIVER" move "$out" "$moving/$(basename "$src")")
  done
  rm -rf "$out" "$moving"
  echo "$line"
}

report() {  # name cp engine line
  local ratio
  ratio=$(echo "$3 / $2" | bc -l)
  printf '%-22s cp -rp %7.3f s   engine %7.3f s   ratio %.2fx\n' "$1" "$2" "$3" "$ratio"
  printf '%-22s %s\n' "" "$4"
}

cp_large=$(time_cp "$WORK/large/big.bin")
line=$(time_engine "$WORK/large/big.bin")
report "2 GiB file" "$cp_large" "$(seconds_of "$line")" "$line"
rss=$(sed -E 's/.*peak_rss_kib=([0-9]+).*/\1/' <<<"$line")
printf '%-22s %.1f MB\n' "peak RSS (large copy)" "$(echo "$rss / 1024" | bc -l)"

cp_small=$(time_cp "$WORK/small/tree")
line=$(time_engine "$WORK/small/tree")
report "20,000 small files" "$cp_small" "$(seconds_of "$line")" "$line"

command -v eatmydata >/dev/null || { echo "eatmydata is needed for the move figures (scripts/setup.sh installs it)" >&2; exit 2; }
unflushed=$(time_move "$WORK/small/tree" eatmydata)
durable=$(time_move "$WORK/small/tree")
u=$(seconds_of "$unflushed"); d=$(seconds_of "$durable")
printf '%-22s no flush %7.3f s   durable %7.3f s   ratio %.2fx\n' "move, 20,000 files" "$u" "$d" "$(echo "$d / $u" | bc -l)"
printf '%-22s %s\n' "" "$durable"
