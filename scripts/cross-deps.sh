#!/usr/bin/env bash
# Prepares what the Windows cross-build needs, into build/cross-deps (or $1):
# the MinGW-w64 toolchain, Wine, zlib, and static libzip, ISA-L, GoogleTest,
# cpp-httplib's header and nlohmann's header, all built or taken from Debian's
# own packages. Safe to run again: each piece is skipped once it is in place.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
PREFIX=$(realpath -m "${1:-build/cross-deps}")
WORK=$PREFIX/work
TOOLCHAIN=$ROOT/cmake/mingw-w64.cmake
JOBS=${JOBS:-2}
SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"
mkdir -p "$PREFIX/include" "$PREFIX/lib/pkgconfig" "$WORK"

say() { echo "cross-deps: $*"; }

# --- Debian packages -------------------------------------------------------
PACKAGES=(
  g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64
  libz-mingw-w64-dev wine64 dpkg-dev cmake ninja-build pkg-config
  nlohmann-json3-dev googletest libxxhash-dev
  yasm autoconf automake libtool make
)
missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
apt_updated=0
if ((${#missing[@]})); then
  say "installing ${missing[*]}"
  $SUDO apt-get update -q && apt_updated=1
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

# --- Source packages need deb-src entries: derive them from the existing ones.
have_deb_src() {
  grep -Eqs '^[[:space:]]*deb-src[[:space:]]|^Types:.*deb-src' /etc/apt/sources.list /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources
}
need_source=0
[ -f "$PREFIX/lib/libzip.a" ] || need_source=1
[ -f "$PREFIX/lib/libisal.a" ] || need_source=1
[ -f "$PREFIX/include/httplib.h" ] || need_source=1
if ((need_source)) && ! have_deb_src; then
  say "adding deb-src entries mirroring the deb ones"
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] || continue
    case $f in */ondaria-deb-src.sources) continue ;; esac
    # Each deb822 stanza is copied with its type changed; stanzas without deb are dropped.
    awk 'BEGIN{RS=""; ORS="\n\n"} /(^|\n)Types:[^\n]*(^|[ \t])deb([ \t]|\n|$)/ {
           gsub(/(^|\n)Types:[^\n]*/, "\nTypes: deb-src"); sub(/^\n/, ""); print }' "$f"
  done | $SUDO tee /etc/apt/sources.list.d/ondaria-deb-src.sources >/dev/null
  if [ -f /etc/apt/sources.list ]; then
    sed -n 's/^[[:space:]]*deb\([[:space:]]\)/deb-src\1/p' /etc/apt/sources.list \
      | $SUDO tee /etc/apt/sources.list.d/ondaria-deb-src.list >/dev/null
  fi
  apt_updated=0
fi
if ((need_source)) && ((apt_updated == 0)); then
  $SUDO apt-get update -q
fi

# Unpacks a Debian source package once into $WORK and prints its folder.
source_dir() {
  local pkg=$1 dir
  dir=$(find "$WORK" -maxdepth 1 -type d -name "$pkg-[0-9]*" | head -n1)
  if [ -z "$dir" ]; then
    (cd "$WORK" && apt-get source -q "$pkg" >&2)
    dir=$(find "$WORK" -maxdepth 1 -type d -name "$pkg-[0-9]*" | head -n1)
  fi
  [ -n "$dir" ] || { echo "cross-deps: no source folder for $pkg" >&2; exit 1; }
  echo "$dir"
}

cross_cmake() {
  cmake -G Ninja -DCMAKE_TOOLCHAIN_FILE="$TOOLCHAIN" -DONDARIA_CROSS_PREFIX="$PREFIX" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$PREFIX" -DBUILD_SHARED_LIBS=OFF "$@"
}

