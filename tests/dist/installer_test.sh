#!/usr/bin/env bash
# The portable zip that make dist leaves in build/dist, listed: the programs
# with the WebView2 loader and the notices beside them. Then the Windows
# installer, under Wine in a
# prefix made for this run (build/wine-dist, as root a fresh folder under the
# system's temporary folder; removed before and after): a
# silent per-user install puts the programs, the Start-menu shortcut and the
# "Apps & features" entry in place; the installed ondaria-serve.exe serves the
# page over loopback; a silent uninstall takes all three away again.
set -uo pipefail
cd "$(dirname "$0")/../.."
root=$PWD
version=$(scripts/version.sh)
setup_exe=$root/build/dist/Ondaria-${version}-win64-setup.exe
page_dist=$root/web/frontendDist
[ -f "$setup_exe" ] || { echo "installer_test: $setup_exe missing: run make dist" >&2; exit 1; }

. tests/window/checks.sh
. tests/dist/serve_check.sh

WINE=/usr/lib/wine/wine64
WINESERVER=/usr/lib/wine/wineserver64
command -v wine64 >/dev/null && WINE=$(command -v wine64)
# As in scripts/test-windows.sh: as root, Wine runs as an ordinary user in a
# prefix that user owns, as a person installing for themselves would. That
# user may not reach this checkout (a root home folder is 0700): its folder is
# a new one under the system's temporary folder, and Wine starts in it.
as_user=()
if [ "$(id -u)" -eq 0 ]; then
  winedir=$(mktemp -d "${TMPDIR:-/tmp}/ondaria-wine-dist.XXXXXX")
else
  winedir=$root/build/wine-dist
  rm -rf "$winedir"
fi
prefix=$winedir/prefix
work=$winedir/work
mkdir -p "$work" "$winedir/home"
cp "$setup_exe" "$winedir/setup.exe"
if [ "$(id -u)" -eq 0 ]; then
  uid=$(id -u nobody)
  gid=$(id -g nobody)
  chown -R "$uid:$gid" "$winedir"
  as_user=(setpriv --reuid="$uid" --regid="$gid" --clear-groups)
