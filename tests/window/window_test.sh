#!/usr/bin/env bash
# The desktop program end to end on a virtual display with a window manager:
# the window opens with its size, limits and icon, the page goes live (its
# first get_virtual_drive_status reaches the drive folder), keyboard and wheel
# zoom do nothing, closing the window ends the process with status 0, nothing
# is left in the home folder; then the two failed starts.
# Usage: window_test.sh path/to/ondaria path/to/libno_sockets.so
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
if [ "${1:-}" != --on-display ]; then
  exec "$here/with_display.sh" "$0" --on-display "$@"
fi
shift
program=$1
no_sockets=$2
artifacts="$here/../artifacts"
mkdir -p "$artifacts"

# shellcheck source=checks.sh
. "$here/checks.sh"

work=$(mktemp -d)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done
  rm -rf "$work"
}
trap cleanup EXIT

# A window manager, as on a desktop: it places and frames the window, enforces
# its minimum size and closes it the way a user does.
openbox --sm-disable >"$work/openbox.log" 2>&1 &
pids+=($!)
for _ in $(seq 50); do wmctrl -m >/dev/null 2>&1 && break; sleep 0.1; done

# A private home and runtime folder: the drive stand-in keeps its links under
# the runtime folder, and the home must stay empty.
export HOME="$work/home"
export XDG_RUNTIME_DIR="$work/run"
unset XDG_CACHE_HOME XDG_DATA_HOME XDG_CONFIG_HOME
mkdir -p "$HOME" "$XDG_RUNTIME_DIR/ondaria-drives"
chmod 700 "$XDG_RUNTIME_DIR" "$XDG_RUNTIME_DIR/ondaria-drives"

# The page's first get_virtual_drive_status reads the drive folder: that read
# is the sign that the page is live and its calls reach the back end.
inotifywait -q -m -e open --format '%e' "$XDG_RUNTIME_DIR/ondaria-drives" >"$work/drive-reads" 2>"$work/inotify.err" &
pids+=($!)
for _ in $(seq 50); do grep -q 'Watches established' "$work/inotify.err" && break; sleep 0.1; done
[ -s "$work/inotify.err" ] || sleep 1  # -q hides the notice; give the watch a moment

"$program" >"$work/stdout" 2>"$work/stderr" &
app=$!
pids+=($app)

live=no
for _ in $(seq 600); do
  if [ -s "$work/drive-reads" ]; then live=yes; break; fi
  kill -0 "$app" 2>/dev/null || break
  sleep 0.1
done
check "the page is live: its first drive status call arrived" test "$live" = yes

wid=""
for _ in $(seq 100); do
  wid=$(xdotool search --onlyvisible --name '^Ondaria$' 2>/dev/null | head -1)
  [ -n "$wid" ] && break
  sleep 0.1
done
check "one visible window titled Ondaria" test -n "$wid"