# --- libzip (static, zlib only: the program reads stored and Deflate entries) ---
if [ ! -f "$PREFIX/lib/libzip.a" ]; then
  src=$(source_dir libzip)
  say "building libzip from $(basename "$src")"
  cross_cmake -S "$src" -B "$WORK/libzip-build" \
    -DENABLE_COMMONCRYPTO=OFF -DENABLE_GNUTLS=OFF -DENABLE_MBEDTLS=OFF -DENABLE_OPENSSL=OFF \
    -DENABLE_WINDOWS_CRYPTO=OFF -DENABLE_BZIP2=OFF -DENABLE_LZMA=OFF -DENABLE_ZSTD=OFF \
    -DBUILD_TOOLS=OFF -DBUILD_REGRESS=OFF -DBUILD_EXAMPLES=OFF -DBUILD_DOC=OFF
  cmake --build "$WORK/libzip-build" -j"$JOBS"
  cmake --install "$WORK/libzip-build"
  # The prefix is static only: what libzip needs privately must be linked by
  # every user, and its header must not ask for DLL imports.
  pc=$PREFIX/lib/pkgconfig/libzip.pc
  private=$(sed -n 's/^Libs.private:[[:space:]]*//p' "$pc")
  sed -i -e "s|^Libs:\(.*\)|Libs:\1 $private|" -e 's|^Cflags:\(.*\)|Cflags:\1 -DZIP_STATIC|' "$pc"
fi

# --- ISA-L (static): Deflate decoding and CRC-32 ------------------------------
# Its configure script wants yasm for Windows objects (nasm lacks what it needs there).
if [ ! -f "$PREFIX/lib/libisal.a" ]; then
  src=$(source_dir libisal)
  say "building ISA-L from $(basename "$src")"
  (cd "$src" && ./autogen.sh >/dev/null)
  mkdir -p "$WORK/libisal-build"
  (cd "$WORK/libisal-build" &&
    "$src/configure" -q --host=x86_64-w64-mingw32 --prefix="$PREFIX" --enable-static --disable-shared &&
    make -j"$JOBS" >/dev/null && make install >/dev/null)
fi

# --- GoogleTest, from the sources Debian ships ------------------------------
if [ ! -f "$PREFIX/lib/libgtest.a" ]; then
  say "building GoogleTest from /usr/src/googletest"
  cross_cmake -S /usr/src/googletest -B "$WORK/googletest-build"
  cmake --build "$WORK/googletest-build" -j"$JOBS"
  cmake --install "$WORK/googletest-build"
fi

# --- cpp-httplib: its single header, used header-only ------------------------
if [ ! -f "$PREFIX/include/httplib.h" ]; then
  src=$(source_dir cpp-httplib)
  say "taking httplib.h from $(basename "$src")"
  cp "$src/httplib.h" "$PREFIX/include/httplib.h"
fi
version=$(sed -n 's/^#define CPPHTTPLIB_VERSION "\(.*\)"/\1/p' "$PREFIX/include/httplib.h")
cat > "$PREFIX/lib/pkgconfig/cpp-httplib.pc" <<PC
prefix=$PREFIX
Name: cpp-httplib
Description: header-only HTTP server and client
Version: ${version:-0}
Cflags: -I\${prefix}/include
Libs: -lws2_32 -lcrypt32
PC

# --- xxHash: its one header, every function inlined where it is used --------
cp /usr/include/xxhash.h "$PREFIX/include/xxhash.h"
cat > "$PREFIX/lib/pkgconfig/libxxhash.pc" <<PC
prefix=$PREFIX
Name: libxxhash
Description: extremely fast hash algorithm, header-only
Version: $(dpkg-query -W -f='${Version}' libxxhash-dev | sed 's/-.*//')
Cflags: -I\${prefix}/include -DXXH_INLINE_ALL
Libs:
PC

# --- nlohmann json: the header folder only, never the rest of /usr/include ----
if [ ! -e "$PREFIX/include/nlohmann" ]; then
  ln -s /usr/include/nlohmann "$PREFIX/include/nlohmann"
fi
if [ ! -f "$PREFIX/share/cmake/nlohmann_json/nlohmann_jsonConfig.cmake" ]; then
  # Debian's config files locate the headers relative to themselves, so a copy
  # in the prefix points at the prefix's include folder.
  mkdir -p "$PREFIX/share/cmake/nlohmann_json"
  cp /usr/share/cmake/nlohmann_json/*.cmake "$PREFIX/share/cmake/nlohmann_json/"
fi

say "ready in $PREFIX"
