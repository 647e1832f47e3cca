#!/usr/bin/env bash
# The bridge under load from its own page's side: event streams that never
# read during a 20,000-file copy (job time and server memory, against the
# same copy with none), and thousands of start_operation calls queued behind
# a running job (the server's threads). Loopback only.
# usage: bench/bridge/run.sh [build-dir] [work-dir]
set -euo pipefail
cd "$(dirname "$0")/../.."
BUILD=${1:-build/dev}
WORK=${2:-/tmp/ondaria-bench-bridge}
cmake --build "$BUILD" --target ondaria-serve slow_reads >/dev/null
python3 bench/bridge/slow_readers.py "$BUILD/ondaria-serve" "$WORK/streams" "${STREAMS:-100}"
python3 bench/bridge/queued_jobs.py "$BUILD/ondaria-serve" "$BUILD/libslow_reads.so" "$WORK/queued" "${COUNT:-2000}"