if [ -n "$wid" ]; then
  size() { xwininfo -id "$wid" | awk '/Width:/ {w=$2} /Height:/ {h=$2} END {print w "x" h}'; }
  check "inner size 1180x860" test "$(size)" = 1180x860
  check "16x16 window icon" bash -c "xprop -id $wid _NET_WM_ICON | head -1 | grep -q 'Icon (16 x 16)'"

  # Views are cut from the screen: what the user sees, frame excluded.
  view() {
    local g
    g=$(xwininfo -id "$wid" | awk '/Absolute upper-left X:/ {x=$4} /Absolute upper-left Y:/ {y=$4} /Width:/ {w=$2} /Height:/ {h=$2} END {print w "x" h "+" x "+" y}')
    import -window root -crop "$g" +repage "$1"
  }
  differ() { compare -metric AE "$1" "$2" null: 2>&1 | cut -d' ' -f1 | cut -d. -f1; }
  # Software rendering on a busy machine can take a while over the first
  # frames, and can stall for seconds in the middle of an animation.
  # Settled: three views in a row agree and show more than a blank page.
  settle() {
    local i same=0
    view "$work/view-0.png"
    for i in $(seq 1 90); do
      sleep 1
      view "$work/view-$i.png"
      if [ "$(differ "$work/view-$((i - 1)).png" "$work/view-$i.png")" -lt 100 ]; then same=$((same + 1)); else same=0; fi
      if [ "$same" -ge 2 ] && [ "$(convert "$work/view-$i.png" -format %k info:)" -ge 64 ]; then
        cp "$work/view-$i.png" "$1"
        echo "$i"
        return 0
      fi
    done
    return 1
  }
  waited=$(settle "$work/before-zoom.png")
  check "the page settled after its opening animations (${waited:-no}s)" test -n "$waited"
  import -window root "$artifacts/window.png"
  colours=$(convert "$work/before-zoom.png" -format %k info: 2>/dev/null || echo 0)
  check "the page has drawn something (distinct colours: $colours)" test "$colours" -ge 64

  # Zoom shortcuts and Ctrl+wheel leave the page as it was. A zoom stays once
  # made, so a difference that is gone on a second try was an animation that
  # had only stalled, not a zoom.
  for attempt in 1 2; do
    xdotool windowactivate --sync "$wid" 2>/dev/null
    xdotool mousemove --window "$wid" 500 400
    xdotool key --window "$wid" ctrl+plus ctrl+plus ctrl+equal
    xdotool keydown ctrl click 4 click 4 keyup ctrl
    sleep 1
    view "$work/after-zoom.png"
    changed=$(differ "$work/before-zoom.png" "$work/after-zoom.png")
    [ "$changed" -lt 2000 ] && break
    [ "$attempt" = 1 ] && settle "$work/before-zoom.png" >/dev/null
  done
  check "zoom keys and Ctrl+wheel change nothing (pixels changed: $changed, try $attempt)" test "$changed" -lt 2000
  cp "$work/after-zoom.png" "$artifacts/window-after-zoom-keys.png"
  cp "$work/before-zoom.png" "$artifacts/window-before-zoom-keys.png"

  # The window manager cannot make it smaller than the minimum.
  xdotool windowsize "$wid" 600 400
  sleep 1
  check "minimum inner size 980x700 (got $(size))" test "$(size)" = 980x700

  # Closing the window as a user does ends the process with status 0.
  wmctrl -i -c "$wid"
  status=timeout
  for _ in $(seq 100); do
    if ! kill -0 "$app" 2>/dev/null; then wait "$app"; status=$?; break; fi
    sleep 0.1
  done
  check "closing the window exits with status 0 (got $status)" test "$status" = 0
fi
kill "$app" 2>/dev/null

check "nothing stored in the home folder" test -z "$(find "$HOME" -mindepth 1 -not -path "$HOME/.cache/openbox*" -print -quit)"
check "nothing written to standard error by a normal run" test ! -s "$work/stderr"

# No display: one line on standard error and a non-zero status, not a crash.
env -u DISPLAY -u WAYLAND_DISPLAY "$program" >/dev/null 2>"$work/no-display.err"
status=$?
check "no display: non-zero status below 128 (got $status)" test "$status" -gt 0 -a "$status" -lt 128
check "no display: one line naming the cause" \
  bash -c "[ \$(wc -l <'$work/no-display.err') -eq 1 ] && grep -q '^ondaria: .*pantalla' '$work/no-display.err'"

# The loopback server cannot be opened: the context fails, status 101.
LD_PRELOAD="$no_sockets" "$program" >/dev/null 2>"$work/no-sockets.err"
status=$?
check "no loopback server: status 101 (got $status)" test "$status" = 101
check "no loopback server: one line naming the cause" \
  bash -c "[ \$(wc -l <'$work/no-sockets.err') -eq 1 ] && grep -q '^ondaria: no se pudo preparar la aplicacion: ' '$work/no-sockets.err'"

if ((failures)); then
  echo "--- ondaria stderr"; cat "$work/stderr"
  echo "--- no display"; cat "$work/no-display.err"
  echo "--- no sockets"; cat "$work/no-sockets.err"
fi
echo "$passes passed, $failures failed"
exit $((failures > 0))
