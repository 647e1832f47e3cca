#!/usr/bin/env bash
# Extraction speed: the engine alone (a whole extract job through
# run_operation, size pass included) against `unzip -o -q` and `bsdtar -xf`
# on one ~1 GiB archive of a few large files and 20,000 small ones. Prints
# the median of ROUNDS runs and ratios.
# Then what the user waits for: two ZIPs (Deflate) of 20,000 files of 1-64 KiB
# (the copy bench's random bytes, and text) unpacked by a job through a
# running ondaria-serve with an event reader attached (as the page is), from
# start_operation to the finished event, against `bsdtar -xf` and `unzip -q`
# in the same rounds, one line per worker count, with the server's peak
# memory (bench/bridge/served_job.py).
# Everything after the build runs on CPUS (default 0,1: a 2-core machine, as
# taskset -c takes it; "all" for every core), the other tools included.
#   bench/extract/run.sh   (WORK=/tmp/ondaria-bench-extract ROUNDS=5 CPUS=0,1|all
#                           WORKERS="0 1 2 4 8" PARTS="engine served")
set -euo pipefail
cd "$(dirname "$0")/../.."
ROOT=$PWD
WORK=${WORK:-/tmp/ondaria-bench-extract}
ROUNDS=${ROUNDS:-5}
BUILD=${BUILD:-build/dev}
CPUS=${CPUS:-0,1}
WORKERS=${WORKERS:-0 1 2 4 8}
PARTS=${PARTS:-engine served}

# The dev tree builds the driver, and its ondaria-serve is the one people
# run (with its native dialogs), so its memory is theirs.
cmake --preset dev -B "$BUILD" >/dev/null
cmake --build "$BUILD" --target ondaria-extract-bench ondaria-serve -j4 >/dev/null
[[ $CPUS == all ]] || taskset -pc "$CPUS" $$ >/dev/null

mkdir -p "$WORK"
if [[ " $PARTS " == *" served "* ]]; then
  # Two archives of 20,000 files of 1-64 KiB, every entry Deflate: the copy
  # bench's files (random bytes, so inflating is mostly copying) and text
  # files that compress like documents (about half).
  # Each archive is made once under a temporary name; its tree stays, to
  # check every job's output against.
  if [ ! -f "$WORK/copiados.zip" ]; then
    echo "making the archive of the copy bench's 20,000 files (once) ..."
    rm -rf "$WORK/copied"
    python3 bench/copy/make_small_tree.py "$WORK/copied/copiados"
    # zipfile deflates every entry, even those that do not shrink.
    python3 -c 'import shutil, sys; shutil.make_archive(sys.argv[1], "zip", sys.argv[2], "copiados")' \
      "$WORK/copiados-new" "$WORK/copied"
    mv "$WORK/copiados-new.zip" "$WORK/copiados.zip"
  fi
  if [ ! -f "$WORK/pequenos.zip" ]; then
    echo "making the archive of 20,000 text files (once) ..."
    rm -rf "$WORK/text" "$WORK/pequenos-new.zip"
    python3 bench/extract/make_archive.py "$WORK/text" small
    (cd "$WORK/text" && zip -q -r -6 "$WORK/pequenos-new.zip" pequenos)
    mv "$WORK/pequenos-new.zip" "$WORK/pequenos.zip"
  fi
  served() {  # name archive reference
    local stem
    stem=$(basename "$2" .zip)
    echo "$1: $(du -h "$2" | cut -f1) compressed, $(unzip -Z -t "$2")"
    python3 bench/bridge/served_job.py "$BUILD/ondaria-serve" --work "$1" --operation extract \
      --source "$2" --reference "$3" --out "$WORK/served" --workers "$WORKERS" --rounds "$ROUNDS" \
      --peer "bsdtar -xf" "mkdir {out}/$stem && bsdtar -xf {source} -C {out}/$stem" \
      --peer "unzip" "unzip -q {source} -d {out}/$stem"
  }
  echo "through ondaria-serve with a reader (start_operation to finished), median of $ROUNDS rounds:"
  served "ZIP of the copy's 20,000" "$WORK/copiados.zip" "$WORK/copied"
  served "ZIP of 20,000 text files" "$WORK/pequenos.zip" "$WORK/text"
  rm -rf "$WORK/served"
