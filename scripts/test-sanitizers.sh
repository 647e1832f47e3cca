#!/usr/bin/env bash
# make test's sanitizer step: the native suites under AddressSanitizer and
# UndefinedBehaviorSanitizer, the concurrent parts (bridge, event hub, job
# runner, the ZIP reader's threads) under ThreadSanitizer, then each fuzz
# target for a short bounded time. Every tree is built incrementally in
# build/asan, build/tsan and build/fuzz; the first report of any sanitizer
# fails the step.
#   scripts/test-sanitizers.sh            FUZZ_SECONDS=N sets each fuzz run (default 30)
set -euo pipefail
cd "$(dirname "$0")/.."
FUZZ_SECONDS=${FUZZ_SECONDS:-30}

# The test shims preloaded into programs under test are not instrumented, so
# the runtime need not come first; GTK's font caches live as long as the
# process (tests/sanitizers/lsan.supp), and its accessibility bridge, which
# leaks the same way, is not needed under a virtual display.
export ASAN_OPTIONS=halt_on_error=1:detect_leaks=1:check_initialization_order=1:strict_init_order=1:verify_asan_link_order=0
export LSAN_OPTIONS=suppressions=$PWD/tests/sanitizers/lsan.supp:print_suppressions=0
export NO_AT_BRIDGE=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1

# Left to the ordinary build (the presets exclude them): tests whose verdict
# is a wall-clock bound or a memory figure, which the sanitizers' own cost
# decides rather than the code (the SIGTERM deadline, the hostile-peer load
# and RSS figures, the window's end-to-end timings).

phase() {
  local name=$1 start=$SECONDS
  shift
  echo "== sanitizers: $name"
  "$@"
  echo "== sanitizers: $name took $((SECONDS - start)) s"
}

phase "asan build" sh -c 'cmake --preset asan >/dev/null && cmake --build --preset asan -j2'
phase "asan tests" ctest --preset asan
phase "tsan build" sh -c 'cmake --preset tsan >/dev/null && cmake --build --preset tsan -j2'
phase "tsan tests" ctest --preset tsan
phase "fuzz (${FUZZ_SECONDS} s each)" tests/fuzz/run.sh "$FUZZ_SECONDS"
echo "== sanitizers: all done in $SECONDS s"
