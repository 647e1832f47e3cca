#!/usr/bin/env bash
# Figures for hostile local connections against ondaria-serve: never-ending
# requests, idle sockets beyond a low descriptor limit, and thousands of slow
# sockets; the last also against ondaria-serve.exe under Wine when the
# Windows build is there (scripts/test-windows.sh makes it). Loopback only.
# usage: bench/bridge/hostile_connections.sh [build-dir] [windows-build-dir]
set -euo pipefail
cd "$(dirname "$0")/../.."
BUILD=${1:-build/dev}
WINDOWS=${2:-build/windows}
cmake --build "$BUILD" --target ondaria-serve >/dev/null
python3 bench/bridge/hostile_connections.py "$BUILD/ondaria-serve" never-ending descriptors slow-sockets
if [[ -f $WINDOWS/ondaria-serve.exe ]] && { command -v wine64 >/dev/null || [[ -x /usr/lib/wine/wine64 ]]; }; then
  # A prefix of the bench's own, made on the first run (about half a minute).
  export WINEPREFIX=$PWD/build/wine-bench WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
  mkdir -p "$WINEPREFIX"
  python3 bench/bridge/hostile_connections.py "$WINDOWS/ondaria-serve.exe" slow-sockets --wine --slow "${SLOW:-3000}"
fi
