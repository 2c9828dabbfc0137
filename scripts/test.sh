#!/usr/bin/env bash
# Installs what is missing, checks the formatting, builds the test
# configuration (AddressSanitizer and UndefinedBehaviorSanitizer on) and runs
# the whole suite under Xvfb with a private D-Bus session and a throw-away
# gnome-keyring. QUORLEN_SKIP_FORMAT_CHECK=1 skips the formatting check (for
# local runs; CI always checks). Prints how long the build took; CTest prints
# the tests' time.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh

if [ "${QUORLEN_SKIP_FORMAT_CHECK:-0}" != 1 ] || [ -n "${CI:-}" ]; then
  ./scripts/format-check.sh
fi

build=${QUORLEN_TEST_BUILD_DIR:-build-test}
start=$SECONDS
# -O1 -g1 builds about twice as fast as -O2 -g and keeps file:line in
# sanitizer reports; sibling calls keep coroutine symmetric transfer a tail call.
# The test programs' own cases are mostly GoogleTest macros: -O0 builds them in
# a little over half the time, and the code under test keeps -O1. In the cases,
# UndefinedBehaviorSanitizer's check of every dereference for null and alignment
# costs a third of their build; a null dereference there still stops the process
# with AddressSanitizer's report, and the code under test keeps both checks.
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1 -foptimize-sibling-calls" \
  -DQUORLEN_TEST_CODE_FLAGS="-O0 -fno-sanitize=null,alignment" -DQUORLEN_SANITIZE=ON -DQUORLEN_BUILD_BENCH=OFF
cmake --build "$build" -j"$(nproc)"
# CTest closes the output with its own summary and "Total Test time".
echo "Build took $((SECONDS - start)) s"

# GLib's slice allocator hides GObject and GBytes leaks from LeakSanitizer, and
# its frames have no frame pointers: allocations go through malloc and are
# unwound in full, so a leak report reaches our own frame and the suppressions
# in tests/lsan.supp can name the library-internal functions they allow.
export G_SLICE=always-malloc
# No strict_string_checks: it makes every strchr/strspn measure the rest of its
# string, and GTK's CSS parser scans whole style sheets that way, so each test
# process spent seconds parsing the theme.
# Full unwinding costs per frame on every allocation: 16 frames reach the
# library-internal functions the suppressions name and our own caller, at
# about two thirds of the time of the default 30.
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:fast_unwind_on_malloc=0:malloc_context_size=16"
export LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export NO_AT_BRIDGE=1
xvfb-run -a -s "-screen 0 1280x720x24 -nolisten tcp" tests/with-keyring.sh \
  ctest --test-dir "$build" --output-on-failure -j"$(nproc)" --timeout 300 "$@"
