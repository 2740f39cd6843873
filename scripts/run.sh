#!/usr/bin/env bash
# Installs what is missing to build and run curve, builds it and runs it.
# Arguments go to the program (Qt's own options such as -platform or -display).
set -euo pipefail
cd "$(dirname "$0")/.."

# A minute of building is wasted if there is nowhere to show the window. With
# -platform, -display or QT_QPA_PLATFORM the program itself decides.
display_given=${DISPLAY:-}${WAYLAND_DISPLAY:-}${QT_QPA_PLATFORM:-}
for arg in "$@"; do
  [[ $arg =~ ^--?(platform|display)$ ]] && display_given=yes
done
if [[ -z $display_given ]]; then
  echo "run: no display: neither DISPLAY nor WAYLAND_DISPLAY is set; start it from a desktop session" >&2
  exit 1
fi

scripts/install-deps.sh
cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DCURVE_BUILD_BENCH=OFF >/dev/null \
  || { echo "run: configuring failed" >&2; exit 1; }
cmake --build build/release -j"$(nproc)" --target curve || { echo "run: build failed" >&2; exit 1; }
exec build/release/src/app/curve "$@"
