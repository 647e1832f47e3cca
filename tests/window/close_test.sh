#!/usr/bin/env bash
# Closing the desktop program's window while a job runs, on a virtual display
# with a window manager. The test calls the bridge as the page does: a
# preloaded tap tells it the page's address and key, and a preloaded library
# slows the reads of the job's sources so a move of 384 MiB lasts many seconds.
#  - Closing during a move asks first, in a dialog owned by the window;
#    "Cancelar" (Enter) keeps the window, the process and the job going.
#  - Closing again and choosing "Cerrar" (Alt+C) stops the job at its next
#    check and ends the process with status 0 within a few seconds: the event
#    stream carries the stop, and every file is whole in exactly one place.
#  - With no job running (one has run and ended) closing ends the process at
#    once, status 0, with no question.
#  - A job that ends while the question is open takes the question with it,
#    and the window closes as asked, status 0, every file moved whole.
# Usage: close_test.sh path/to/ondaria path/to/libpage_url_tap.so path/to/libslow_reads.so
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
if [ "${1:-}" != --on-display ]; then
  exec "$here/with_display.sh" "$0" --on-display "$@"
fi
shift
program=$1
tap=$2
slow=$3
artifacts="$here/../artifacts"
mkdir -p "$artifacts"

# shellcheck source=checks.sh
. "$here/checks.sh"

# The slowed folder is matched by its real path, so no symlink may be in it.
work=$(cd "$(mktemp -d)" && pwd -P)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done
  rm -rf "$work"
}
trap cleanup EXIT

openbox --sm-disable >"$work/openbox.log" 2>&1 &
pids+=($!)
for _ in $(seq 50); do wmctrl -m >/dev/null 2>&1 && break; sleep 0.1; done

export HOME="$work/home"
export XDG_RUNTIME_DIR="$work/run"
unset XDG_CACHE_HOME XDG_DATA_HOME XDG_CONFIG_HOME
mkdir -p "$HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"

# Twenty-four files of 16 MiB of random bytes; each 1 MiB read of them takes
# 150 ms longer, about 2.5 s a file, a few at a time on the job's workers:
# some are still to come after two closes, however many cores there are.
files=24
mkdir -p "$work/lento/lote" "$work/destino" "$work/rapido" "$work/destino-rapido"
for i in $(seq 1 $files); do head -c 16M /dev/urandom >"$work/lento/lote/parte-$i.bin"; done
(cd "$work/lento/lote" && sha256sum parte-*.bin) >"$work/sums"
echo hola >"$work/rapido/nota.txt"

app=""
port=""
key=""
wid=""
# start_app NAME: starts the program; sets app, port, key and wid.
start_app() {
  local name=$1 url=""
  LD_PRELOAD="$tap $slow" ONDARIA_TEST_PAGE_URL_FILE="$work/$name.url" \
    ONDARIA_TEST_SLOW_UNDER="$work/lento" ONDARIA_TEST_SLOW_MS=150 \
    ASAN_OPTIONS="${ASAN_OPTIONS:-}:verify_asan_link_order=0" \
    "$program" >"$work/$name.stdout" 2>"$work/$name.stderr" &
  app=$!
  pids+=($app)
  for _ in $(seq 300); do
    if [ -s "$work/$name.url" ]; then url=$(cat "$work/$name.url"); break; fi
    kill -0 "$app" 2>/dev/null || break
    sleep 0.1
  done
  port=$(sed -nE 's#^http://127\.0\.0\.1:([0-9]+)/\#key=[0-9a-f]{64}$#\1#p' <<<"$url")
  key=$(sed -nE 's#^http://127\.0\.0\.1:[0-9]+/\#key=([0-9a-f]{64})$#\1#p' <<<"$url")
  wid=""
  for _ in $(seq 300); do
    wid=$(xdotool search --onlyvisible --name '^Ondaria$' 2>/dev/null | head -1)
    [ -n "$wid" ] && break
    sleep 0.1
  done
}

# open_events FILE: reads the event stream into FILE, as the page does.
open_events() {
  curl -sN -H "X-Ondaria-Key: $key" "http://127.0.0.1:$port/events" >"$1" 2>/dev/null &
  pids+=($!)
  for _ in $(seq 50); do grep -q '^: connected' "$1" 2>/dev/null && return 0; sleep 0.1; done
  return 1
}

