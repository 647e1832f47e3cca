#!/usr/bin/env bash
# What a job pays for its events with a page attached: 20,000 files' worth of
# one progress event and one log line each, through the event hub to one
# draining stream. No files are written.
# usage: bench/events/run.sh [build-dir] [files] [rounds]
set -euo pipefail
cd "$(dirname "$0")/../.."
BUILD=${1:-build/dev}
cmake --preset dev -B "$BUILD" >/dev/null
cmake --build "$BUILD" --target ondaria-events-bench -j4 >/dev/null
"$BUILD/bench/events/ondaria-events-bench" "${2:-20000}" "${3:-9}"
