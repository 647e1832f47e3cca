#!/usr/bin/env bash
# Builds the packages into build/dist (make dist; the page must be built):
# from the windows preset, the NSIS installer and the portable zip; from the
# Linux build, the .deb. CPack does the packing; cmake/Packaging.cmake says what.
set -euo pipefail
cd "$(dirname "$0")/.."
JOBS=${JOBS:-2}

scripts/cross-deps.sh
cmake --preset windows -DONDARIA_REQUIRE_WEBVIEW2="${ONDARIA_REQUIRE_WEBVIEW2:-OFF}" >/dev/null
cmake --build build/windows --target ondaria ondaria-serve -j"$JOBS"
(cd build/windows && cpack -G "NSIS;ZIP")

cmake --preset dev >/dev/null
cmake --build --preset dev --target ondaria ondaria-serve -j"$JOBS"
(cd build/dev && cpack -G DEB)

version=$(scripts/version.sh)
echo "dist: build/dist:"
for f in "Ondaria-$version-win64-setup.exe" "Ondaria-$version-win64.zip" "ondaria_${version}_amd64.deb"; do
  [ -f "build/dist/$f" ] || { echo "dist: build/dist/$f was not made" >&2; exit 1; }
  printf '  %-36s %9d bytes\n' "$f" "$(stat -c %s "build/dist/$f")"
done