fi
[[ " $PARTS " == *" engine "* ]] || exit 0

ARCHIVE=$WORK/mezcla.zip
if [ ! -f "$ARCHIVE" ]; then
  echo "making the archive (once) ..."
  rm -rf "$WORK/tree"
  python3 bench/extract/make_archive.py "$WORK/tree"
  (cd "$WORK/tree" && zip -q -r -6 "$ARCHIVE" .)
  rm -rf "$WORK/tree"
fi
echo "archive: $(du -h "$ARCHIVE" | cut -f1) compressed, $(unzip -Z -t "$ARCHIVE")"

# One engine per worker count ("engine" for the job's default), beside the two tools.
run_engine() {  # workers output
  local workers=()
  [[ $1 == default ]] || workers=(--workers "$1")
  "$ROOT/$BUILD/bench/extract/ondaria-extract-bench" "${workers[@]}" "$ARCHIVE" "$2" >/dev/null
}
run_unzip() { mkdir -p "$1/mezcla" && unzip -o -q "$ARCHIVE" -d "$1/mezcla"; }
run_bsdtar() { mkdir -p "$1/mezcla" && bsdtar -xf "$ARCHIVE" -C "$1/mezcla"; }
engines=()
for w in $WORKERS; do
  if [[ $w == default ]]; then engines+=(engine); else engines+=("engine-w$w"); fi
done
tool_command() {  # tool output
  case $1 in
    engine) echo "run_engine default '$2'" ;;
    engine-w*) echo "run_engine ${1#engine-w} '$2'" ;;
    *) echo "run_$1 '$2'" ;;
  esac
}

# Wall time, CPU time (user + system) and peak memory per run, as GNU time
# reports them; on a shared machine the CPU time is the steadier figure. No
# sync: every tool leaves its writes to the page cache alike, and a
# system-wide sync would time other programs' writes.
declare -A wall cpu peak
export -f run_engine run_unzip run_bsdtar
export ARCHIVE ROOT BUILD
for round in $(seq "$ROUNDS"); do
  for tool in "${engines[@]}" unzip bsdtar; do
    out=$WORK/out-$tool
    rm -rf "$out" && mkdir -p "$out"
    read -r r u s m < <(/usr/bin/time -f '%e %U %S %M' bash -c "$(tool_command "$tool" "$out") >/dev/null 2>&1" 2>&1 | tail -n1)
    wall[$tool]+="$r "
    cpu[$tool]+="$(awk -v u="$u" -v s="$s" 'BEGIN {printf "%.2f", u + s}') "
    peak[$tool]+="$(awk -v m="$m" 'BEGIN {printf "%.1f", m / 1024}') "
  done
done

# Same bytes from every tool.
for tool in "${engines[@]}"; do
  if diff -r "$WORK/out-$tool/mezcla" "$WORK/out-unzip/mezcla" >/dev/null; then echo "$tool output == unzip output"; else echo "$tool: OUTPUTS DIFFER"; fi
done

median() { tr ' ' '\n' <<<"$1" | grep . | sort -g | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
cpus=$CPUS; [[ $cpus == all ]] && cpus="all $(nproc)"
for kind in wall cpu; do
  declare -n m=$kind
  u=$(median "${m[unzip]}"); b=$(median "${m[bsdtar]}")
  echo "engine alone, $kind time (median of $ROUNDS, seconds; cpus $cpus):"
  printf "  %-10s %8s   runs: %s\n" unzip "$u" "${m[unzip]}" bsdtar "$b" "${m[bsdtar]}"
  for tool in "${engines[@]}"; do
    e=$(median "${m[$tool]}")
    awk -v t="$tool" -v e="$e" -v u="$u" -v b="$b" -v runs="${m[$tool]}" 'BEGIN {
      printf "  %-10s %8s   runs: %s\n", t, e, runs
      printf "  %-10s / unzip = %.3f (goal <= 0.70)   / bsdtar = %.3f (goal <= 1.00)\n", "", e / u, e / b }'
  done
done
echo "peak memory (median of $ROUNDS, MiB; the engine's goal <= 20 MB):"
for tool in "${engines[@]}" unzip bsdtar; do printf "  %-10s %8s\n" "$tool" "$(median "${peak[$tool]}")"; done
rm -rf "$WORK"/out-*