fi
wine_env=("${as_user[@]}" env -C "$winedir" -u DISPLAY -u WAYLAND_DISPLAY HOME="$winedir/home" WINEPREFIX="$prefix"
  WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d")
run_wine() { "${wine_env[@]}" "$@"; }
finish() {
  run_wine "$WINESERVER" -k 2>/dev/null
  [ -n "${KEEP_WINE_DIST:-}" ] || rm -rf "$winedir"
}
trap finish EXIT

# Windows' own names for the user's folders, as Unix paths in the prefix.
# (cmd echoes a name with spaces inside quotes.)
unix_path_of() { run_wine "$WINE" winepath -u "$(run_wine "$WINE" cmd /c echo "$1" 2>/dev/null | tr -d '\r"')" 2>/dev/null; }
reg_query() {
  local out
  out=$(run_wine "$WINE" reg query 'HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\Ondaria' "$@" 2>/dev/null) || return 1
  tr -d '\r' <<<"$out"
}
reg_value() { reg_query /v "$1" | awk -v name="$1" '$1 == name { $1 = ""; $2 = ""; sub(/^  /, ""); print }'; }

echo "== the portable zip"
zip_file=$root/build/dist/Ondaria-${version}-win64.zip
listing=$(unzip -Z1 "$zip_file" 2>/dev/null)
program_dir=$(grep -E '(^|/)ondaria\.exe$' <<<"$listing" | sed 's|ondaria\.exe$||')
check "the zip holds ondaria.exe" test -n "$(grep -E '(^|/)ondaria\.exe$' <<<"$listing")"
for file in WebView2Loader.dll WebView2-NOTICE.txt LICENCIAS.txt ondaria-serve.exe; do
  check "the zip holds $file beside ondaria.exe" grep -qxF "${program_dir}$file" <<<"$listing"
done

echo "== a new prefix"
run_wine "$WINE" wineboot -i >/dev/null 2>&1
run_wine "$WINESERVER" -w
install_dir=$(unix_path_of '%LOCALAPPDATA%\Programs\Ondaria')
start_menu=$(unix_path_of '%APPDATA%\Microsoft\Windows\Start Menu\Programs')
check "the prefix knows the user's folders" test -n "$install_dir" -a -n "$start_menu"
echo "  install folder: $install_dir"

echo "== silent install"
run_wine "$WINE" "$winedir/setup.exe" /S
status=$?
run_wine "$WINESERVER" -w
check "setup.exe /S ends with status 0" test $status -eq 0
for file in ondaria.exe ondaria-serve.exe WebView2Loader.dll WebView2-NOTICE.txt LICENCIAS.txt Desinstalar.exe; do
  check "installed $file" test -f "$install_dir/$file"
done
check "the loader installed is the SDK's x64 loader" \
  cmp -s "$install_dir/WebView2Loader.dll" "$root/build/windows/WebView2Loader.dll"
# Every library the Windows programs carry linked in has its notice there.
for holder in 'Files: WebView2Loader.dll' 'Intel Corporation' 'Dieter Baron and Thomas Klausner' 'Jean-loup Gailly' \
  'mingw-w64 project' 'Yuji Hirose' 'Niels Lohmann'; do
  check "the notices name $holder" grep -qF "$holder" "$install_dir/LICENCIAS.txt"
done
# The version resource keeps its names and values as UTF-16 text, a value
# after its name.
resource_value() { strings -a -el "$1" | grep -A1 -x "$2" | sed -n 2p; }
check "installed ondaria.exe's version resource says $version" \
  test "$(resource_value "$install_dir/ondaria.exe" ProductVersion)" = "$version" -a \
       "$(resource_value "$install_dir/ondaria.exe" FileVersion)" = "$version"
shortcut=$start_menu/Ondaria.lnk
check "Start-menu shortcut Ondaria.lnk" test -f "$shortcut"
# A shell link keeps its target's path (and its icon's file) as text, in
# ANSI and UTF-16.
link_text() { strings -a "$1"; strings -a -el "$1"; }
check "shortcut points at the installed ondaria.exe" \
  grep -qi 'Programs\\Ondaria\\ondaria\.exe$' <(link_text "$shortcut" 2>/dev/null)
check "Apps & features: DisplayName Ondaria" test "$(reg_value DisplayName)" = Ondaria
check "Apps & features: DisplayVersion $version" test "$(reg_value DisplayVersion)" = "$version"
check "Apps & features: Publisher" test -n "$(reg_value Publisher)"
check "Apps & features: DisplayIcon is ondaria.exe's" grep -qi 'Programs\\Ondaria\\ondaria\.exe,0$' <<<"$(reg_value DisplayIcon)"
check "Apps & features: UninstallString is the uninstaller" grep -qi 'Programs\\Ondaria\\Desinstalar\.exe"$' <<<"$(reg_value UninstallString)"
echo "$(reg_query)" | sed 's/^/  /'

echo "== the installed ondaria-serve.exe"
serve_checks "installed ondaria-serve.exe" "${wine_env[@]}" "$WINE" "$install_dir/ondaria-serve.exe"
run_wine "$WINESERVER" -k 2>/dev/null

echo "== silent uninstall"
# What the window's engine leaves in the user's local data (no runtime here to make it).
engine_cache=$(unix_path_of '%LOCALAPPDATA%')/Ondaria/WebView2
"${as_user[@]}" mkdir -p "$engine_cache/EBWebView"
"${as_user[@]}" touch "$engine_cache/EBWebView/Local State"
check "a stand-in engine cache is in the user's local data" test -f "$engine_cache/EBWebView/Local State"
run_wine "$WINE" "$install_dir/Desinstalar.exe" /S
status=$?
# The uninstaller copies itself away and runs from there: wait for all of Wine.
run_wine "$WINESERVER" -w
check "Desinstalar.exe /S ends with status 0" test $status -eq 0
check "the loader is gone" test ! -e "$install_dir/WebView2Loader.dll"
check "the install folder is gone" test ! -e "$install_dir"
check "the shortcut is gone" test ! -e "$shortcut"
check "the engine's cache is gone, with its Ondaria folder" test ! -e "$(dirname "$engine_cache")"
entry=present
reg_query >/dev/null || entry=gone
check "the Apps & features entry is gone" test $entry = gone

if ((failures)); then
  echo "installer_test: $failures check(s) failed" >&2
fi
echo "$passes passed, $failures failed"
exit $((failures > 0))