# ipc COMMAND JSON: the HTTP status of the call; its body goes to $work/ipc.out.
ipc() {
  curl -s -o "$work/ipc.out" -w '%{http_code}' -H "X-Ondaria-Key: $key" -H 'Content-Type: application/json' \
    --data "$2" "http://127.0.0.1:$port/ipc/$1"
}

# wait_for_text FILE TEXT SECONDS
wait_for_text() {
  for _ in $(seq $(($3 * 10))); do grep -qF -- "$2" "$1" && return 0; sleep 0.1; done
  return 1
}

# The visible windows titled Ondaria other than the main one: the question.
other_windows() { xdotool search --onlyvisible --name '^Ondaria$' 2>/dev/null | grep -vx "$wid"; }
wait_for_question() {
  local d=""
  for _ in $(seq 100); do
    d=$(other_windows | head -1)
    [ -n "$d" ] && { echo "$d"; return 0; }
    sleep 0.1
  done
  return 1
}
owned_by_window() { xprop -id "$1" WM_TRANSIENT_FOR | grep -qi "window id # $(printf '0x%x' "$wid")\$"; }
window_visible() { xdotool search --onlyvisible --name '^Ondaria$' 2>/dev/null | grep -qx "$wid"; }
processed() { grep -o '"processed_bytes":[0-9]*' "$1" | tail -1 | cut -d: -f2; }
# answer WINDOW KEY: the user gives the question the focus and presses KEY.
answer() {
  xdotool windowactivate --sync "$1" 2>/dev/null
  sleep 0.3
  xdotool key "$2"
}
# wait_for_exit SECONDS: sets status (the exit status, or "timeout").
wait_for_exit() {
  status=timeout
  for _ in $(seq $(($1 * 10))); do
    if ! kill -0 "$app" 2>/dev/null; then wait "$app"; status=$?; return; fi
    sleep 0.1
  done
}

# --- A move is running when the window is closed.
start_app busy
check "the test learnt the page's address and key" test -n "$port" -a -n "$key"
check "one visible window titled Ondaria" test -n "$wid"
events="$work/busy.events"
check "the event stream is open" open_events "$events"
request='{"request":{"operation":"move","sources":["'"$work/lento/lote"'"],"destination":"'"$work/destino"'"}}'
check "start_operation answers 200" test "$(ipc start_operation "$request")" = 200
check "the move is under way: a first file is done" wait_for_text "$events" '"message":"Procesado: parte-' 60

wmctrl -i -c "$wid"
question=$(wait_for_question)
check "closing asks a question first" test -n "$question"
if [ -n "$question" ]; then
  check "the question is owned by the main window" owned_by_window "$question"
  sleep 0.5
  import -window root "$artifacts/close-question.png"
  answer "$question" Return
  gone=no
  for _ in $(seq 50); do [ -z "$(other_windows)" ] && { gone=yes; break; }; sleep 0.1; done
  check "Enter answers Cancelar: the question goes" test "$gone" = yes
fi
check "after Cancelar the window is still there" window_visible
check "after Cancelar the process still runs" kill -0 "$app"
before=$(processed "$events")
# The system copies up to 16 MiB per call, read slowly here: progress comes
# in steps a few seconds apart, so wait for the next one rather than a time.
after=$before
for _ in $(seq 100); do
  sleep 0.1
  after=$(processed "$events")
  [ "${after:-0}" -gt "${before:-0}" ] && break
done
check "after Cancelar the job goes on ($before -> $after bytes)" test "${after:-0}" -gt "${before:-0}"
check "after Cancelar the job has not ended" bash -c "! grep -q 'operation://finished' '$events'"

wmctrl -i -c "$wid"
question=$(wait_for_question)
check "closing again asks again" test -n "$question"
moved_before_close=$(grep -c '"message":"Procesado: parte-' "$events")
if [ -n "$question" ]; then
  answer "$question" alt+c
  started=$(date +%s%N)
  wait_for_exit 10
  took=$((($(date +%s%N) - started) / 1000000))
  check "Cerrar ends the process with status 0 (got $status)" test "$status" = 0
  check "it ends within 6 s of Cerrar (${took} ms)" test "$took" -le 6000
