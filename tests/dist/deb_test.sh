#!/usr/bin/env bash
# The .deb that make dist leaves in build/dist: its fields and contents, the
# desktop entry, lintian, the programs run from an unpacked tree, then a real
# apt-get install and remove (as root, as CI runs).
set -uo pipefail
cd "$(dirname "$0")/../.."
root=$PWD
version=$(scripts/version.sh)
deb=$root/build/dist/ondaria_${version}_amd64.deb
page_dist=$root/web/frontendDist
[ -f "$deb" ] || { echo "deb_test: $deb missing: run make dist" >&2; exit 1; }

. tests/window/checks.sh
. tests/dist/serve_check.sh

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
unset DISPLAY WAYLAND_DISPLAY

echo "== fields"
field() { dpkg-deb -f "$deb" "$1"; }
maintainer=$(sed -n 's/^set(CPACK_PACKAGE_CONTACT "\(.*\)")$/\1/p' cmake/Packaging.cmake)
check "Package is ondaria" test "$(field Package)" = ondaria
check "Version is $version" test "$(field Version)" = "$version"
check "Maintainer is the one in cmake/Packaging.cmake" test "$(field Maintainer)" = "$maintainer"
depends=$(field Depends)
echo "  Depends: $depends"
# Computed from the programs' libraries, not written by hand.
depends_names=$(tr ',' '\n' <<<"$depends" | awk '{print $1}')
for lib in libc6 libstdc++6 libzip4 libgtk-3-0 libwebkit2gtk-4.1-0; do
  check "Depends names $lib" grep -qxF "$lib" <<<"$depends_names"
done

echo "== contents"
dpkg-deb -c "$deb" | awk '{print "  " $1, $3, $6}' | tee "$work/contents"
for path in usr/bin/ondaria usr/bin/ondaria-serve usr/share/applications/ondaria.desktop \
  usr/share/icons/hicolor/16x16/apps/ondaria.png usr/share/icons/hicolor/128x128/apps/ondaria.png \
  usr/share/icons/hicolor/256x256/apps/ondaria.png usr/share/icons/hicolor/scalable/apps/ondaria.svg \
  usr/share/doc/ondaria/copyright; do
  check "contains /$path" grep -q " \./$path\$" "$work/contents"
done
check "programs are executable" test "$(grep -c '^  -rwxr-xr-x .* \./usr/bin/ondaria' "$work/contents")" = 2
check "nothing outside /usr" test -z "$(awk '{print $3}' "$work/contents" | grep -v '^\./$' | grep -v '^\./usr/')"

echo "== unpacked tree"
tree=$work/tree
dpkg-deb -x "$deb" "$tree"
desktop=$tree/usr/share/applications/ondaria.desktop
desktop-file-validate "$desktop" >"$work/validate" 2>&1
check "desktop-file-validate is clean" test ! -s "$work/validate"
# What the Linux programs carry compiled in has its notice there.
for holder in 'Yuji Hirose' 'Niels Lohmann'; do
  check "the copyright file names $holder" grep -qF "$holder" "$tree/usr/share/doc/ondaria/copyright"
done
cat "$work/validate"
check "desktop entry: Name=Ondaria" grep -qx 'Name=Ondaria' "$desktop"
check "desktop entry: Categories=Utility;FileTools;" grep -qx 'Categories=Utility;FileTools;' "$desktop"
check "desktop entry: Exec and Icon are the installed ones" \
  test -x "$tree/usr/bin/$(sed -n 's/^Exec=//p' "$desktop")" -a -f "$tree/usr/share/icons/hicolor/128x128/apps/$(sed -n 's/^Icon=//p' "$desktop").png"
check "icons are the ones in icons/" cmp -s "$tree/usr/share/icons/hicolor/256x256/apps/ondaria.png" icons/128x128@2x.png
for program in ondaria ondaria-serve; do
  check "$program finds all its libraries" bash -c "! ldd '$tree/usr/bin/$program' | grep -q 'not found'"
  check "$program is stripped" bash -c "file '$tree/usr/bin/$program' | grep -q ', stripped'"
done
serve_checks "unpacked ondaria-serve" "$tree/usr/bin/ondaria-serve"
# The window program on a virtual display: its window, titled Ondaria, shows.
# A private home and runtime folder keep the real ones untouched.
mkdir -p "$work/home" "$work/run"
chmod 700 "$work/run"
HOME=$work/home XDG_RUNTIME_DIR=$work/run tests/window/with_display.sh bash -c '
  "$1" >/dev/null 2>&1 & pid=$!
  for _ in $(seq 150); do
    xwininfo -root -tree 2>/dev/null | grep -q "\"Ondaria\": (" && { kill $pid; wait $pid; exit 0; }
    kill -0 $pid 2>/dev/null || exit 1
    sleep 0.2
  done
  kill $pid; exit 1' _ "$tree/usr/bin/ondaria"
check "unpacked ondaria opens its window" test $? -eq 0

echo "== lintian"
lintian --tag-display-limit 0 --display-info "$deb" >"$work/lintian" 2>&1
sed 's/^/  /' "$work/lintian"
check "lintian reports no error" bash -c "! grep -q '^E: ' '$work/lintian'"

echo "== apt-get install and remove"
if [ "$(id -u)" -ne 0 ]; then
  echo "  skipped: installing needs root (CI runs as root)"
else
  apt_get() { DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 -y -q "$@"; }
  apt_get install "$deb" >"$work/apt" 2>&1
  status=$?
  check "apt-get install ./ondaria_${version}_amd64.deb" test $status -eq 0
  ((status == 0)) || tail -20 "$work/apt"
  check "dpkg knows ondaria $version installed" \
    test "$(dpkg-query -W -f='${Status} ${Version}' ondaria 2>/dev/null)" = "install ok installed $version"
  check "/usr/bin/ondaria is installed" test -x /usr/bin/ondaria
  serve_checks "installed ondaria-serve" /usr/bin/ondaria-serve
  apt_get remove ondaria >"$work/apt" 2>&1
  status=$?
  check "apt-get remove ondaria" test $status -eq 0
  ((status == 0)) || tail -20 "$work/apt"
  check "its files are gone" test ! -e /usr/bin/ondaria -a ! -e /usr/bin/ondaria-serve -a ! -e /usr/share/applications/ondaria.desktop
fi

if ((failures)); then
  echo "deb_test: $failures check(s) failed" >&2
fi
echo "$passes passed, $failures failed"
exit $((failures > 0))
