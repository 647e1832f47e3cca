#!/usr/bin/env bash
# Cross-builds the Windows programs and runs the Windows test binary under
# Wine. What it makes is reused by the next run: the cross libraries
# (build/cross-deps), the build (build/windows) and a private Wine prefix
# (build/wine; as root, a folder under the system's temporary folder).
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
# Root ignores the read-only bits Wine maps the DOS read-only attribute onto,
# so as root a read-only file would open for writing as it never does on
# Windows. The tests therefore run as an ordinary user, in a prefix it owns.
# That user may not reach this checkout (a root home folder is 0700), so its
# prefix and the binaries go under the system's temporary folder instead,
# one folder per checkout, reused by the next run: bin/ stays root's (root
# never writes where another account could have put a link), home/ is the
# tester's, private, and holds the prefix.
as_tester=()
if [ "$(id -u)" -eq 0 ]; then
  uid=$(id -u nobody)
  gid=$(id -g nobody)
  as_tester=(setpriv --reuid="$uid" --regid="$gid" --clear-groups)
  WINEDIR=${TMPDIR:-/tmp}/ondaria-wine-$(printf '%s' "$ROOT" | sha256sum | cut -c1-16)
  refuse() {
    echo "test-windows: $WINEDIR $1; remove it and run again" >&2
    exit 1
  }
  # Checked before anything is made inside: only root may add to either.
  for folder in "$WINEDIR" "$WINEDIR/bin"; do
    mkdir -m 755 "$folder" 2>/dev/null || true
    [ ! -L "$folder" ] && [ -d "$folder" ] && [ "$(stat -c %u "$folder")" = 0 ] &&
      [ $((0$(stat -c %a "$folder") & 022)) -eq 0 ] ||
      refuse "is not a folder only root can change"
  done
  if [ ! -e "$WINEDIR/home" ]; then
    mkdir -m 700 "$WINEDIR/home"
    chown "$uid:$gid" "$WINEDIR/home"
  fi
  [ ! -L "$WINEDIR/home" ] && [ "$(stat -c %u "$WINEDIR/home")" = "$uid" ] || refuse "holds a home/ that is not user nobody's"
  "${as_tester[@]}" test -x "$WINEDIR/bin" -a -w "$WINEDIR/home" ||
    { echo "test-windows: user nobody cannot reach $WINEDIR (is ${TMPDIR:-/tmp} open to every user?)" >&2; exit 1; }
  HOMEDIR=$WINEDIR/home
  # The prefix remembers its server's folder; one made by another user is unusable.
  pointer=$HOMEDIR/prefix/wineserver
  if [ -f "$pointer" ] && [ "$(stat -c %u "${TMPDIR:-/tmp}/$(cat "$pointer")" 2>/dev/null)" != "$uid" ]; then
    "${as_tester[@]}" rm -f "$pointer"
  fi
else
  WINEDIR=$ROOT/build/wine
  HOMEDIR=$WINEDIR
  mkdir -p "$WINEDIR/bin"
fi
cp build/windows/ondaria_tests.exe build/windows/ondaria.exe build/windows/ondaria-serve.exe \
  build/windows/ondaria_fake_edge.exe "$WINEDIR/bin/"
# The loader goes beside ondaria.exe as it is installed; under Wine it finds
# no runtime, so the program shows the Edge app window.
rm -f "$WINEDIR/bin/WebView2Loader.dll"
[ ! -f build/windows/WebView2Loader.dll ] || cp build/windows/WebView2Loader.dll "$WINEDIR/bin/"
chmod 755 "$WINEDIR"/bin/*.exe "$WINEDIR"/bin/*.dll 2>/dev/null || true  # readable by the tester whatever root's umask
cd "$WINEDIR/bin"  # a working folder the tester can enter
run_wine() {
  "${as_tester[@]}" env -u DISPLAY -u WAYLAND_DISPLAY HOME="$HOMEDIR" WINEPREFIX="$HOMEDIR/prefix" \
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
