#!/usr/bin/env bash
# Installs what is missing, builds the test configuration (AddressSanitizer and
# UndefinedBehaviorSanitizer on) and runs the whole suite under Xvfb with a
# private D-Bus session and a throw-away gnome-keyring.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh

build=${QUORLEN_TEST_BUILD_DIR:-build-test}
# -O1 -g1 builds about twice as fast as -O2 -g and keeps file:line in
# sanitizer reports; sibling calls keep coroutine symmetric transfer a tail call.
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1 -foptimize-sibling-calls" \
  -DQUORLEN_SANITIZE=ON -DQUORLEN_BUILD_BENCH=OFF
cmake --build "$build" -j"$(nproc)"

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:strict_string_checks=1"
export LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export NO_AT_BRIDGE=1
# A failing test runs once more: LeakSanitizer's exit-time tracer has crashed
# (signal 11, after the test passed) while GL driver threads were winding
# down. The first failure stays in the log.
xvfb-run -a -s "-screen 0 1280x720x24 -nolisten tcp" tests/with-keyring.sh \
  ctest --test-dir "$build" --output-on-failure -j"$(nproc)" --timeout 300 --repeat until-pass:2 "$@"
