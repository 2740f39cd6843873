#!/usr/bin/env bash
# Installs what is missing, builds curve and runs it.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release -DCURVE_BUILD_TESTS=OFF -DCURVE_BUILD_BENCH=OFF >/dev/null \
  || { echo "run: configuring failed" >&2; exit 1; }
cmake --build build/release -j"$(nproc)" --target curve || { echo "run: build failed" >&2; exit 1; }
exec build/release/src/app/curve "$@"
