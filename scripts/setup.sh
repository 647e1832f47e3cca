#!/usr/bin/env bash
# Installs what one task needs on a fresh Debian 12 machine, and nothing more:
#   setup.sh run    building and running the Linux program (make run)
#   setup.sh dist   ... plus the Windows cross-build and packaging (make dist)
#   setup.sh test   ... plus everything the tests and benchmarks use (make test)
# Safe to run again: it only installs what is missing.
set -euo pipefail
cd "$(dirname "$0")/.."
task=${1:-test}

RUN_PACKAGES=(
  build-essential cmake ninja-build pkg-config git
  nlohmann-json3-dev libzip-dev zlib1g-dev libisal-dev libcpp-httplib-dev libxxhash-dev
  libgtk-3-dev libwebkit2gtk-4.1-dev xdg-utils
  # The one Linux configuration builds its test suites too.
  libgtest-dev libgmock-dev
)
DIST_PACKAGES=(
  g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64
  libz-mingw-w64-dev wine64 dpkg-dev googletest file nsis
)
TEST_PACKAGES=(
  xvfb xauth chromium webkit2gtk-driver
  openbox wmctrl xdotool x11-utils inotify-tools
  librsvg2-bin imagemagick
  unzip libarchive-tools time eatmydata locales
  zip python3 curl
  lintian desktop-file-utils
  clang-19 libclang-rt-19-dev libfuzzer-19-dev
)
case $task in
  run) wanted=("${RUN_PACKAGES[@]}") ;;
  dist) wanted=("${RUN_PACKAGES[@]}" "${DIST_PACKAGES[@]}") ;;
  test) wanted=("${RUN_PACKAGES[@]}" "${DIST_PACKAGES[@]}" "${TEST_PACKAGES[@]}") ;;
  *) echo "usage: scripts/setup.sh run|dist|test" >&2; exit 2 ;;
esac

SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"

# The page's tools (vite 7) need Node.js 20.19 or newer; Debian 12's own is 18.
# One clear line before anything is installed beats a failure deep inside the
# page's build. Node may come with the machine from elsewhere (npm bundled);
# a machine without it gets apt's, if that is new enough.
node_needed=20.19
node_too_old() {
  echo "setup: the page's tools need Node.js $node_needed or newer, this machine has $1; Debian 12's own nodejs is 18 (bookworm-backports has none): install nodejs and npm $node_needed from Debian 13 (trixie), e.g. with trixie in apt's sources 'apt-get install -t trixie nodejs npm', then run make again." >&2
  exit 1
}
if command -v node >/dev/null 2>&1; then
  node_version=$(node --version)
  dpkg --compare-versions "${node_version#v}" ge "$node_needed" || node_too_old "$node_version"
  command -v npm >/dev/null 2>&1 || wanted+=(npm)
else
  $SUDO apt-get update -q
  candidate=$(apt-cache policy nodejs | sed -n 's/^ *Candidate: *//p')
  dpkg --compare-versions "${candidate:-0}" ge "$node_needed" || node_too_old "only apt's nodejs ${candidate:-(none)}"
  wanted+=(nodejs npm)
fi

missing=()
for p in "${wanted[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "setup: installing ${missing[*]}"
  $SUDO apt-get update -q
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

# A Spanish locale for the tests of system texts in the user's language.
if [ "$task" = test ] && ! locale -a 2>/dev/null | grep -qi '^es_ES\.utf-\?8$'; then
  $SUDO sed -i 's/^# *\(es_ES\.UTF-8 UTF-8\)/\1/' /etc/locale.gen
  grep -q '^es_ES.UTF-8 UTF-8' /etc/locale.gen || echo 'es_ES.UTF-8 UTF-8' | $SUDO tee -a /etc/locale.gen >/dev/null
  $SUDO locale-gen >/dev/null
fi

# The WebView2 SDK for ondaria.exe's window (headers and WebView2Loader.dll),
# restored from NuGet by the dotnet client at the version the project file
# pins, into build/webview2; nothing else of .NET is fetched or installed.
if [ "$task" != run ]; then
  webview2_version=$(sed -n 's/.*"Microsoft\.Web\.WebView2" Version="\([^"]*\)".*/\1/p' packaging/webview2/webview2.csproj)
  webview2_loader=build/webview2/packages/microsoft.web.webview2/$webview2_version/runtimes/win-x64/native/WebView2Loader.dll
  if [ -f "$webview2_loader" ]; then
    :
  elif command -v dotnet >/dev/null 2>&1; then
    echo "setup: restoring Microsoft.Web.WebView2 $webview2_version"
    # The restore project targets the client's own framework: no targeting pack to fetch.
    DOTNET_CLI_TELEMETRY_OPTOUT=1 DOTNET_NOLOGO=1 DOTNET_SKIP_FIRST_TIME_EXPERIENCE=1 \
      dotnet restore packaging/webview2/webview2.csproj --packages build/webview2/packages \
      "-p:OndariaFramework=net$(dotnet --version | cut -d. -f1).0" --verbosity quiet
  else
    echo "setup: no dotnet client: ondaria.exe will be built without its WebView2 window (Edge app window only)"
  fi
fi

# The page's own packages, exactly as locked.
if [ -f web/package-lock.json ]; then
  if [ ! -d web/node_modules ] || [ web/package-lock.json -nt web/node_modules/.package-lock.json ]; then
    npm --prefix web ci --no-audit --no-fund
  fi
fi
