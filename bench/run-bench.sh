#!/bin/sh
# Builds and runs the benchmarks offscreen; extra arguments go to curve_bench
# (e.g. --benchmark_filter=Repaint/ours).
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-"$root/build-bench"}
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DCURVE_BUILD_BENCH=ON >/dev/null
cmake --build "$build" --target curve_bench -j2
QT_QPA_PLATFORM=offscreen exec "$build/bench/curve_bench" "$@"
