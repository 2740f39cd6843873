#!/usr/bin/env bash
# Installs what is missing, builds everything with warnings as errors and runs
# every test: once plainly, once under AddressSanitizer + UndefinedBehaviorSanitizer,
# then the real program end to end under Xvfb.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh --test
jobs=$(nproc)

step() { printf '\n== %s\n' "$*"; }
fail() { echo "test: $*" >&2; exit 1; }

step "build (warnings are errors)"
cmake -S . -B build/ci -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCURVE_WERROR=ON >/dev/null || fail "configuring failed"
cmake --build build/ci -j"$jobs" || fail "build failed"

step "tests"
ctest --test-dir build/ci --output-on-failure -j"$jobs" || fail "tests failed"

step "build with AddressSanitizer + UndefinedBehaviorSanitizer"
cmake -S . -B build/asan -DCMAKE_BUILD_TYPE=Debug -DCURVE_WERROR=ON -DCURVE_SANITIZE=ON -DCURVE_BUILD_BENCH=OFF >/dev/null \
  || fail "configuring the sanitizer build failed"
cmake --build build/asan -j"$jobs" || fail "sanitizer build failed"

step "tests under the sanitizers"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build/asan --output-on-failure -j"$jobs" -E '^e2e_' || fail "tests failed under the sanitizers"

step "fuzzing the text conversion and the form reader (60 s each)"
tests/fuzz/run.sh 60 build/fuzz || fail "fuzzing found a fault"

echo
echo "all tests passed"
