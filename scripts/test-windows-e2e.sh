#!/usr/bin/env bash
# The page's copy scenario and its verified copy and retry (web/e2e, Linux Chromium) against the Windows
# build's ondaria-serve.exe under Wine. Run after scripts/test-windows.sh,
# which builds the .exe; the page's packages must be installed.
set -euo pipefail
cd "$(dirname "$0")/.."
[ -x build/windows/ondaria-serve.exe ] || { echo "build/windows/ondaria-serve.exe missing: run scripts/test-windows.sh" >&2; exit 1; }
export WINEPREFIX=$PWD/build/wine-e2e/prefix
stop_wine() { WINEPREFIX=$WINEPREFIX /usr/lib/wine/wineserver64 -k 2>/dev/null || true; }
trap stop_wine EXIT
# A first start makes the prefix (half a minute): not inside the test's own time limits.
scripts/wine-serve.sh --version >/dev/null 2>&1 || true
cd web
ONDARIA_SERVE=$PWD/../scripts/wine-serve.sh npx vitest run --config e2e/vitest.config.ts \
  e2e/operations.e2e.ts -t "copies files"
# Reading back through the Win32 layer, and a retry of what failed.
ONDARIA_SERVE=$PWD/../scripts/wine-serve.sh npx vitest run --config e2e/vitest.config.ts e2e/verifyRetry.e2e.ts
