#!/usr/bin/env bash
# Builds the fuzz targets into build/fuzz (or $BUILD) with libFuzzer, ASan and
# UBSan. libzip is built from Debian's source package in the same build, with
# the same instrumentation, so the fuzzer sees into the archive reader too.
#
# Compiler: clang 19 from Debian 12. clang 14 (the default) does not compile
# the project: libstdc++ 12 offers std::expected only when __cpp_concepts is
# 202002L, which clang 14 does not claim; AFL++'s own GCC plugin fails to load
# on Debian 12 (it reports a GCC version mismatch).
# Safe to run again: libzip is built once, the targets incrementally.
set -euo pipefail
cd "$(dirname "$0")/../.."
ROOT=$PWD
BUILD=$(realpath -m "${BUILD:-build/fuzz}")
DEPS=$BUILD/deps
CC=${FUZZ_CC:-clang-19}
CXX=${FUZZ_CXX:-clang++-19}
JOBS=${JOBS:-2}
SANITIZE="-fsanitize=address,undefined,fuzzer-no-link -fno-sanitize-recover=all -fno-omit-frame-pointer -g -O1"
say() { echo "fuzz-build: $*"; }

if ! command -v "$CXX" >/dev/null; then
  echo "fuzz-build: $CXX is missing (scripts/setup.sh installs clang-19 and libfuzzer-19-dev)" >&2
  exit 1
fi

# --- libzip, from the same Debian source the Windows cross build unpacks -----
if [ ! -f "$DEPS/lib/libzip.a" ]; then
  src=$(find "$ROOT/build/cross-deps/work" "$DEPS/work" -maxdepth 1 -type d -name 'libzip-[0-9]*' 2>/dev/null | head -n1 || true)
  if [ -z "$src" ]; then
    # cross-deps.sh knows how to add deb-src entries and unpack a source package.
    mkdir -p "$DEPS/work"
    if ! (cd "$DEPS/work" && apt-get source -q libzip >&2); then
      say "fetching libzip's source through scripts/cross-deps.sh"
      scripts/cross-deps.sh >/dev/null
    fi
    src=$(find "$ROOT/build/cross-deps/work" "$DEPS/work" -maxdepth 1 -type d -name 'libzip-[0-9]*' 2>/dev/null | head -n1 || true)
  fi
  [ -n "$src" ] || { echo "fuzz-build: no libzip source folder" >&2; exit 1; }
  say "building libzip from $(basename "$src") with sanitizers and coverage"
  CC=$CC CFLAGS="$SANITIZE" cmake -S "$src" -B "$DEPS/libzip-build" -G Ninja \
    -DCMAKE_BUILD_TYPE=None -DCMAKE_INSTALL_PREFIX="$DEPS" -DCMAKE_INSTALL_LIBDIR=lib -DBUILD_SHARED_LIBS=OFF \
    -DENABLE_COMMONCRYPTO=OFF -DENABLE_GNUTLS=OFF -DENABLE_MBEDTLS=OFF -DENABLE_OPENSSL=OFF \
    -DENABLE_WINDOWS_CRYPTO=OFF -DENABLE_BZIP2=OFF -DENABLE_LZMA=OFF -DENABLE_ZSTD=OFF \
    -DBUILD_TOOLS=OFF -DBUILD_REGRESS=OFF -DBUILD_EXAMPLES=OFF -DBUILD_DOC=OFF -Wno-dev >/dev/null
  cmake --build "$DEPS/libzip-build" -j"$JOBS" >/dev/null
  cmake --install "$DEPS/libzip-build" >/dev/null
  # Static only: what libzip links privately (zlib) goes to every user.
  pc=$DEPS/lib/pkgconfig/libzip.pc
  private=$(sed -n 's/^Libs.private:[[:space:]]*//p' "$pc")
  sed -i -e "s|^Libs:\(.*\)|Libs:\1 $private|" "$pc"
fi

# --- the targets -----------------------------------------------------------
if [ ! -f "$BUILD/CMakeCache.txt" ]; then
  CC=$CC CXX=$CXX cmake -S . -B "$BUILD" -G Ninja -DCMAKE_PREFIX_PATH="$DEPS" \
    -DCMAKE_BUILD_TYPE=None -DCMAKE_C_FLAGS="$SANITIZE" -DCMAKE_CXX_FLAGS="$SANITIZE" \
    -DONDARIA_BUILD_TESTS=OFF -DONDARIA_BUILD_WINDOW=OFF -DONDARIA_BUILD_FUZZ=ON >/dev/null
fi
cmake --build "$BUILD" --target ondaria-fuzz-targets -j"$JOBS" >/dev/null
say "targets in $BUILD/tests/fuzz"
