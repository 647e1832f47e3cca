#!/usr/bin/env bash
# Stands in for ondaria-serve in the page's end-to-end tests: the Windows
# build's ondaria-serve.exe under Wine, in a prefix of its own under build/.
# Linux paths reach it as \tmp\... on the current drive, which Wine maps to /.
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
WINE=/usr/lib/wine/wine64
command -v wine64 >/dev/null && WINE=$(command -v wine64)
export WINEPREFIX=$ROOT/build/wine-e2e/prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
mkdir -p "$(dirname "$WINEPREFIX")"
unset DISPLAY WAYLAND_DISPLAY
exec "$WINE" "$ROOT/build/windows/ondaria-serve.exe" "$@"
