#!/usr/bin/env bash
# Opens the desktop window when there is a display; otherwise serves the page
# on loopback and prints its address.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] && [ -x build/dev/ondaria ]; then
  exec build/dev/ondaria
fi
echo "No display: serving the page on loopback. Open the address below in a browser (Ctrl+C stops)."
exec build/dev/ondaria-serve
