# Sourced by the package tests, after tests/window/checks.sh. Needs $work (a
# scratch folder), $version and $page_dist (the built page, web/frontendDist).
#
# serve_checks LABEL COMMAND... starts an installed ondaria-serve, then: it
# prints its address; GET / is the built page's index.html byte for byte and
# the script it names is served too; about_info, called as the page calls it,
# names the version. The server is stopped (its process group) afterwards.
serve_checks() {
  local label=$1
  shift
  local out="$work/serve.out" url="" pid
  : >"$out"
  setsid "$@" >"$out" 2>"$work/serve.err" &
  pid=$!
  # Under Wine a first start may make the prefix's first process: up to a minute.
  for _ in $(seq 600); do
    url=$(grep -m1 -o 'http://127\.0\.0\.1:[0-9]*/#key=[0-9a-f]*' "$out" || true)
    [ -n "$url" ] && break
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  check "$label prints its address" test -n "$url"
  if [ -n "$url" ]; then
    local base=${url%%/#key=*} key=${url##*#key=}
    curl -sS --max-time 30 -o "$work/index.html" -w '%{http_code}' "$base/" >"$work/status" || true
    check "$label answers / with 200" grep -qx 200 "$work/status"
    check "$label serves the built index.html" cmp -s "$work/index.html" "$page_dist/index.html"
    local script
    script=$(grep -o 'src="/assets/[^"]*\.js"' "$page_dist/index.html" | head -1 | sed 's/^src="//; s/"$//')
    curl -sS --max-time 30 -o "$work/script.js" "$base$script" || true
    check "$label serves the page's script $script" cmp -s "$work/script.js" "$page_dist$script"
    curl -sS --max-time 30 -X POST -H "X-Ondaria-Key: $key" -H 'Content-Type: application/json' \
      --data '{}' "$base/ipc/about_info" >"$work/about.json" || true
    check "$label about_info names version $version" grep -qF "\"version\":\"$version\"" "$work/about.json"
  else
    sed 's/^/  serve: /' "$work/serve.err" | head -20
  fi
  kill -TERM -- "-$pid" 2>/dev/null
  for _ in $(seq 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  kill -KILL -- "-$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
  return 0
}
