#!/usr/bin/env bash
# Installs what is missing, builds everything with warnings as errors and runs
# every test (the real program end to end under Xvfb and headless Wayland
# compositors, the package checks, the fuzz targets), then the in-process
# tests once more under AddressSanitizer + UndefinedBehaviorSanitizer.
# Everything it needs is installed first, so a skipped test is a failure here.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh --test
jobs=$(nproc)

step() { printf '\n== %s\n' "$*"; }
fail() { echo "test: $*" >&2; exit 1; }

# Compiler output cached by ccache, keyed on the preprocessed source and the
# flags: a rerun, or a fresh clone anywhere (paths taken relative to it),
# compiles only what changed; a warning comes back with its object.
cache=()
if command -v ccache >/dev/null; then
  # The precompiled headers are rebuilt with the build, so their defines and
  # times need not match exactly for an object to be reused.
  export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=true \
    CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
  cache=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi

step "build (warnings are errors)"
cmake -S . -B build/ci -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCURVE_WERROR=ON "${cache[@]}" >/dev/null || fail "configuring failed"
cmake --build build/ci -j"$jobs" || fail "build failed"

step "tests"
ctest --test-dir build/ci --output-on-failure -j"$jobs" | tee build/ci/ctest.log || fail "tests failed"
! grep -E '\*\*\*Skipped|Not Run' build/ci/ctest.log || fail "tests were skipped though their tools were installed"

step "build with AddressSanitizer + UndefinedBehaviorSanitizer"
cmake -S . -B build/asan -DCMAKE_BUILD_TYPE=Debug -DCURVE_WERROR=ON -DCURVE_SANITIZE=ON -DCURVE_BUILD_BENCH=OFF "${cache[@]}" >/dev/null \
  || fail "configuring the sanitizer build failed"
cmake --build build/asan -j"$jobs" || fail "sanitizer build failed"

step "tests under the sanitizers"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build/asan --output-on-failure -j"$jobs" -LE 'e2e|package|fuzz' || fail "tests failed under the sanitizers"

echo
echo "all tests passed"
