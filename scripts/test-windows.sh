#!/usr/bin/env bash
# Cross-builds the Windows programs and runs the Windows test binary under
# Wine. Everything it makes stays under build/: the cross libraries
# (build/cross-deps), the build (build/windows) and a private Wine prefix
# (build/wine), all reused by the next run.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD

scripts/cross-deps.sh
# make test and CI require the WebView2 window (ONDARIA_REQUIRE_WEBVIEW2=ON).
cmake --preset windows -DONDARIA_REQUIRE_WEBVIEW2="${ONDARIA_REQUIRE_WEBVIEW2:-OFF}" >/dev/null
cmake --build build/windows --target ondaria_tests ondaria ondaria-serve ondaria_fake_edge -j"${JOBS:-2}"

WINE=/usr/lib/wine/wine64
WINESERVER=/usr/lib/wine/wineserver64
command -v wine64 >/dev/null && WINE=$(command -v wine64)
WINEDIR=$ROOT/build/wine
mkdir -p "$WINEDIR/bin"
cp build/windows/ondaria_tests.exe build/windows/ondaria.exe build/windows/ondaria-serve.exe \
  build/windows/ondaria_fake_edge.exe "$WINEDIR/bin/"
# The loader goes beside ondaria.exe as it is installed; under Wine it finds
# no runtime, so the program shows the Edge app window.
rm -f "$WINEDIR/bin/WebView2Loader.dll"
[ ! -f build/windows/WebView2Loader.dll ] || cp build/windows/WebView2Loader.dll "$WINEDIR/bin/"

# Root ignores the read-only bits Wine maps the DOS read-only attribute onto,
# so as root a read-only file would open for writing as it never does on
# Windows. The tests therefore run as an ordinary user, in a prefix it owns.
as_tester=()
if [ "$(id -u)" -eq 0 ]; then
  uid=$(id -u nobody)
  gid=$(id -g nobody)
  chown -R "$uid:$gid" "$WINEDIR"
  # The prefix remembers its server's folder; one made by another user is unusable.
  pointer=$WINEDIR/prefix/wineserver
  if [ -f "$pointer" ] && [ "$(stat -c %u "${TMPDIR:-/tmp}/$(cat "$pointer")" 2>/dev/null)" != "$uid" ]; then rm -f "$pointer"; fi
  as_tester=(setpriv --reuid="$uid" --regid="$gid" --clear-groups)
fi
run_wine() {
  "${as_tester[@]}" env -u DISPLAY -u WAYLAND_DISPLAY HOME="$WINEDIR" WINEPREFIX="$WINEDIR/prefix" \
    WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" "$@"
}
stop_wine() { run_wine "$WINESERVER" -k 2>/dev/null || true; }
trap stop_wine EXIT

# The first run creates the prefix (about half a minute); later runs reuse it.
# The tests show real top-level windows (the stand-in browser's); Wine's null
# display driver gives them a screen where there is no display.
run_wine "$WINE" reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f >/dev/null 2>&1
# A new prefix's desktop was started with the default driver, which finds no
# display: restarting Wine makes the setting apply from the first run.
stop_wine
status=0
run_wine "$WINE" "$WINEDIR/bin/ondaria_tests.exe" --gtest_brief=1 "$@" || status=$?
exit $status