fi
check "the event stream carries the stop" grep -qF '"message":"Operacion detenida por el usuario."' "$events"
check "and then an unsuccessful end" bash -c "sed -n '/Operacion detenida por el usuario/,\$p' '$events' | grep -qF '{\"success\":false'"

# Each file whole in exactly one place; moved ones no longer at the source.
placed=yes
moved=0
while read -r sum name; do
  source="$work/lento/lote/$name"
  target="$work/destino/lote/$name"
  if [ -e "$source" ] && [ -e "$target" ]; then
    echo "  $name is in both places"; placed=no
  elif [ -e "$target" ]; then
    moved=$((moved + 1))
    [ "$(sha256sum <"$target" | cut -d' ' -f1)" = "$sum" ] || { echo "  $name is not whole at the target"; placed=no; }
  elif [ -e "$source" ]; then
    [ "$(sha256sum <"$source" | cut -d' ' -f1)" = "$sum" ] || { echo "  $name changed at the source"; placed=no; }
  else
    echo "  $name is in neither place"; placed=no
  fi
done <"$work/sums"
check "every file is whole in exactly one place" test "$placed" = yes
check "the job was stopped part-way ($moved of $files moved, $moved_before_close before the close)" \
  test "$moved" -ge 1 -a "$moved" -lt "$files"
check "nothing else is left in the destination" \
  test -z "$(find "$work/destino/lote" -mindepth 1 -not -name 'parte-*.bin' -print -quit 2>/dev/null)"

# --- No job running: a job has run and ended, then the window is closed.
start_app idle
events="$work/idle.events"
check "idle run: the event stream is open" open_events "$events"
request='{"request":{"operation":"copy","sources":["'"$work/rapido/nota.txt"'"],"destination":"'"$work/destino-rapido"'"}}'
check "idle run: start_operation answers 200" test "$(ipc start_operation "$request")" = 200
check "idle run: the job ended" wait_for_text "$events" '{"success":true' 20
sleep 0.5
wmctrl -i -c "$wid"
started=$(date +%s%N)
asked=no
status=timeout
for _ in $(seq 30); do
  [ -n "$(other_windows)" ] && asked=yes
  if ! kill -0 "$app" 2>/dev/null; then wait "$app"; status=$?; break; fi
  sleep 0.1
done
took=$((($(date +%s%N) - started) / 1000000))
check "idle run: closing asks nothing" test "$asked" = no
check "idle run: closing ends the process at once with status 0 (got $status after ${took} ms)" test "$status" = 0

# --- The job ends while the question is open: the question goes by itself
# and the window closes, as the user asked.
mkdir -p "$work/lento/corto" "$work/destino-corto"
for i in 1 2; do head -c 8M /dev/urandom >"$work/lento/corto/trozo-$i.bin"; done
(cd "$work/lento/corto" && sha256sum trozo-*.bin) >"$work/sums-corto"
start_app ends
events="$work/ends.events"
check "ends run: the event stream is open" open_events "$events"
request='{"request":{"operation":"move","sources":["'"$work/lento/corto"'"],"destination":"'"$work/destino-corto"'"}}'
check "ends run: start_operation answers 200" test "$(ipc start_operation "$request")" = 200
check "ends run: the move is under way" wait_for_text "$events" '"processed_bytes":' 30
wmctrl -i -c "$wid"
question=$(wait_for_question)
check "ends run: closing asks while the job runs" test -n "$question"
check "ends run: the job has not ended when asked" bash -c "! grep -q 'operation://finished' '$events'"
wait_for_exit 20
check "ends run: the process ends with status 0 once the job has (got $status)" test "$status" = 0
check "ends run: the job ended well before that" grep -qF '{"success":true' "$events"
check "ends run: the question is gone with the window" test -z "$(other_windows)"
check "ends run: every file arrived whole" bash -c "cd '$work/destino-corto/corto' && sha256sum -c --quiet '$work/sums-corto'"
check "ends run: nothing is left at the source" test -z "$(ls -A "$work/lento/corto" 2>/dev/null)"

if ((failures)); then
  for run in busy idle ends; do
    echo "--- $run: ondaria stderr"; cat "$work/$run.stderr" 2>/dev/null
    echo "--- $run: last events"; tail -c 2000 "$work/$run.events" 2>/dev/null; echo
  done
fi
echo "$passes passed, $failures failed"
exit $((failures > 0))
